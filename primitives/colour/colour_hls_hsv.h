// Constants shared by the HLS and HSV kernels of every variant.
#pragma once

#include <bit>
#include <cstdint>

namespace qor {

// The rounding constant of the forward HLS conversion: 0.4999989867..., the single-precision
// value with bit pattern 0x3EFFFFDE, slightly below one half.
inline constexpr float kHalfDown = std::bit_cast<float>(uint32_t{0x3EFFFFDE});

}  // namespace qor
