// Linear warp rows, every vector level from this one source (compiled once per target): a pixel's
// four channels as doubles (one vector of four or two of two), computed with the reference's
// operations in its order (no fused multiply-add); positions advance by the reference's scalar
// chain and taps follow linear_tap exactly. Samples are widened with 2^52 added, which keeps their
// differences exact and costs no conversion. Same bytes as ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/warp/warp_linear_hwy.cpp"
#include <cmath>
#include <cstdint>
#include <cstring>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/warp/warp_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET == HWY_WASM
// Highway has no double lanes on WebAssembly: the reference rows at that level.
void warp_affine_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                                  int count, double xs, double ys, double dx, double dy) {
  ref::warp_affine_linear_row_8u_c4(src, src_step, src_size, dst, count, xs, ys, dx, dy);
}
void warp_perspective_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                       uint8_t* dst, int count, const PerspectiveRow& row,
                                       const SourceWindow* window) {
  ref::warp_perspective_linear_row_8u_c4(src, src_step, src_size, dst, count, row, window);
}
#elif HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;
namespace {

// One pixel's four channels: kParts vectors of doubles.
using PixelTag = hn::CappedTag<double, 4>;
constexpr int kLanes = static_cast<int>(hn::MaxLanes(PixelTag()));
constexpr int kParts = 4 / kLanes;
using Part = hn::Vec<PixelTag>;

// trunc(value + 0.5) held to 0 .. 255, as round_to_byte (the saturating demotions hold it).
template <class D>
HWY_INLINE hn::Vec<hn::Rebind<int32_t, D> > rounded(D d, hn::Vec<D> value) {
  return hn::DemoteTo(hn::Rebind<int32_t, D>(), hn::Add(value, hn::Set(d, 0.5)));
}

template <class D>
HWY_INLINE void store_pixel(D d, const hn::Vec<D>* value, uint8_t* out) {
  const hn::FixedTag<int32_t, 4> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  hn::Vec<decltype(d32)> channels;
  if constexpr (kParts == 1)
    channels = rounded(d, value[0]);
  else
    channels = hn::Combine(d32, rounded(d, value[1]), rounded(d, value[0]));
  hn::StoreU(hn::DemoteTo(d8, channels), d8, out);
}

// yes where the mask is set, else no, in bitwise operations: GCC 12 rewrites a blend of doubles
// into a 64-bit integer compare, an SSE4.2 instruction the SSE4.1 level may not run.
template <class M>
HWY_INLINE Part select(M mask, Part yes, Part no) {
  const Part all = hn::VecFromMask(PixelTag(), mask);
  return hn::Or(hn::And(all, yes), hn::AndNot(all, no));
}

// linear_tap for kLanes positions at once: the same comparisons, truncation and difference.
HWY_INLINE void linear_taps(Part pos, int size, int32_t* index, double* frac) {
  const PixelTag d;
  const hn::Rebind<int32_t, PixelTag> di;
  const Part biased = hn::Add(pos, hn::Set(d, 1e-7));
  const auto at_end = hn::Ge(biased, hn::Set(d, size - 1.0));
  const auto inside = hn::Gt(biased, hn::Set(d, -1.0));  // false for NaN too
  const Part truncated = hn::PromoteTo(d, hn::DemoteTo(di, biased));
  const Part f = select(at_end, hn::Set(d, 1.0), hn::Sub(pos, truncated));
  const Part i = select(at_end, hn::Set(d, size - 2.0), truncated);
  hn::StoreU(hn::DemoteTo(di, hn::IfThenElseZero(inside, i)), di, index);  // 0 .. size - 2
  hn::StoreU(hn::IfThenElseZero(inside, f), d, frac);
}

// The four bytes at p as doubles with 2^52 added: exact, and the difference of two such pixels is
// the difference of their bytes, exactly what double(p10) - p00 gives.
HWY_INLINE void load_biased(const uint8_t* p, Part* parts) {
  const PixelTag d;
  const hn::Rebind<uint64_t, PixelTag> du;
  const auto bias = hn::Set(du, 0x4330000000000000ull);  // the bits of 2^52
  hn::Vec<decltype(du)> bytes[kParts];
#if HWY_ARCH_X86
  uint32_t word;
  std::memcpy(&word, p, 4);
  const __m128i packed = _mm_cvtsi32_si128(static_cast<int>(word));
#if HWY_TARGET == HWY_AVX2
  bytes[0].raw = _mm256_cvtepu8_epi64(packed);
#else
  // Bytes 0, 1 and 2, 3 into the low byte of each 64-bit lane (-1 clears a byte).
  bytes[0].raw = _mm_shuffle_epi8(
      packed, _mm_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1));
  bytes[1].raw = _mm_shuffle_epi8(
      packed, _mm_setr_epi8(2, -1, -1, -1, -1, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1));
#endif
#else
  const hn::Rebind<uint32_t, PixelTag> d32;
  const hn::Rebind<uint8_t, PixelTag> d8;
  for (int k = 0; k < kParts; ++k)
    bytes[k] = hn::PromoteTo(du, hn::PromoteTo(d32, hn::LoadU(d8, p + k * kLanes)));
#endif
  for (int k = 0; k < kParts; ++k)
    parts[k] = hn::BitCast(d, hn::Or(bytes[k], bias));
}

// One pixel of the affine rule from the biased samples of its 2 x 2 neighbourhood: top, bottom and
// value in double in the reference's order; value + 0.5 is returned for truncation.
HWY_INLINE void affine_value(const Part* b00, const Part* b10, const Part* b01, const Part* b11,
                             const double* fx, const double* fy, Part* value) {
  const PixelTag d;
  const Part two52 = hn::Set(d, 4503599627370496.0);
  const Part vfx = hn::Set(d, *fx), vfy = hn::Set(d, *fy);
  for (int k = 0; k < kParts; ++k) {
    const Part top = hn::Add(hn::Sub(b00[k], two52), hn::Mul(hn::Sub(b10[k], b00[k]), vfx));
    const Part bottom = hn::Add(hn::Sub(b01[k], two52), hn::Mul(hn::Sub(b11[k], b01[k]), vfx));
    value[k] = hn::Add(hn::Add(top, hn::Mul(hn::Sub(bottom, top), vfy)), hn::Set(d, 0.5));
  }
}

// Four pixels' values + 0.5 as 16 bytes at out: truncated, held to 0..255 by the saturating packs
// (round_to_byte). The values lie within -510 .. 510, so the plain conversion never overflows.
// (A template, so that the branch for the other vector width is discarded unchecked.)
template <class D>
HWY_INLINE void store_four(D, const hn::Vec<D> (*value)[kParts], uint8_t* out) {
#if HWY_ARCH_X86
  __m128i channels[4];
  for (int i = 0; i < 4; ++i) {
#if HWY_TARGET == HWY_AVX2
    channels[i] = _mm256_cvttpd_epi32(value[i][0].raw);
#else
    channels[i] =
        _mm_unpacklo_epi64(_mm_cvttpd_epi32(value[i][0].raw), _mm_cvttpd_epi32(value[i][1].raw));
#endif
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi16(_mm_packs_epi32(channels[0], channels[1]),
                                    _mm_packs_epi32(channels[2], channels[3])));
#else
  const hn::FixedTag<int32_t, 4> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const hn::Rebind<int32_t, D> di;
  for (int i = 0; i < 4; ++i) {
    hn::Vec<decltype(d32)> channels;
    if constexpr (kParts == 1)
      channels = hn::DemoteTo(di, value[i][0]);
    else
      channels = hn::Combine(d32, hn::DemoteTo(di, value[i][1]), hn::DemoteTo(di, value[i][0]));
    hn::StoreU(hn::DemoteTo(d8, channels), d8, out + 4 * i);
  }
#endif
}

}  // namespace

void warp_affine_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                                  int count, double xs, double ys, double dx, double dy) {
  const PixelTag d;
  const hn::Rebind<int32_t, PixelTag> di;
  const hn::FixedTag<int32_t, 4> d4;
  // Offsets of whole pixels; positions too far out to convert just prefetch nothing useful.
  const auto whole = [](double v) {
    return std::fabs(v) < 1e9 ? static_cast<std::ptrdiff_t>(std::lround(v)) : 0;
  };
  const std::uintptr_t ahead_bytes = static_cast<std::uintptr_t>(
      whole(kPrefetchDistance * dy) * src_step + 4 * whole(kPrefetchDistance * dx));
  const Part bias = hn::Set(d, 1e-7);
  const Part x_end = hn::Set(d, src_size.width - 1.0), y_end = hn::Set(d, src_size.height - 1.0);
  const Part before = hn::Set(d, -1.0);
  int i = 0;
  // Four pixels a step: positions from the scalar chain (one addition per pixel, as the
  // reference), taps for the four together, then each pixel's four channels.
  for (; i + 4 <= count; i += 4) {
    alignas(32) double px[4], py[4], fx[4], fy[4];
    alignas(16) int32_t ix[4], iy[4];
    for (int k = 0; k < 4; ++k, xs += dx, ys += dy)
      px[k] = xs, py[k] = ys;
    // Positions inside the image on both axes (the usual case) skip linear_tap's guards:
    // i = trunc(pos + 1e-7) and f = pos - i.
    bool inside = true;
    for (int k = 0; k < 4; k += kLanes) {
      const Part bx = hn::Add(hn::Load(d, px + k), bias), by = hn::Add(hn::Load(d, py + k), bias);
      inside = inside && hn::AllTrue(d, hn::And(hn::And(hn::Gt(bx, before), hn::Lt(bx, x_end)),
                                                hn::And(hn::Gt(by, before), hn::Lt(by, y_end))));
    }
    for (int k = 0; k < 4; k += kLanes) {
      const Part x = hn::Load(d, px + k), y = hn::Load(d, py + k);
      if (inside) {
        const auto tx = hn::DemoteTo(di, hn::Add(x, bias)), ty = hn::DemoteTo(di, hn::Add(y, bias));
        hn::Store(hn::Sub(x, hn::PromoteTo(d, tx)), d, fx + k);
        hn::Store(hn::Sub(y, hn::PromoteTo(d, ty)), d, fy + k);
        hn::StoreU(tx, di, ix + k);
        hn::StoreU(ty, di, iy + k);
      } else {
        linear_taps(x, src_size.width, ix + k, fx + k);
        linear_taps(y, src_size.height, iy + k, fy + k);
      }
    }
    Part value[4][kParts];
    const uint8_t* p0 = src + static_cast<std::ptrdiff_t>(iy[0]) * src_step + 4 * ix[0];
    // The source kPrefetchDistance pixels ahead, as prefetch_source asks for it, but from this
    // group's taps: the address is only a hint, so it is formed as an integer, unclamped.
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(p0) + ahead_bytes;
    __builtin_prefetch(reinterpret_cast<const void*>(ahead), 0, 3);
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + src_step), 0, 3);
    const auto columns = hn::Load(d4, ix), rows = hn::Load(d4, iy);
    if (hn::AllTrue(d4, hn::And(hn::Eq(columns, hn::Add(hn::Set(d4, ix[0]), hn::Iota(d4, 0))),
                                hn::Eq(rows, hn::Set(d4, iy[0]))))) {
      // One pair of rows and consecutive columns: the four pixels read five consecutive source
      // pixels of each row, each widened once.
      Part b0[5][kParts], b1[5][kParts];
      for (int j = 0; j < 5; ++j) {
        load_biased(p0 + 4 * j, b0[j]);
        load_biased(p0 + src_step + 4 * j, b1[j]);
      }
      for (int k = 0; k < 4; ++k)
        affine_value(b0[k], b0[k + 1], b1[k], b1[k + 1], fx + k, fy + k, value[k]);
    } else {
      for (int k = 0; k < 4; ++k) {
        const uint8_t* p = src + static_cast<std::ptrdiff_t>(iy[k]) * src_step + 4 * ix[k];
        Part b00[kParts], b10[kParts], b01[kParts], b11[kParts];
        load_biased(p, b00);
        load_biased(p + 4, b10);
        load_biased(p + src_step, b01);
        load_biased(p + src_step + 4, b11);
        affine_value(b00, b10, b01, b11, fx + k, fy + k, value[k]);
      }
    }
    store_four(d, value, dst + 4 * i);
  }
  if (i < count)  // the last pixels: the reference, from the position the chain has reached
    ref::warp_affine_linear_row_8u_c4(src, src_step, src_size, dst + 4 * i, count - i, xs, ys, dx,
                                      dy);
}

void warp_perspective_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                       uint8_t* dst, int count, const PerspectiveRow& row,
                                       const SourceWindow* window) {
  const PixelTag d;
  double nx = row.nx, ny = row.ny, dd = row.d;
  for (int i = 0; i < count; ++i, nx += row.dnx, ny += row.dny, dd += row.dd) {
    const double xs = nx / dd, ys = ny / dd;
    if (window != nullptr &&
        !(xs >= window->x0 && xs <= window->x1 && ys >= window->y0 && ys <= window->y1))
      continue;
    int ix, iy;
    double fx, fy;
    linear_tap(xs, src_size.width, &ix, &fx);
    linear_tap(ys, src_size.height, &iy, &fy);
    const uint8_t* p = src + static_cast<std::ptrdiff_t>(iy) * src_step + 4 * ix;
    Part b00[kParts], b10[kParts], b01[kParts], b11[kParts];
    load_biased(p, b00);
    load_biased(p + 4, b10);
    load_biased(p + src_step, b01);
    load_biased(p + src_step + 4, b11);
    const Part vfx = hn::Set(d, fx), vfy = hn::Set(d, fy);
    const Part two52 = hn::Set(d, 4503599627370496.0);
    Part value[kParts];
    for (int k = 0; k < kParts; ++k) {
      // Differences of biased samples are the differences of the bytes, exactly.
      const Part d10 = hn::Sub(b10[k], b00[k]);
      const Part d01 = hn::Sub(b01[k], b00[k]);
      const Part cross = hn::Sub(hn::Sub(b11[k], b01[k]), d10);
      value[k] = hn::Add(hn::Add(hn::Sub(b00[k], two52), hn::Mul(d10, vfx)),
                         hn::Mul(hn::Add(d01, hn::Mul(cross, vfx)), vfy));
    }
    store_pixel(d, value, dst + 4 * i);
  }
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
