// Box filter kernels, every vector level from this one source (compiled once per target): column
// sums a vector of bytes at a time; a row's running window sums (one pixel of four channels per
// step on four channels, a scalar chain on one) into the `sums` row, then scaled and packed
// whole vectors at a time. Integer sums and the reference's float order, so the same bytes as
// ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/filter/filter_box_hwy.cpp"
#include <algorithm>
#include <cstdint>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/filter/filter_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR  // GCC 12 forces the one-lane target: it gets no copy
namespace hn = hwy::HWY_NAMESPACE;
namespace {

using D8 = hn::ScalableTag<uint8_t>;
using D16 = hn::Repartition<uint16_t, D8>;
using D32 = hn::Repartition<uint32_t, D8>;
using V32 = hn::Vec<D32>;

// Scales vectors of 32-bit window sums held below 2^31 (the entry point keeps larger areas on
// the 64-bit reference).
class Scaler {
 public:
  explicit Scaler(const BoxScale& scale)
      : floating_(scale.floating),
        narrow_(scale.product_fits_32),
        shift_(scale.shift),
        multiplier_(hn::Set(D32(), scale.multiplier)),
        addend_(hn::Set(D32(), scale.addend)),
        addend64_(hn::Set(D64(), scale.addend)),
        reciprocal_(hn::Set(DF(), scale.reciprocal)),
        bias_(hn::Set(DF(), kBoxFloatBias)) {}

  V32 operator()(V32 sums) const {
    const D32 d;
    if (floating_) {
      // Same order as the reference: float(S) x (1/A), then + bias, then truncation.
      const hn::RebindToSigned<D32> di;
      const auto value =
          hn::Add(hn::Mul(hn::ConvertTo(DF(), hn::BitCast(di, sums)), reciprocal_), bias_);
      return hn::BitCast(d, hn::ConvertTo(di, value));
    }
    if (narrow_)  // the whole product fits 32 bits
      return hn::ShiftRightSame(hn::Add(hn::Mul(sums, multiplier_), addend_), shift_);
    // (S x M + addend) >> K in 64 bits: even lanes, then odd lanes moved down and back.
    const D64 d64;
    const auto even =
        hn::ShiftRightSame(hn::Add(hn::MulEven(sums, multiplier_), addend64_), shift_);
    const auto odd_sums = hn::BitCast(d, hn::ShiftRight<32>(hn::BitCast(d64, sums)));
    const auto odd =
        hn::ShiftRightSame(hn::Add(hn::MulEven(odd_sums, multiplier_), addend64_), shift_);
    return hn::Or(hn::BitCast(d, even), hn::BitCast(d, hn::ShiftLeft<32>(odd)));
  }

 private:
  using D64 = hn::Repartition<uint64_t, D32>;
  using DF = hn::Repartition<float, D32>;
  bool floating_, narrow_;
  int shift_;
  V32 multiplier_, addend_;
  hn::Vec<D64> addend64_;
  hn::Vec<DF> reciprocal_, bias_;
};

// Two vectors of values 0..65535 held in 32 bits as one vector of 16-bit lanes, in order.
HWY_INLINE hn::Vec<D16> pack16(V32 low, V32 high) {
  const D16 d16;
  const hn::Half<D16> half;
  const hn::RebindToSigned<D32> di;
  return hn::Combine(d16, hn::DemoteTo(half, hn::BitCast(di, high)),
                     hn::DemoteTo(half, hn::BitCast(di, low)));
}
// Two vectors of values 0..255 held in 16 bits as one vector of bytes, in order.
HWY_INLINE hn::Vec<D8> pack8(hn::Vec<D16> low, hn::Vec<D16> high) {
  const D8 d8;
  const hn::Half<D8> half;
  const hn::RebindToSigned<D16> di;
  return hn::Combine(d8, hn::DemoteTo(half, hn::BitCast(di, high)),
                     hn::DemoteTo(half, hn::BitCast(di, low)));
}

// dst[i] = the scaled sums[i] for count values.
void scale_row(const uint32_t* sums, uint8_t* dst, int count, const BoxScale& scale) {
  const D8 d8;
  const D16 d16;
  const D32 d32;
  const int lanes = static_cast<int>(hn::Lanes(d8)), lanes32 = static_cast<int>(hn::Lanes(d32));
  const Scaler scaler(scale);
  const bool stream = scale.stream_output && reinterpret_cast<uintptr_t>(dst) % lanes == 0;
  // Window sums below 2^16 with the fixed-point rule: (S x M) >> K as the high half of a 16-bit
  // product, S x (M << (16 - K)) >> 16 (K >= 13 and M <= 4096 for every window but 1 x 1, so
  // the factor fits 16 bits), or S x M >> 16 >> (K - 16). Both floor S x M / 2^K exactly.
  const bool narrow16 = scale.sums_fit_16 && !scale.floating && scale.addend == 0 &&
                        scale.shift >= 13 &&
                        (scale.multiplier << std::max(0, 16 - scale.shift)) < 65536;
  const auto factor16 = hn::Set(
      d16, static_cast<uint16_t>(narrow16 ? scale.multiplier << std::max(0, 16 - scale.shift) : 0));
  const int shift16 = narrow16 ? std::max(0, scale.shift - 16) : 0;
  int i = 0;
  for (; i + lanes <= count; i += lanes) {
    hn::Vec<D16> words[2];
    for (int half = 0; half < 2; ++half) {
      const V32 low = hn::LoadU(d32, sums + i + 2 * half * lanes32);
      const V32 high = hn::LoadU(d32, sums + i + (2 * half + 1) * lanes32);
      words[half] = narrow16 ? hn::ShiftRightSame(hn::MulHigh(pack16(low, high), factor16), shift16)
                             : pack16(scaler(low), scaler(high));
    }
    const auto bytes = pack8(words[0], words[1]);
    if (stream)
      hn::Stream(bytes, d8, dst + i);
    else
      hn::StoreU(bytes, d8, dst + i);
  }
  for (; i < count; ++i)
    dst[i] = box_scale_sum(sums[i], scale);
}

}  // namespace

void box_column_add(uint32_t* colsum, const uint8_t* add, int count) {
  const D32 d32;
  const hn::Rebind<uint8_t, D32> d8;
  const int lanes = static_cast<int>(hn::Lanes(d32));
  int i = 0;
  for (; i + lanes <= count; i += lanes)
    hn::StoreU(hn::Add(hn::LoadU(d32, colsum + i), hn::PromoteTo(d32, hn::LoadU(d8, add + i))), d32,
               colsum + i);
  ref::box_column_add(colsum + i, add + i, count - i);
}

void box_column_update(uint32_t* colsum, const uint8_t* add, const uint8_t* sub, int count) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const hn::Half<decltype(d16)> half16;
  const hn::Repartition<int32_t, decltype(d16)> d32;
  const int lanes = static_cast<int>(hn::Lanes(d16)), lanes32 = static_cast<int>(hn::Lanes(d32));
  int i = 0;
  for (; i + lanes <= count; i += lanes) {
    // add - sub as 16-bit lanes, then widened with sign.
    const auto delta = hn::Sub(hn::PromoteTo(d16, hn::LoadU(d8, add + i)),
                               hn::PromoteTo(d16, hn::LoadU(d8, sub + i)));
    int32_t* low = reinterpret_cast<int32_t*>(colsum + i);
    int32_t* high = low + lanes32;
    hn::StoreU(hn::Add(hn::LoadU(d32, low), hn::PromoteTo(d32, hn::LowerHalf(half16, delta))), d32,
               low);
    hn::StoreU(hn::Add(hn::LoadU(d32, high), hn::PromoteTo(d32, hn::UpperHalf(half16, delta))), d32,
               high);
  }
  ref::box_column_update(colsum + i, add + i, sub + i, count - i);
}

void box_row_8u_c4(const uint32_t* colsum, uint32_t* sums, uint8_t* dst, int width,
                   int window_width, const BoxScale& scale) {
  // The running sum moves one pixel (four channels) per step; the column sums hold one spare
  // zero pixel, so the step after a row's last pixel reads memory the drivers own.
  const hn::Full128<uint32_t> d;
  auto sum = hn::Zero(d);
  for (int i = 0; i < window_width; ++i)
    sum = hn::Add(sum, hn::LoadU(d, colsum + 4 * i));
  for (int x = 0; x < width; ++x) {
    hn::StoreU(sum, d, sums + 4 * x);
    sum = hn::Add(
        sum, hn::Sub(hn::LoadU(d, colsum + 4 * (x + window_width)), hn::LoadU(d, colsum + 4 * x)));
  }
  scale_row(sums, dst, 4 * width, scale);
}

void box_row_8u_c1(const uint32_t* colsum, uint32_t* sums, uint8_t* dst, int width,
                   int window_width, const BoxScale& scale) {
  // One channel: the running sum is a scalar chain (stopping at the last pixel, so the spare
  // column sum is not needed here).
  uint32_t sum = 0;
  for (int i = 0; i < window_width; ++i)
    sum += colsum[i];
  for (int x = 0; x < width; ++x) {
    sums[x] = sum;
    if (x + 1 < width) sum += colsum[x + window_width] - colsum[x];
  }
  scale_row(sums, dst, width, scale);
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
