// Box filter kernels, every vector level from this one source (compiled once per target): column
// sums a vector of bytes at a time; a row's running window sums (one pixel of four channels per
// step on four channels, prefix sums of a vector of differences on one), scaled and packed a
// vector of bytes at a time. The split 16-bit sums of four channels take one mask or shift per
// byte pair into their columns, and their rows slide as prefix sums within 128-bit blocks, each
// block on its own stretch of the row, scaled by a multiply and shift in the narrowest lanes that
// hold the window sums. Integer sums and the reference's float order, so the same bytes as ref::,
// which also finishes the last pixels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/filter/filter_box_hwy.cpp"
#include <algorithm>
#include <cstdint>

#include "hwy/cache_control.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/filter/filter_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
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

// Saturating packs of two vectors into one. Highway 1.0.3 demotes one vector at a time (a pack
// and a merge per vector), so the SSE4 and AVX2 targets use the one-instruction pack of 128-bit
// blocks. On AVX2 that interleaves the inputs' blocks; pack_bytes restores the order once.
HWY_INLINE hn::Vec<D16> pack16(V32 low, V32 high) {  // values 0..65535
#if HWY_TARGET == HWY_AVX2
  return hn::Vec<D16>{_mm256_packus_epi32(low.raw, high.raw)};
#elif HWY_TARGET == HWY_SSE4
  return hn::Vec<D16>{_mm_packus_epi32(low.raw, high.raw)};
#else
  const hn::Half<D16> half;
  const hn::RebindToSigned<D32> di;
  return hn::Combine(D16(), hn::DemoteTo(half, hn::BitCast(di, high)),
                     hn::DemoteTo(half, hn::BitCast(di, low)));
#endif
}
// The bytes of pack16(sums[0], sums[1]) and pack16(sums[2], sums[3]), values 0..255, in order.
HWY_INLINE hn::Vec<D8> pack_bytes(hn::Vec<D16> low, hn::Vec<D16> high) {
#if HWY_TARGET == HWY_AVX2
  // Each block holds a quarter of every input vector: 32-bit word 4b + k is part b of input k.
  const D32 d32;
  alignas(32) static constexpr int32_t kOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};
  return hn::BitCast(
      D8(),
      hn::TableLookupLanes(hn::BitCast(d32, hn::Vec<D8>{_mm256_packus_epi16(low.raw, high.raw)}),
                           hn::SetTableIndices(d32, kOrder)));
#elif HWY_TARGET == HWY_SSE4
  return hn::Vec<D8>{_mm_packus_epi16(low.raw, high.raw)};
#else
  const hn::Half<D8> half;
  const hn::RebindToSigned<D16> di;
  return hn::Combine(D8(), hn::DemoteTo(half, hn::BitCast(di, high)),
                     hn::DemoteTo(half, hn::BitCast(di, low)));
#endif
}

// Scales and packs whole vectors of window sums: four vectors of 32-bit sums to one of bytes.
class RowScaler {
 public:
  explicit RowScaler(const BoxScale& scale)
      : scaler_(scale),
        // Window sums below 2^16 with the fixed-point rule: (S x M) >> K as the high half of a
        // 16-bit product, S x (M << (16 - K)) >> 16 (K >= 13 and M <= 4096 for every window
        // but 1 x 1, so the factor fits 16 bits), or S x M >> 16 >> (K - 16). Both floor
        // S x M / 2^K exactly.
        narrow16_(scale.sums_fit_16 && !scale.floating && scale.addend == 0 && scale.shift >= 13 &&
                  (scale.multiplier << std::max(0, 16 - scale.shift)) < 65536),
        factor16_(
            hn::Set(D16(), static_cast<uint16_t>(
                               narrow16_ ? scale.multiplier << std::max(0, 16 - scale.shift) : 0))),
        shift16_(narrow16_ ? std::max(0, scale.shift - 16) : 0) {}

  bool narrow16() const { return narrow16_; }
  uint16_t factor16() const { return hn::GetLane(factor16_); }
  int shift16() const { return shift16_; }

  hn::Vec<D8> operator()(const V32* sums) const {
    hn::Vec<D16> words[2];
    for (int half = 0; half < 2; ++half)
      words[half] =
          narrow16_
              ? hn::ShiftRightSame(
                    hn::MulHigh(pack16(sums[2 * half], sums[2 * half + 1]), factor16_), shift16_)
              : pack16(scaler_(sums[2 * half]), scaler_(sums[2 * half + 1]));
    return pack_bytes(words[0], words[1]);
  }

 private:
  Scaler scaler_;
  bool narrow16_;
  hn::Vec<D16> factor16_;
  int shift16_;
};

// The 32-bit vector of consecutive pixels' four channel sums, from one 128-bit sum per pixel.
template <class V128>
HWY_INLINE V32 join_pixels(const V128* pixels) {
#if HWY_TARGET == HWY_AVX2
  // Combine would first clear the upper half it then overwrites.
  return V32{_mm256_inserti128_si256(_mm256_castsi128_si256(pixels[0].raw), pixels[1].raw, 1)};
#else
  return pixels[0];
#endif
}

// Inclusive prefix sums of a vector's lanes.
HWY_INLINE V32 prefix_sums(V32 v) {
  const D32 d;
  v = hn::Add(v, hn::ShiftLeftLanes<1>(d, v));  // within each 128-bit block
  v = hn::Add(v, hn::ShiftLeftLanes<2>(d, v));
  if constexpr (sizeof(V32) > 16)  // the first block's total into the second block
    v = hn::Add(v, hn::ConcatLowerLower(d, hn::Broadcast<3>(v), hn::Zero(d)));
  return v;
}

// The vector's last lane in every lane.
HWY_INLINE V32 broadcast_last(V32 v) {
  const auto last = hn::Broadcast<3>(v);
  if constexpr (sizeof(V32) > 16) return hn::ConcatUpperUpper(D32(), last, last);
  return last;
}

// Split 16-bit sums (filter_variants.h). A vector's 128-bit blocks each carry their own stretch
// of the row, `run` pixels long: block b holds pixels b x run + i .. + 3, so running sums slide
// within blocks and no lane crosses a block.
constexpr int kBlocks = static_cast<int>(sizeof(hn::Vec<D8>) / 16);

// Block b from p + b x stride elements.
template <class D, typename T>
HWY_INLINE hn::Vec<D> load_blocks(D d, const T* p, std::ptrdiff_t stride) {
#if HWY_TARGET == HWY_AVX2
  (void)d;
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride));
  return hn::Vec<D>{_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1)};
#else
  (void)stride;
  return hn::LoadU(d, p);
#endif
}

// Block b to p + b x stride bytes; streaming stores need p and stride on 16 bytes.
template <bool kStream>
HWY_INLINE void store_blocks(hn::Vec<D8> v, uint8_t* p, std::ptrdiff_t stride) {
#if HWY_TARGET == HWY_AVX2
  const hn::Half<D8> half;
  if (kStream) {
    hn::Stream(hn::LowerHalf(half, v), half, p);
    hn::Stream(hn::UpperHalf(half, v), half, p + stride);
  } else {
    hn::StoreU(hn::LowerHalf(half, v), half, p);
    hn::StoreU(hn::UpperHalf(half, v), half, p + stride);
  }
#else
  (void)stride;
  const D8 d8;
  if (kStream)
    hn::Stream(v, d8, p);
  else
    hn::StoreU(v, d8, p);
#endif
}

// Inclusive prefix sums of the four 32-bit elements of each block, in lanes of type D.
template <class D>
HWY_INLINE hn::Vec<D> block_prefix_sums(D d, hn::Vec<D> v) {
  v = hn::Add(v, hn::ShiftLeftBytes<4>(d, v));
  return hn::Add(v, hn::ShiftLeftBytes<8>(d, v));
}

// One vector of bytes of `add` (less `sub`) into the split sums at pixel i. As 16-bit lanes the
// bytes hold channels 0 and 2 in their low halves, 1 and 3 in their high halves.
template <bool kSub>
HWY_INLINE void split_columns_step(uint16_t* even, uint16_t* odd, const uint8_t* add,
                                   const uint8_t* sub, int i) {
  const D8 d8;
  const D16 d16;
  const auto low = hn::Set(d16, 0x00FF);
  const auto a = hn::BitCast(d16, hn::LoadU(d8, add + 4 * i));
  auto delta_even = hn::And(a, low), delta_odd = hn::ShiftRight<8>(a);
  if (kSub) {
    const auto s = hn::BitCast(d16, hn::LoadU(d8, sub + 4 * i));
    delta_even = hn::Sub(delta_even, hn::And(s, low));
    delta_odd = hn::Sub(delta_odd, hn::ShiftRight<8>(s));
  }
  hn::StoreU(hn::Add(hn::LoadU(d16, even + 2 * i), delta_even), d16, even + 2 * i);
  hn::StoreU(hn::Add(hn::LoadU(d16, odd + 2 * i), delta_odd), d16, odd + 2 * i);
}

template <bool kSub>
HWY_INLINE int split_columns(uint16_t* even, uint16_t* odd, const uint8_t* add, const uint8_t* sub,
                             int pixels, const uint8_t* next) {
  const int step = static_cast<int>(hn::Lanes(D8())) / 4;
  int i = 0;
  // A cache line of each row per round, and the line of the next call's row at the same place:
  // that row arrives from memory while this one and the row between are worked on.
  if (next != nullptr) {
    for (; i <= pixels - 16; i += 16) {
      hwy::Prefetch(next + 4 * i);
      for (int k = 0; k < 16; k += step)
        split_columns_step<kSub>(even, odd, add, sub, i + k);
    }
  }
  for (; i <= pixels - step; i += step)
    split_columns_step<kSub>(even, odd, add, sub, i);
  return i;
}

}  // namespace

// Split sums: the column pass, then one of the row loops.
void box_split_columns(uint16_t* even, uint16_t* odd, const uint8_t* add, const uint8_t* sub,
                       int pixels, const uint8_t* next) {
  const int i = sub == nullptr ? split_columns<false>(even, odd, add, sub, pixels, next)
                               : split_columns<true>(even, odd, add, sub, pixels, next);
  ref::box_split_columns(even + 2 * i, odd + 2 * i, add + 4 * i,
                         sub != nullptr ? sub + 4 * i : nullptr, pixels - i, nullptr);
}

namespace {

// What the split row loops share: the columns entering and leaving each block's window, the
// blocks' stride in 16-bit lanes, and each block's sums before its first pixel per channel.
struct SplitRow {
  const uint16_t *entering_even, *entering_odd, *leaving_even, *leaving_odd;
  std::ptrdiff_t stride;
  uint8_t* dst;
  int run;
  bool stream;
  HWY_ALIGN uint32_t start[4][4 * kBlocks];
};

// Window sums below 2^16, as (S x factor) >> 16, then (kShift) >> shift as the high half of a
// product by 2^(16 - shift) (both floor exactly): the 16-bit rule of RowScaler.
template <bool kShift>
class Scale16 {
 public:
  Scale16(uint16_t factor, int shift)
      : factor_(hn::Set(D16(), factor)),
        power_(hn::Set(D16(), static_cast<uint16_t>(kShift ? 1u << (16 - shift) : 0))) {}
  hn::Vec<D16> operator()(hn::Vec<D16> sums) const {
    const auto high = hn::MulHigh(sums, factor_);
    return kShift ? hn::MulHigh(high, power_) : high;
  }

 private:
  hn::Vec<D16> factor_, power_;
};

// (S x M) >> K on 32-bit sums whose whole product fits 32 bits (no addend).
class ScaleFixed32 {
 public:
  explicit ScaleFixed32(const BoxScale& scale)
      : multiplier_(hn::Set(D32(), scale.multiplier)),
        shifts_(hn::Set(D32(), static_cast<uint32_t>(scale.shift))),
        shift_(scale.shift) {}
  V32 operator()(V32 sums) const {
    const V32 product = hn::Mul(sums, multiplier_);
#if HWY_TARGET == HWY_AVX2
    (void)shift_;
    return product >> shifts_;  // one per-lane shift, no shuffle port
#else
    (void)shifts_;
    return hn::ShiftRightSame(product, shift_);
#endif
  }

 private:
  V32 multiplier_, shifts_;
  int shift_;
};

// Channels 0 and 2 (1 and 3) stay in the 16-bit lanes of their array: sums below 2^16.
template <bool kStream, class Scale>
HWY_INLINE void split_row16(const SplitRow& row, const Scale& scale) {
  const D8 d8;
  const D16 d16;
  const D32 d32;
  auto carry_even = hn::BitCast(
      d16, hn::Or(hn::Load(d32, row.start[0]), hn::ShiftLeft<16>(hn::Load(d32, row.start[2]))));
  auto carry_odd = hn::BitCast(
      d16, hn::Or(hn::Load(d32, row.start[1]), hn::ShiftLeft<16>(hn::Load(d32, row.start[3]))));
  for (int i = 0; i < row.run; i += 4) {
    const auto diff_even =
        block_prefix_sums(d16, hn::Sub(load_blocks(d16, row.entering_even + 2 * i, row.stride),
                                       load_blocks(d16, row.leaving_even + 2 * i, row.stride)));
    const auto diff_odd =
        block_prefix_sums(d16, hn::Sub(load_blocks(d16, row.entering_odd + 2 * i, row.stride),
                                       load_blocks(d16, row.leaving_odd + 2 * i, row.stride)));
    const auto sums_even = hn::Add(carry_even, diff_even);
    const auto sums_odd = hn::Add(carry_odd, diff_odd);
    carry_even = hn::BitCast(d16, hn::Broadcast<3>(hn::BitCast(d32, sums_even)));
    carry_odd = hn::BitCast(d16, hn::Broadcast<3>(hn::BitCast(d32, sums_odd)));
    const auto bytes = hn::Or(scale(sums_even), hn::ShiftLeft<8>(scale(sums_odd)));
    store_blocks<kStream>(hn::BitCast(d8, bytes), row.dst + 4 * i, 2 * row.stride);
  }
}

// The first kSteps16 steps of block_prefix_sums on 16-bit lanes (wrapping).
template <int kSteps16, class D>
HWY_INLINE hn::Vec<D> prefix_steps16(D d, hn::Vec<D> v) {
  if (kSteps16 >= 1) v = hn::Add(v, hn::ShiftLeftBytes<4>(d, v));
  if (kSteps16 >= 2) v = hn::Add(v, hn::ShiftLeftBytes<8>(d, v));
  return v;
}

// 32-bit sums, one channel per vector: the differences widened with sign. Where 2^kSteps16 x
// 255 x the window height is below 2^15, the first kSteps16 prefix steps (sums of 2^kSteps16
// differences) run on the 16-bit lanes of both arrays before widening; the rest per channel.
template <int kSteps16, bool kStream, class Scale>
HWY_INLINE void split_row32(const SplitRow& row, const Scale& scale) {
  const D8 d8;
  const D16 d16;
  const D32 d32;
  const hn::RebindToSigned<D32> di32;
  V32 carry[4];
  for (int c = 0; c < 4; ++c)
    carry[c] = hn::Load(d32, row.start[c]);
  for (int i = 0; i < row.run; i += 4) {
    const auto diff_even = hn::BitCast(
        di32, prefix_steps16<kSteps16>(
                  d16, hn::Sub(load_blocks(d16, row.entering_even + 2 * i, row.stride),
                               load_blocks(d16, row.leaving_even + 2 * i, row.stride))));
    const auto diff_odd =
        hn::BitCast(di32, prefix_steps16<kSteps16>(
                              d16, hn::Sub(load_blocks(d16, row.entering_odd + 2 * i, row.stride),
                                           load_blocks(d16, row.leaving_odd + 2 * i, row.stride))));
    const hn::Vec<decltype(di32)> diffs[4] = {hn::ShiftRight<16>(hn::ShiftLeft<16>(diff_even)),
                                              hn::ShiftRight<16>(hn::ShiftLeft<16>(diff_odd)),
                                              hn::ShiftRight<16>(diff_even),
                                              hn::ShiftRight<16>(diff_odd)};
    V32 levels[4];
    for (int c = 0; c < 4; ++c) {
      V32 prefix = hn::BitCast(d32, diffs[c]);
      if (kSteps16 < 1) prefix = hn::Add(prefix, hn::ShiftLeftBytes<4>(d32, prefix));
      if (kSteps16 < 2) prefix = hn::Add(prefix, hn::ShiftLeftBytes<8>(d32, prefix));
      const V32 sums = hn::Add(carry[c], prefix);
      levels[c] = scale(sums);
      carry[c] = hn::Broadcast<3>(sums);
    }
    const V32 pixels = hn::Or(hn::Or(levels[0], hn::ShiftLeft<8>(levels[1])),
                              hn::Or(hn::ShiftLeft<16>(levels[2]), hn::ShiftLeft<24>(levels[3])));
    store_blocks<kStream>(hn::BitCast(d8, pixels), row.dst + 4 * i, 2 * row.stride);
  }
}

// Windows one to three columns wide on 16-bit sums: each window sum from its columns directly, a
// vector of consecutive pixels at a time. Returns the pixels done.
template <int kWidth, class Scale>
HWY_INLINE int split_row16_direct(const uint16_t* even, const uint16_t* odd, uint8_t* dst,
                                  int width, const Scale& scale, bool stream) {
  const D8 d8;
  const D16 d16;
  const int step = static_cast<int>(hn::Lanes(d16)) / 2;
  int x = 0;
  for (; x <= width - step; x += step) {
    auto sums_even = hn::LoadU(d16, even + 2 * x), sums_odd = hn::LoadU(d16, odd + 2 * x);
    for (int k = 1; k < kWidth; ++k) {
      sums_even = hn::Add(sums_even, hn::LoadU(d16, even + 2 * (x + k)));
      sums_odd = hn::Add(sums_odd, hn::LoadU(d16, odd + 2 * (x + k)));
    }
    const auto bytes = hn::BitCast(d8, hn::Or(scale(sums_even), hn::ShiftLeft<8>(scale(sums_odd))));
    if (stream)
      hn::Stream(bytes, d8, dst + 4 * x);
    else
      hn::StoreU(bytes, d8, dst + 4 * x);
  }
  return x;
}

template <class Scale>
HWY_INLINE int split_row16_direct(const uint16_t* even, const uint16_t* odd, uint8_t* dst,
                                  int width, int window_width, const Scale& scale,
                                  bool stream_output) {
  const bool stream = stream_output && reinterpret_cast<uintptr_t>(dst) % hn::Lanes(D8()) == 0;
  switch (window_width) {
    case 1:
      return split_row16_direct<1>(even, odd, dst, width, scale, stream);
    case 2:
      return split_row16_direct<2>(even, odd, dst, width, scale, stream);
    default:
      return split_row16_direct<3>(even, odd, dst, width, scale, stream);
  }
}

// The 16-bit rule where RowScaler takes it, else the 32-bit rules.
template <bool kStream>
HWY_INLINE void split_row(const SplitRow& row, const BoxScale& scale, const RowScaler& row_scaler) {
  const bool fixed32 = !scale.floating && scale.product_fits_32 && scale.addend == 0;
  if (row_scaler.narrow16() && row_scaler.shift16() > 0)
    split_row16<kStream>(row, Scale16<true>(row_scaler.factor16(), row_scaler.shift16()));
  else if (row_scaler.narrow16())
    split_row16<kStream>(row, Scale16<false>(row_scaler.factor16(), 0));
  else if (fixed32 && 4 * 255 * scale.window_height < 32768)
    split_row32<2, kStream>(row, ScaleFixed32(scale));
  else if (fixed32 && 2 * 255 * scale.window_height < 32768)
    split_row32<1, kStream>(row, ScaleFixed32(scale));
  else if (fixed32)
    split_row32<0, kStream>(row, ScaleFixed32(scale));
  else
    split_row32<0, kStream>(row, Scaler(scale));
}

}  // namespace

void box_split_row_8u_c4(const uint16_t* even, const uint16_t* odd, uint8_t* dst, int width,
                         int window_width, const BoxScale& scale) {
  // S[x] = S[x - 1] + column[x + w - 1] - column[x - 1], four pixels per block and step: the
  // differences' prefix sums plus the sums before them (`carry`, in every lane of the block).
  SplitRow row;
  row.run = width / (4 * kBlocks) * 4;
  row.stride = 2 * static_cast<std::ptrdiff_t>(row.run);
  row.entering_even = even + 2 * (window_width - 1);
  row.entering_odd = odd + 2 * (window_width - 1);
  row.leaving_even = even - 2;
  row.leaving_odd = odd - 2;
  row.dst = dst;
  // Each block starts 4 x run bytes after the last, a multiple of 16.
  row.stream = scale.stream_output && reinterpret_cast<uintptr_t>(dst) % 16 == 0;
  const RowScaler row_scaler(scale);
  if (row_scaler.narrow16() && window_width <= 3) {
    const int done =
        row_scaler.shift16() > 0
            ? split_row16_direct(even, odd, dst, width, window_width,
                                 Scale16<true>(row_scaler.factor16(), row_scaler.shift16()),
                                 scale.stream_output)
            : split_row16_direct(even, odd, dst, width, window_width,
                                 Scale16<false>(row_scaler.factor16(), 0), scale.stream_output);
    if (done < width)
      ref::box_split_row_8u_c4(even + 2 * done, odd + 2 * done, dst + 4 * done, width - done,
                               window_width, scale);
    return;
  }
  if (row.run > 0) {
    for (int b = 0; b < kBlocks; ++b) {
      uint32_t sums[4];
      box_split_window_sums(even, odd, static_cast<int64_t>(b) * row.run - 1, window_width, sums);
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
          row.start[c][4 * b + k] = sums[c];
    }
    if (row.stream)
      split_row<true>(row, scale, row_scaler);
    else
      split_row<false>(row, scale, row_scaler);
  }
  // The pixels after the last block's stretch.
  const int done = kBlocks * row.run;
  if (done < width)
    ref::box_split_row_8u_c4(even + 2 * done, odd + 2 * done, dst + 4 * done, width - done,
                             window_width, scale);
}

void box_column_add(uint32_t* colsum, const uint8_t* add, int count) {
  const D32 d32;
  const hn::Rebind<uint8_t, D32> d8;
  const int lanes = static_cast<int>(hn::Lanes(d32));
  int i = 0;
  for (; i <= count - lanes; i += lanes)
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
  for (; i <= count - lanes; i += lanes) {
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

void box_row_8u_c4(const uint32_t* colsum, uint8_t* dst, int width, int window_width,
                   const BoxScale& scale) {
  // The running sum moves one pixel (four channels) per step; the sums of a vector of output
  // bytes are scaled and packed in registers. The column sums hold one spare zero pixel, so the
  // step after a row's last pixel reads memory the drivers own.
  const D8 d8;
  const hn::Full128<uint32_t> d;
  using V128 = hn::Vec<decltype(d)>;
  const int step_pixels = static_cast<int>(hn::Lanes(d8)) / 4;
  const RowScaler row_scaler(scale);
  const bool stream =
      scale.stream_output && reinterpret_cast<uintptr_t>(dst) % (4 * step_pixels) == 0;
  const auto column = [colsum, d](int x) { return hn::LoadU(d, colsum + 4 * x); };
  V128 sum = hn::Zero(d);
  for (int i = 0; i < window_width; ++i)
    sum = hn::Add(sum, column(i));
  int x = 0;
  for (; x <= width - step_pixels; x += step_pixels) {
    V128 pixels[8];
    for (int k = 0; k < step_pixels; ++k) {
      pixels[k] = sum;
      sum = hn::Add(sum, hn::Sub(column(x + k + window_width), column(x + k)));
    }
    V32 sums[4];
    for (int q = 0; q < 4; ++q)
      sums[q] = join_pixels(pixels + q * step_pixels / 4);
    const auto bytes = row_scaler(sums);
    if (stream)
      hn::Stream(bytes, d8, dst + 4 * x);
    else
      hn::StoreU(bytes, d8, dst + 4 * x);
  }
  for (; x < width; ++x) {
    HWY_ALIGN uint32_t channels[4];
    hn::Store(sum, d, channels);
    for (int c = 0; c < 4; ++c)
      dst[4 * x + c] = box_scale_sum(channels[c], scale);
    sum = hn::Add(sum, hn::Sub(column(x + window_width), column(x)));
  }
}

void box_row_8u_c1(const uint32_t* colsum, uint8_t* dst, int width, int window_width,
                   const BoxScale& scale) {
  // One channel: the running sum S[x] = S[x - 1] + colsum[x + w - 1] - colsum[x - 1] as prefix
  // sums of a vector of differences plus the previous vector's last sum. Integer sums, so the
  // order of the additions does not matter.
  const D8 d8;
  const D32 d32;
  const int lanes = static_cast<int>(hn::Lanes(d8)), lanes32 = static_cast<int>(hn::Lanes(d32));
  const RowScaler row_scaler(scale);
  uint32_t sum = 0;
  for (int i = 0; i < window_width; ++i)
    sum += colsum[i];
  dst[0] = box_scale_sum(sum, scale);
  // Pixels x .. x + lanes - 1 read colsum up to x + lanes + w - 2 <= width + w - 2: inside the
  // span.
  V32 carry = hn::Set(d32, sum);
  int x = 1;
  for (; x <= width - lanes; x += lanes) {
    V32 sums[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t* at = colsum + x + k * lanes32;
      sums[k] = hn::Add(
          prefix_sums(hn::Sub(hn::LoadU(d32, at + window_width - 1), hn::LoadU(d32, at - 1))),
          carry);
      carry = broadcast_last(sums[k]);
    }
    hn::StoreU(row_scaler(sums), d8, dst + x);
  }
  sum = hn::GetLane(carry);
  for (; x < width; ++x) {
    sum += colsum[x + window_width - 1] - colsum[x - 1];
    dst[x] = box_scale_sum(sum, scale);
  }
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
