// Helpers of the colour tests: the distinct kernels this processor can run, and images that
// hold every colour combination the float conversions care about.
#pragma once

#include <cstdint>
#include <vector>

#include "primitives/core/variants.h"
#include "tests/testkit/testkit.h"

namespace qor::test {

// Indices of runnable variants whose kernel differs from every earlier one (kGeneric first).
template <typename Kernel>
std::vector<int> distinct_variants(const VariantTable<Kernel>& table) {
  std::vector<int> out;
  for (int variant : testkit::runnable_variants()) {
    bool seen = false;
    for (int earlier : out)
      seen = seen || table[earlier] == table[variant];
    if (!seen) out.push_back(variant);
  }
  return out;
}

// 256 x 256 pixels per slice: byte 0 = x, byte 1 = y, byte 2 = the slice's value, byte 3 = x ^ y.
// Slices cover every tie between bytes 0 and 1 and, across slices, ties with byte 2.
inline testkit::Image colour_cube(const std::vector<int>& byte2_values) {
  testkit::Image image =
      testkit::filled_image({256, 256 * static_cast<int>(byte2_values.size())}, 0, 4, 0);
  for (std::size_t s = 0; s < byte2_values.size(); ++s)
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        uint8_t* p = image.at(x, static_cast<int>(s) * 256 + y);
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(byte2_values[s]);
        p[3] = static_cast<uint8_t>(x ^ y);
      }
  return image;
}

}  // namespace qor::test
