// The resampler's passes, every vector level from this one source (compiled once per target).
// Horizontal: a pixel's four channels as doubles (one vector of four or two of two), four columns
// at a time, taps added in slot order, each source pixel widened where a tap reads it or, for
// enlargements, once per block of columns; vertical: floats across the
// row, taps in order, each sum turned into its byte in single precision at the reference's
// thresholds. Multiplies and adds stay separate and in the reference's order, so every sum is
// ref::'s, bit for bit.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/resize/resize_hwy.cpp"
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/resize/resize_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET == HWY_WASM
// Highway has no double lanes on WebAssembly: the reference passes at that level.
void resize_row_8u_c4(const uint8_t* row, const int32_t* index, const double* weight, int taps,
                      int columns, float* out) {
  ref::resize_row_8u_c4(row, index, weight, taps, columns, out);
}
void resize_column_8u(const float* const* rows, const float* weight, int taps, int count,
                      float* acc, uint8_t* out) {
  ref::resize_column_8u(rows, weight, taps, count, acc, out);
}
#elif HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;
namespace {

// One pixel's four channels: kPixelParts vectors of doubles.
using PixelTag = hn::CappedTag<double, 4>;
constexpr int kPixelLanes = static_cast<int>(hn::MaxLanes(PixelTag()));
constexpr int kPixelParts = 4 / kPixelLanes;
using PixelPart = hn::Vec<PixelTag>;

// The four channels of the pixel at p.
template <class D>
HWY_INLINE void load_pixel(D d, const uint8_t* p, hn::Vec<D>* parts) {
  const hn::FixedTag<int32_t, 4> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const auto channels = hn::PromoteTo(d32, hn::LoadU(d8, p));
  if constexpr (kPixelParts == 1) {
    parts[0] = hn::PromoteTo(d, channels);
  } else {
    const hn::Half<decltype(d32)> dh;
    parts[0] = hn::PromoteTo(d, hn::LowerHalf(dh, channels));
    parts[1] = hn::PromoteTo(d, hn::UpperHalf(dh, channels));
  }
}

// Column i of the horizontal pass, its sums rounded to single precision.
HWY_INLINE void store_column(const PixelPart* sum, float* out) {
  const hn::Rebind<float, PixelTag> df;
  for (int k = 0; k < kPixelParts; ++k)
    hn::StoreU(hn::DemoteTo(df, sum[k]), df, out + k * kPixelLanes);
}

// A float sum to its byte: trunc(double(acc) + 0.5000001) held to 0..255, in single precision.
// Above 1 the floats are at least 2^-23 apart, more than the 1e-7 the constant adds to a half:
// double(acc) + 0.5000001 reaches n >= 2 exactly when acc >= n - 0.5, as float(acc + 0.5) does
// (that sum rounds only where it cannot cross an integer). Byte 1 starts lower, at
// kFirstStep = 0.5 - 3 * 2^-25, so sums from there up to 0.5 are lifted to 0.5 first; the same
// max holds negative sums at 0. Checked against the double rule for every float.
template <class DF>
HWY_INLINE hn::Vec<hn::RebindToSigned<DF> > to_bytes(DF df, hn::Vec<DF> acc) {
  constexpr float kFirstStep = 0.5f - 3.0f / (1 << 25);
  const auto floor = hn::IfThenElseZero(hn::Ge(acc, hn::Set(df, kFirstStep)), hn::Set(df, 0.5f));
  const auto biased = hn::Add(hn::Max(acc, floor), hn::Set(df, 0.5f));
  // At most 255.5, so each lane converts to 0..255 and the packs never saturate.
  const auto held = hn::Min(biased, hn::Set(df, 255.5f));
  const hn::RebindToSigned<DF> di;
#if HWY_ARCH_X86
  // The plain truncating conversion: Highway's ConvertTo adds a repair of results past the int
  // range, which a value of at most 255.5 never needs.
  if constexpr (hn::MaxLanes(df) == 8)
    return hn::Vec<decltype(di)>{_mm256_cvttps_epi32(held.raw)};
  else
    return hn::Vec<decltype(di)>{_mm_cvttps_epi32(held.raw)};
#else
  return hn::ConvertTo(di, held);
#endif
}

// Four vectors of sums as bytes at out, in order.
template <class DF>
HWY_INLINE void store_bytes(DF df, const hn::Vec<DF>* sum, uint8_t* out) {
  using Bytes = decltype(to_bytes(df, sum[0]));
  const Bytes b0 = to_bytes(df, sum[0]), b1 = to_bytes(df, sum[1]);
  const Bytes b2 = to_bytes(df, sum[2]), b3 = to_bytes(df, sum[3]);
#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
  // The 256-bit packs work per 128-bit half: the last permutation puts the units in order.
  const __m256i halves =
      _mm256_packus_epi16(_mm256_packs_epi32(b0.raw, b1.raw), _mm256_packs_epi32(b2.raw, b3.raw));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(halves, order));
#elif HWY_ARCH_X86
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(out),
      _mm_packus_epi16(_mm_packs_epi32(b0.raw, b1.raw), _mm_packs_epi32(b2.raw, b3.raw)));
#else
  constexpr int lanes = static_cast<int>(hn::MaxLanes(df));
  const hn::Rebind<uint8_t, DF> d8;
  hn::StoreU(hn::DemoteTo(d8, b0), d8, out);
  hn::StoreU(hn::DemoteTo(d8, b1), d8, out + lanes);
  hn::StoreU(hn::DemoteTo(d8, b2), d8, out + 2 * lanes);
  hn::StoreU(hn::DemoteTo(d8, b3), d8, out + 3 * lanes);
#endif
}

// Whether the n tap indices at index all lie within the span's count pixels from lo: index - lo
// as unsigned (a tap before lo wraps to a large value) below count, a vector of indices a step.
HWY_INLINE bool taps_inside(const int32_t* index, std::size_t n, int32_t lo, int32_t count) {
  const hn::ScalableTag<uint32_t> du;
  const hn::RebindToSigned<decltype(du)> di;
  const std::size_t lanes = hn::Lanes(du);
  const auto first = hn::Set(du, static_cast<uint32_t>(lo));
  auto farthest = hn::Zero(du);
  std::size_t k = 0;
  for (; k + lanes <= n; k += lanes)
    farthest = hn::Max(farthest, hn::Sub(hn::BitCast(du, hn::LoadU(di, index + k)), first));
  uint32_t most = hn::GetLane(hn::MaxOfLanes(du, farthest));
  for (; k < n; ++k)
    most = std::max(most, static_cast<uint32_t>(index[k]) - static_cast<uint32_t>(lo));
  return most < static_cast<uint32_t>(count);
}

// The sums of kColumns consecutive columns (index and weight at their first slot), each adding its
// `slots` taps in slot order; read(source index, parts) gives a tap's four channels as doubles.
// With several columns the chains of additions are independent, so they overlap instead of each
// waiting on the latency of its own.
template <int kColumns, class Read>
HWY_INLINE void column_sums(const int32_t* index, const double* weight, int slots, Read read,
                            float* out) {
  const PixelTag d;
  PixelPart sum[kColumns][kPixelParts];
  for (int c = 0; c < kColumns; ++c)
    for (int k = 0; k < kPixelParts; ++k)
      sum[c][k] = hn::Zero(d);
  for (int j = 0; j < slots; ++j) {
    for (int c = 0; c < kColumns; ++c) {
      PixelPart pixel[kPixelParts];
      read(index[c * slots + j], pixel);
      const PixelPart w = hn::Set(d, weight[c * slots + j]);
      for (int k = 0; k < kPixelParts; ++k)
        sum[c][k] = hn::Add(sum[c][k], hn::Mul(pixel[k], w));
    }
  }
  for (int c = 0; c < kColumns; ++c)
    store_column(sum[c], out + 4 * c);
}

// Columns first .. end - 1 of the horizontal pass, four at a time and then one at a time. Taps
// are read from a span of source pixels already widened to doubles, laid out four per pixel
// (the same values as load_pixel gives, each source pixel converted once however many columns
// read it), where all of a step's taps lie in it, and straight from the bytes otherwise (always,
// for an empty span). kTaps is the slot count, or 0 for `taps`.
template <int kTaps>
HWY_INLINE void columns_of(const uint8_t* row, const int32_t* index, const double* weight, int taps,
                           int first, int end, const double* span, int32_t lo, int32_t count,
                           float* out) {
  const PixelTag d;
  const int slots = kTaps > 0 ? kTaps : taps;
  const auto from_span = [&](int32_t at, PixelPart* pixel) {
    const double* widened = span + 4 * std::size_t{static_cast<uint32_t>(at - lo)};
    for (int k = 0; k < kPixelParts; ++k)
      pixel[k] = hn::Load(d, widened + k * kPixelLanes);
  };
  const auto from_bytes = [&](int32_t at, PixelPart* pixel) {
    load_pixel(d, row + 4 * static_cast<std::ptrdiff_t>(at), pixel);
  };
  constexpr int kGroup = 4;
  for (int i = first; i < end;) {
    const int32_t* column_index = index + static_cast<std::ptrdiff_t>(i) * slots;
    const double* column_weight = weight + static_cast<std::ptrdiff_t>(i) * slots;
    float* column_out = out + 4 * static_cast<std::ptrdiff_t>(i);
    if (i + kGroup <= end && count == 0) {
      column_sums<kGroup>(column_index, column_weight, slots, from_bytes, column_out);
      i += kGroup;
    } else if (i + kGroup <= end &&
               taps_inside(column_index, std::size_t{kGroup} * slots, lo, count)) {
      column_sums<kGroup>(column_index, column_weight, slots, from_span, column_out);
      i += kGroup;
    } else {
      if (count > 0 && taps_inside(column_index, slots, lo, count))
        column_sums<1>(column_index, column_weight, slots, from_span, column_out);
      else
        column_sums<1>(column_index, column_weight, slots, from_bytes, column_out);
      ++i;
    }
  }
}

}  // namespace

void resize_row_8u_c4(const uint8_t* row, const int32_t* index, const double* weight, int taps,
                      int columns, float* out) {
  if (columns <= 0) return;
  const auto last_tap = [&](int i) {
    return index[static_cast<std::ptrdiff_t>(i) * taps + taps - 1];
  };
  // Columns first .. end - 1, from the span's count pixels from lo (none: from the bytes), with
  // the two-tap plans' slot count fixed at compile time.
  const auto columns_from = [&](int first, int end, const double* span, int32_t lo, int32_t count) {
    if (taps == 2)
      columns_of<2>(row, index, weight, taps, first, end, span, lo, count, out);
    else
      columns_of<0>(row, index, weight, taps, first, end, span, lo, count, out);
  };
  // Where the taps read each source pixel fewer than kSpanReads times on average (reductions, and
  // enlargements by less than 2), each tap converts its pixel where it reads it: cheaper than
  // widening every pixel into the span below and reading it back.
  constexpr std::int64_t kSpanReads = 4;
  if (std::int64_t{taps} * columns <
      kSpanReads * (std::int64_t{last_tap(columns - 1)} - index[0] + 1)) {
    columns_from(0, columns, nullptr, 0, 0);
    return;
  }
  // Otherwise blocks of up to kBlock consecutive columns: the source pixels from the block's first
  // tap to its last column's last are widened once into `span`, then every column of the block
  // reads its taps from there (columns_of sends any tap outside that range to the bytes). A
  // block whose range is wider than the span is halved until it fits.
  constexpr int kBlock = 64;
  constexpr int32_t kSpanPixels = 256;
  alignas(32) double span[4 * kSpanPixels];
  const PixelTag d;
  for (int first = 0; first < columns;) {
    const int32_t lo = index[static_cast<std::ptrdiff_t>(first) * taps];
    int end = std::min(columns, first + kBlock);
    while (end > first && (last_tap(end - 1) < lo || last_tap(end - 1) - lo >= kSpanPixels))
      end = first + (end - first) / 2;
    if (end == first) {  // a column wider than the span, or read backwards: straight from bytes
      columns_from(first, first + 1, nullptr, 0, 0);
      ++first;
      continue;
    }
    const int32_t count = last_tap(end - 1) - lo + 1;
    for (int32_t p = 0; p < count; ++p) {
      PixelPart pixel[kPixelParts];
      load_pixel(d, row + 4 * static_cast<std::ptrdiff_t>(lo + p), pixel);
      for (int k = 0; k < kPixelParts; ++k)
        hn::Store(pixel[k], d, span + 4 * p + k * kPixelLanes);
    }
    columns_from(first, end, span, lo, count);
    first = end;
  }
}

void resize_column_8u(const float* const* rows, const float* weight, int taps, int count,
                      float* acc, uint8_t* out) {
  const hn::ScalableTag<float> df;
  constexpr int lanes = static_cast<int>(hn::MaxLanes(df));
  int v = 0;
  // Four vectors a step: four independent chains of adds. The reference's sums start from 0;
  // 0 + p differs from p only for p = -0, and a zero sum gives byte 0 whatever its sign, so
  // the chains start from the first product.
  if (taps == 2) {
    const auto w0 = hn::Set(df, weight[0]), w1 = hn::Set(df, weight[1]);
    const float* in0 = rows[0];
    const float* in1 = rows[1];
    for (; v + 4 * lanes <= count; v += 4 * lanes) {
      hn::Vec<decltype(df)> sum[4];
      for (int k = 0; k < 4; ++k)
        sum[k] = hn::Add(hn::Mul(hn::LoadU(df, in0 + v + k * lanes), w0),
                         hn::Mul(hn::LoadU(df, in1 + v + k * lanes), w1));
      store_bytes(df, sum, out + v);
    }
  }
  for (; v + 4 * lanes <= count; v += 4 * lanes) {
    hn::Vec<decltype(df)> sum[4];
    const auto w = hn::Set(df, weight[0]);
    for (int k = 0; k < 4; ++k)
      sum[k] = hn::Mul(hn::LoadU(df, rows[0] + v + k * lanes), w);
    for (int j = 1; j < taps; ++j) {
      const float* in = rows[j] + v;
      const auto wj = hn::Set(df, weight[j]);
      for (int k = 0; k < 4; ++k)
        sum[k] = hn::Add(sum[k], hn::Mul(hn::LoadU(df, in + k * lanes), wj));
    }
    store_bytes(df, sum, out + v);
  }
  // Then one vector a step.
  const hn::Rebind<uint8_t, decltype(df)> d8;
  for (; v + lanes <= count; v += lanes) {
    auto sum = hn::Mul(hn::LoadU(df, rows[0] + v), hn::Set(df, weight[0]));
    for (int j = 1; j < taps; ++j)
      sum = hn::Add(sum, hn::Mul(hn::LoadU(df, rows[j] + v), hn::Set(df, weight[j])));
    hn::StoreU(hn::DemoteTo(d8, to_bytes(df, sum)), d8, out + v);
  }
  if (v < count) {
    // The last values of the row (fewer than a vector): the reference's loop over them.
    for (int t = v; t < count; ++t)
      acc[t] = 0.0f;
    for (int j = 0; j < taps; ++j)
      for (int t = v; t < count; ++t)
        acc[t] += rows[j][t] * weight[j];
    for (int t = v; t < count; ++t) {
      const double rounded = static_cast<double>(acc[t]) + 0.5000001;
      out[t] = rounded <= 0 ? 0 : rounded >= 255 ? 255 : static_cast<uint8_t>(rounded);
    }
  }
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
