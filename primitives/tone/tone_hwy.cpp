// The tone loops at every vector level from this one source (compiled once per target): the
// 256-entry table remap, the row sums of the mean, the near-white scan and saturated channel
// offsets. Integer work only; same bytes and sums as ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/tone/tone_hwy.cpp"
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/core/hwy_helpers-inl.h"
#include "primitives/tone/tone_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;

namespace {
HWY_INLINE int32_t lane_sum(V32 v) {
  return hn::GetLane(hn::SumOfLanes(D32(), v));
}

// Entry i = table[i & 255] | table[i >> 8] << 8, and `padding` zero entries after the last; a
// null pointer when memory is short (the callers then look bytes 0 and 1 up one by one).
std::unique_ptr<uint16_t[]> pair_table(const uint8_t table[256], int padding) {
  std::unique_ptr<uint16_t[]> pairs(new (std::nothrow) uint16_t[65536 + padding]);
  if (pairs) {
    for (int i = 0; i < 65536; ++i)
      pairs[i] = static_cast<uint16_t>(table[i & 255] | table[i >> 8] << 8);
    for (int i = 0; i < padding; ++i)
      pairs[65536 + i] = 0;
  }
  return pairs;
}
}  // namespace

#if HWY_TARGET == HWY_AVX2
// Eight pixels per step, looked up with 32-bit gathers. Byte 2 reads its own copy of the table,
// shifted to its place. Bytes 0 and 1 read either their own copies too or, on regions large
// enough to pay for building it, one table of all 65536 byte pairs: one gather for both.
void remap_colour_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         const uint8_t table[256], AlphaSource alpha) {
  alignas(32) int32_t shifted[3][256];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i)
      shifted[c][i] = static_cast<int32_t>(uint32_t{table[i]} << (8 * c));
  // A gather reads 4 bytes from entry i of the pair table: two zero entries follow the last.
  std::unique_ptr<uint16_t[]> pairs;
  if (int64_t{roi.width} * roi.height >= kPairTablePixels) pairs = pair_table(table, 2);
  const D32 d;
  const V32 byte_mask = hn::Set(d, 0xFF), pair_mask = hn::Set(d, 0xFFFF);
  const V32 alpha_mask = hn::Set(d, static_cast<int32_t>(0xFF000000u));
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int vector_width = roi.width - roi.width % lanes;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += lanes) {
      const V32 px = load_pixels(in + 4 * x);
      V32 low;
      if (pairs) {
        // Byte offsets: two per entry.
        const auto* base = reinterpret_cast<const int32_t*>(pairs.get());
        low =
            hn::And(hn::GatherOffset(d, base, hn::ShiftLeft<1>(hn::And(px, pair_mask))), pair_mask);
      } else {
        low = hn::Or(hn::GatherIndex(d, shifted[0], hn::And(px, byte_mask)),
                     hn::GatherIndex(d, shifted[1], hn::And(hn::ShiftRight<8>(px), byte_mask)));
      }
      const V32 c2 = hn::GatherIndex(d, shifted[2], hn::And(hn::ShiftRight<16>(px), byte_mask));
      const V32 keep = alpha == AlphaSource::kCopySource ? px : load_pixels(out + 4 * x);
      hn::StoreU(hn::BitCast(D8(), hn::Or(hn::Or(low, c2), hn::And(keep, alpha_mask))), D8(),
                 out + 4 * x);
    }
  }
  if (vector_width < roi.width)
    ref::remap_colour_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                             {roi.width - vector_width, roi.height}, table, alpha);
}
#else
namespace {
// One row, a pixel read whole into a 32-bit register. Bytes 0 and 1 come from one table of all
// byte pairs where there is one, else each from its own table. Byte 3, when it is kept, is not
// touched: bytes 0 and 1 are written as one 16-bit word and byte 2 alone. Each pixel is read
// before it is written: src may be dst.
template <bool kPairs>
HWY_INLINE void remap_row(const uint8_t* in, uint8_t* out, int width, const uint8_t* table,
                          const uint16_t* pairs, AlphaSource alpha) {
  for (int x = 0; x < width; ++x) {
    uint32_t px;
    std::memcpy(&px, in + 4 * x, 4);
    uint16_t low;
    if constexpr (kPairs)
      low = pairs[px & 0xFFFF];
    else
      low = static_cast<uint16_t>(table[px & 0xFF] | table[(px >> 8) & 0xFF] << 8);
    const uint8_t high = table[(px >> 16) & 0xFF];
    if (alpha == AlphaSource::kCopySource) {
      const uint32_t pixel = low | uint32_t{high} << 16 | (px & 0xFF000000u);
      std::memcpy(out + 4 * x, &pixel, 4);
    } else {
      std::memcpy(out + 4 * x, &low, 2);
      out[4 * x + 2] = high;
    }
  }
}
}  // namespace

// Table lookups have no vector form without a gather. What pays here is the one lookup for
// bytes 0 and 1 on regions large enough to pay for building the pair table; below that size the
// loop runs about as fast as the reference.
void remap_colour_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         const uint8_t table[256], AlphaSource alpha) {
  std::unique_ptr<uint16_t[]> pairs;
  if (int64_t{roi.width} * roi.height >= kPairTablePixels) pairs = pair_table(table, 0);
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    if (pairs)
      remap_row<true>(in, out, roi.width, table, pairs.get(), alpha);
    else
      remap_row<false>(in, out, roi.width, table, nullptr, alpha);
  }
}
#endif

void sum_rows_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, double sums[3]) {
  const D32 d;
  const hn::Repartition<int16_t, D32> d16;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int vector_width = roi.width - roi.width % lanes;
  const V32 low_bytes = hn::Set(d, 0x00FF00FF);
  const V32 low_half = hn::Set(d, 0xFFFF), byte_mask = hn::Set(d, 0xFF);
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    // Bytes 0 and 2 gather in the 16-bit halves of each lane for at most 256 steps (255 x 256
    // fits 16 bits), then move to 32-bit lanes; byte 1 goes to 32-bit lanes directly. Integer
    // sums wrap modulo 2^32 like the reference's, whatever the order.
    V32 sum0 = hn::Zero(d), sum1 = sum0, sum2 = sum0;
    int x = 0;
    while (x < vector_width) {
      const int stop = vector_width - x > lanes * 256 ? x + lanes * 256 : vector_width;
      auto pairs = hn::Zero(d16);
      for (; x < stop; x += lanes) {
        const V32 px = load_pixels(in + 4 * x);
        pairs = hn::Add(pairs, hn::BitCast(d16, hn::And(px, low_bytes)));
        sum1 = hn::Add(sum1, hn::And(hn::ShiftRight<8>(px), byte_mask));
      }
      sum0 = hn::Add(sum0, hn::And(hn::BitCast(d, pairs), low_half));
      sum2 = hn::Add(sum2, hn::And(hn::ShiftRight<16>(hn::BitCast(d, pairs)), low_half));
    }
    uint32_t row[3] = {static_cast<uint32_t>(lane_sum(sum0)), static_cast<uint32_t>(lane_sum(sum1)),
                       static_cast<uint32_t>(lane_sum(sum2))};
    for (; x < roi.width; ++x)
      for (int c = 0; c < 3; ++c)
        row[c] += in[4 * x + c];
    for (int c = 0; c < 3; ++c)
      sums[c] += static_cast<double>(row[c]);
  }
}

namespace {
// n / d truncated toward zero, as trunc(n x (1/d)) in single precision, for the numerators of
// the scan (|n| at most 1275000, quotients at most 255): n is exact in float and 1/d rounds
// upward for d = 1000 and 10000, so a multiple of d never falls below its quotient; the
// product's error (under 7e-5 here) stays short of the 1/d that separates n = d k - 1 from k.
HWY_INLINE V32 divide(V32 n, float reciprocal) {
  return truncate_to_int(hn::Mul(hn::ConvertTo(DF(), n), hn::Set(DF(), reciprocal)));
}
}  // namespace

void near_white_sums_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, NearWhiteSums* sums) {
  const D32 d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int vector_width = roi.width - roi.width % lanes;
  const V32 low_bytes = hn::Set(d, 0x00FF00FF), byte_mask = hn::Set(d, 0xFF);
  const V32 limit = hn::Set(d, 30);
  V32 count = hn::Zero(d), sum_cb = count, sum_cr = count;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    for (int x = 0; x < vector_width; x += lanes) {
      const V32 px = load_pixels(in + 4 * x);
      const V32 c02 = hn::And(px, low_bytes);  // c0 and c2 in 16-bit halves
      const V32 c1 = hn::And(hn::ShiftRight<8>(px), byte_mask);
      const V32 luma =
          divide(hn::Add(madd(c02, factors(299, 114)), madd(c1, factors(587, 0))), 1.0f / 1000.0f);
      const V32 cb = divide(hn::Add(madd(c02, factors(-1687, 5000)), madd(c1, factors(-3313, 0))),
                            1.0f / 10000.0f);
      const V32 cr = divide(hn::Add(madd(c02, factors(5000, -813)), madd(c1, factors(-4187, 0))),
                            1.0f / 10000.0f);
      const V32 abs_cb = hn::Abs(cb), abs_cr = hn::Abs(cr);
      const auto near_white =
          hn::And(hn::And(hn::Gt(luma, hn::Set(d, 120)), hn::Gt(limit, abs_cb)),
                  hn::And(hn::Gt(limit, abs_cr),
                          hn::Gt(hn::Sub(hn::Sub(luma, abs_cr), abs_cb), hn::Set(d, 180))));
      // Lane sums wrap modulo 2^32 like the reference's sums, whatever the order.
      count = hn::Sub(count, hn::VecFromMask(d, near_white));
      sum_cb = hn::Add(sum_cb, hn::IfThenElseZero(near_white, cb));
      sum_cr = hn::Add(sum_cr, hn::IfThenElseZero(near_white, cr));
    }
  }
  sums->count += static_cast<uint32_t>(lane_sum(count));
  sums->cb += static_cast<uint32_t>(lane_sum(sum_cb));
  sums->cr += static_cast<uint32_t>(lane_sum(sum_cr));
  if (vector_width < roi.width)
    ref::near_white_sums_8u_ac4(src + 4 * vector_width, src_step,
                                {roi.width - vector_width, roi.height}, sums);
}

void add_offsets_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        const int offset[3]) {
  // An offset beyond +-255 saturates every byte as +-255 does, so each splits into a byte to
  // add and a byte to subtract, both with unsigned saturation; byte 3 gets neither.
  uint8_t up[4] = {0, 0, 0, 0}, down[4] = {0, 0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    const int64_t k = offset[c];
    up[c] = static_cast<uint8_t>(k > 255 ? 255 : k < 0 ? 0 : k);
    down[c] = static_cast<uint8_t>(-k > 255 ? 255 : -k < 0 ? 0 : -k);
  }
  const D8 d8;
  const auto add =
      hn::BitCast(d8, hn::Set(D32(), static_cast<int32_t>(up[0] | up[1] << 8 | up[2] << 16)));
  const auto sub =
      hn::BitCast(d8, hn::Set(D32(), static_cast<int32_t>(down[0] | down[1] << 8 | down[2] << 16)));
  const int lanes = static_cast<int>(hn::Lanes(D32()));
  const int vector_width = roi.width - roi.width % lanes;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += lanes)
      hn::StoreU(hn::SaturatedSub(hn::SaturatedAdd(hn::LoadU(d8, in + 4 * x), add), sub), d8,
                 out + 4 * x);
  }
  if (vector_width < roi.width)
    ref::add_offsets_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                            {roi.width - vector_width, roi.height}, offset);
}

#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
