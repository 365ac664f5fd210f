// Helpers of the colour tests: the distinct kernels this processor can run, and images that
// hold every colour combination the float conversions care about.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "primitives/colour/colour_variants.h"
#include "primitives/core/variants.h"
#include "tests/testkit/testkit.h"

namespace qor::test {

// Indices of runnable levels whose colour kernel `kernel` differs from every earlier one
// (kGeneric first).
template <typename Kernel>
std::vector<int> distinct_variants(Kernel* ColourKernels::*kernel) {
  std::vector<int> out;
  for (int variant : testkit::runnable_variants()) {
    bool seen = false;
    for (int earlier : out)
      seen = seen || kColourKernels[earlier].*kernel == kColourKernels[variant].*kernel;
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

// Every variant of a pixel conversion against the reference: first the colour cube over the
// given byte-2 values on a canvas of `canvas_byte`, then random regions of awkward sizes; the
// destination's byte 3 must survive.
inline void expect_variants_match(PixelKernel* ColourKernels::*kernel, const char* name,
                                  const std::vector<int>& cube_levels, uint8_t canvas_byte) {
  const auto table = [kernel](int variant) { return kColourKernels[variant].*kernel; };
  const testkit::Image cube = colour_cube(cube_levels);
  const testkit::Image cube_canvas = testkit::filled_image(cube.size(), 0, 4, canvas_byte);
  testkit::Image cube_want = cube_canvas;
  table(kGeneric)(cube.origin(), cube.step, cube_want.origin(), cube_want.step, cube.size());
  for (int variant : distinct_variants(kernel)) {
    testkit::Image got = cube_canvas;
    table(variant)(cube.origin(), cube.step, got.origin(), got.step, cube.size());
    ASSERT_TRUE(testkit::same_region(got.origin(), got.step, cube_want.origin(), cube_want.step,
                                     cube.size(), 4))
        << name << " variant " << variant << " on the colour cube";
  }
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize roi{seed <= 40 ? static_cast<int>(seed) : testkit::uniform(rng, 1, 70),
                       testkit::uniform(rng, 1, 4)};
    const testkit::Image src = testkit::random_image(rng, roi, 0, 4);
    const testkit::Image canvas = testkit::random_image(rng, roi, 1, 4);
    testkit::Image want = canvas;
    table(kGeneric)(src.origin(), src.step, want.origin(), want.step, roi);
    for (int variant : distinct_variants(kernel)) {
      testkit::Image got = canvas;
      table(variant)(src.origin(), src.step, got.origin(), got.step, roi);
      ASSERT_EQ(got.bytes, want.bytes) << name << " variant " << variant << ", seed " << seed;
    }
  }
}

// One pixel in, one pixel out: bytes 0 to 2 as given, byte 3 of the destination kept.
struct PixelCase {
  uint8_t in[3];
  uint8_t out[3];
};

inline void expect_cases(IppStatus (*primitive)(const uint8_t*, int, uint8_t*, int, IppiSize),
                         std::initializer_list<PixelCase> cases) {
  for (const PixelCase& c : cases) {
    const uint8_t src[4] = {c.in[0], c.in[1], c.in[2], 0x11};
    uint8_t dst[4] = {0, 0, 0, 0x99};
    ASSERT_EQ(primitive(src, 4, dst, 4, {1, 1}), ippStsNoErr);
    EXPECT_EQ((std::vector<int>{dst[0], dst[1], dst[2], dst[3]}),
              (std::vector<int>{c.out[0], c.out[1], c.out[2], 0x99}))
        << "input " << int{c.in[0]} << "," << int{c.in[1]} << "," << int{c.in[2]};
  }
}

}  // namespace qor::test
