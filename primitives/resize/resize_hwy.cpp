// The resampler's passes, every vector level from this one source (compiled once per target).
// Horizontal: a pixel's four channels as doubles (one vector of four or two of two), taps added
// in slot order; vertical: floats across the row, taps in order. Multiplies and adds stay
// separate and in the reference's order, so every sum is ref::'s, bit for bit.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/resize/resize_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/resize/resize_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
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

// Accumulators to bytes, in units of four values: trunc(double(acc) + 0.5000001) held to 0..255.
// Max holds values below 0 at 0; above 255 the saturating packs give 255 (the conversion holds
// values past the int range at its top), as the reference's comparisons do.
using Unit = hn::Vec<hn::FixedTag<int32_t, 4>>;

template <class DF>
HWY_INLINE void to_units(DF df, hn::Vec<DF> acc, Unit* units) {
  const hn::Half<DF> dh;
  const hn::Rebind<double, decltype(dh)> dd;
  const hn::Rebind<int32_t, decltype(dd)> di;
  const auto round = [&](hn::Vec<decltype(dh)> half) {
    const auto rounded = hn::Add(hn::PromoteTo(dd, half), hn::Set(dd, 0.5000001));
    return hn::DemoteTo(di, hn::Max(rounded, hn::Zero(dd)));
  };
  if constexpr (hn::MaxLanes(df) == 4) {
    units[0] = hn::Combine(hn::FixedTag<int32_t, 4>(), round(hn::UpperHalf(dh, acc)),
                           round(hn::LowerHalf(dh, acc)));
  } else {
    units[0] = round(hn::LowerHalf(dh, acc));
    units[1] = round(hn::UpperHalf(dh, acc));
  }
}

// Two units as eight bytes (a 128-bit pack keeps the order at every level).
HWY_INLINE void store_units(Unit first, Unit second, uint8_t* out) {
  const hn::FixedTag<int16_t, 8> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  hn::StoreU(hn::DemoteTo(d8, hn::ReorderDemote2To(d16, first, second)), d8, out);
}

}  // namespace

void resize_row_8u_c4(const uint8_t* row, const int32_t* index, const double* weight, int taps,
                      int columns, float* out) {
  const PixelTag d;
  int i = 0;
  // Two columns at once: two independent chains of adds.
  for (; i + 2 <= columns; i += 2) {
    const int32_t* index_a = index + static_cast<std::ptrdiff_t>(i) * taps;
    const int32_t* index_b = index_a + taps;
    const double* weight_a = weight + static_cast<std::ptrdiff_t>(i) * taps;
    const double* weight_b = weight_a + taps;
    PixelPart sum_a[kPixelParts], sum_b[kPixelParts];
    for (int k = 0; k < kPixelParts; ++k)
      sum_a[k] = sum_b[k] = hn::Zero(d);
    for (int j = 0; j < taps; ++j) {
      PixelPart pixel_a[kPixelParts], pixel_b[kPixelParts];
      load_pixel(d, row + 4 * static_cast<std::ptrdiff_t>(index_a[j]), pixel_a);
      load_pixel(d, row + 4 * static_cast<std::ptrdiff_t>(index_b[j]), pixel_b);
      const PixelPart w_a = hn::Set(d, weight_a[j]), w_b = hn::Set(d, weight_b[j]);
      for (int k = 0; k < kPixelParts; ++k) {
        sum_a[k] = hn::Add(sum_a[k], hn::Mul(pixel_a[k], w_a));
        sum_b[k] = hn::Add(sum_b[k], hn::Mul(pixel_b[k], w_b));
      }
    }
    store_column(sum_a, out + 4 * i);
    store_column(sum_b, out + 4 * i + 4);
  }
  if (i < columns)  // the last column of an odd count
    ref::resize_row_8u_c4(row, index + static_cast<std::ptrdiff_t>(i) * taps,
                          weight + static_cast<std::ptrdiff_t>(i) * taps, taps, columns - i,
                          out + 4 * i);
}

void resize_column_8u(const float* const* rows, const float* weight, int taps, int count,
                      float* acc, uint8_t* out) {
  const hn::ScalableTag<float> df;
  constexpr int lanes = static_cast<int>(hn::MaxLanes(df));
  constexpr int kUnits = lanes / 4;  // units of four values per vector
  int v = 0;
  // Four vectors a step: four independent chains of adds.
  for (; v + 4 * lanes <= count; v += 4 * lanes) {
    auto sum0 = hn::Zero(df), sum1 = hn::Zero(df), sum2 = hn::Zero(df), sum3 = hn::Zero(df);
    for (int j = 0; j < taps; ++j) {
      const float* in = rows[j] + v;
      const auto w = hn::Set(df, weight[j]);
      sum0 = hn::Add(sum0, hn::Mul(hn::LoadU(df, in), w));
      sum1 = hn::Add(sum1, hn::Mul(hn::LoadU(df, in + lanes), w));
      sum2 = hn::Add(sum2, hn::Mul(hn::LoadU(df, in + 2 * lanes), w));
      sum3 = hn::Add(sum3, hn::Mul(hn::LoadU(df, in + 3 * lanes), w));
    }
    Unit units[4 * kUnits];
    to_units(df, sum0, units);
    to_units(df, sum1, units + kUnits);
    to_units(df, sum2, units + 2 * kUnits);
    to_units(df, sum3, units + 3 * kUnits);
    for (int k = 0; k < 4 * kUnits; k += 2)
      store_units(units[k], units[k + 1], out + v + 4 * k);
  }
  // Then two units (eight values) a step.
  for (; v + 8 <= count; v += 8) {
    Unit units[2];
    for (int k = 0; k < 8; k += lanes) {
      auto sum = hn::Zero(df);
      for (int j = 0; j < taps; ++j)
        sum = hn::Add(sum, hn::Mul(hn::LoadU(df, rows[j] + v + k), hn::Set(df, weight[j])));
      to_units(df, sum, units + k / 4);
    }
    store_units(units[0], units[1], out + v);
  }
  if (v < count) {
    // The last values of the row (fewer than eight): the reference's loop over them.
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
