// Resampling passes, every vector level from this one source (compiled once per target); the
// sums are the reference's integer sums. Horizontal: one block of eight samples per 16 bytes of
// a vector, its taps gathered from the block's 16-byte window by byte shuffles and summed in
// pairs by 16-bit multiply-add. Vertical: the taps as pairs of rows through 16-bit multiply-add,
// one to four taps with weights and rows held in registers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/image/plane_resize_hwy.cpp"
#include <algorithm>
#include <cstdint>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "platform/image/plane_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace zq::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;
namespace {

using D8 = hn::ScalableTag<uint8_t>;
using D16 = hn::Repartition<int16_t, D8>;
using D32 = hn::Repartition<int32_t, D8>;
// Blocks per vector: the byte shuffle stays within 16-byte parts, one block each. The planner
// lays the tables of blocks 2k and 2k + 1 side by side, so at most two.
constexpr int kBlocks = static_cast<int>(hn::MaxLanes(D8()) / kWindow);
static_assert(kBlocks == 1 || kBlocks == 2);

// Two 16-bit weights as the 32-bit lane of a multiply-add (a for the even, b for the odd word).
int32_t pair_of(int16_t a, int16_t b) {
  return static_cast<int32_t>(static_cast<uint16_t>(a) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
}

// sum + the pairwise products of a and b (16-bit lanes, each pair summed into a 32-bit lane).
HWY_INLINE hn::Vec<D32> multiply_add_pairs(hn::Vec<D16> a, hn::Vec<D16> b, hn::Vec<D32> sum) {
  hn::Vec<D32> unused = hn::Zero(D32());
  return hn::ReorderWidenMulAccumulate(D32(), a, b, sum, unused);
}

// Whether blocks b .. b + kBlocks - 1 all have windows inside the row.
HWY_INLINE bool windows_inside(const HorizontalPlan& plan, int b) {
  bool inside = true;
  for (int k = 0; k < kBlocks; ++k)
    inside = inside && plan.fits[b + k] == kFitsInside;
  return inside;
}

// The windows of blocks b .. b + kBlocks - 1 of one row, one per 16 bytes, straight from the row
// (all inside it).
HWY_INLINE hn::Vec<D8> windows_in_row(const uint8_t* row, const HorizontalPlan& plan, int b) {
  const D8 d8;
  if constexpr (kBlocks == 1) {
    return hn::LoadU(d8, row + plan.first[b * kBlock]);
  } else {
    const hn::Half<D8> half;
    return hn::Combine(d8, hn::LoadU(half, row + plan.first[(b + 1) * kBlock]),
                       hn::LoadU(half, row + plan.first[b * kBlock]));
  }
}

// The same windows from clamped reads, as the reference clamps each tap (a block whose taps do
// not fit gets any bytes: its results are replaced).
hn::Vec<D8> windows_at_edge(const uint8_t* row, const HorizontalPlan& plan, int b) {
  alignas(32) uint8_t windows[kBlocks * kWindow];
  for (int k = 0; k < kBlocks; ++k) {
    const int64_t base = plan.first[(b + k) * kBlock];
    for (int i = 0; i < kWindow; ++i)
      windows[k * kWindow + i] = row[std::clamp(base + i, int64_t{0}, int64_t{plan.last})];
  }
  return hn::Load(D8(), windows);
}

// Blocks b .. b + kBlocks - 1 (b even when kBlocks is 2) of kRows rows from their windows into
// outs[r] + 8 b. kGroups is the number of tap groups when known at compile time, else 0.
template <int kGroups, int kRows>
HWY_INLINE void horizontal_vector(const hn::Vec<D8>* windows, const HorizontalPlan& plan, int b,
                                  int16_t* const* outs) {
  const D8 d8;
  const D16 d16;
  const D32 d32;
  const int groups = kGroups > 0 ? kGroups : plan.groups;
  hn::Vec<D32> acc[kRows][4];
  for (int r = 0; r < kRows; ++r)
    for (int p = 0; p < 4; ++p)
      acc[r][p] = hn::Zero(d32);
  for (int g = 0; g < groups; ++g) {
    for (int p = 0; p < 4; ++p) {
      // The entries of blocks b and b + 1 are adjacent: one load gives both.
      const std::ptrdiff_t entry = pair_entry(b, groups, g, p);
      const auto shuffle = hn::LoadU(d8, plan.shuffle + entry * kWindow);
      const auto weights = hn::LoadU(d16, plan.pair_weights + entry * 2 * kTapGroup);
      for (int r = 0; r < kRows; ++r)
        acc[r][p] = multiply_add_pairs(
            hn::BitCast(d16, hn::TableLookupBytesOr0(windows[r], shuffle)), weights, acc[r][p]);
    }
  }
  const auto round = hn::Set(d32, 1 << (kHorizontalShift - 1));
  for (int r = 0; r < kRows; ++r) {
    const auto s03 =
        hn::ShiftRight<kHorizontalShift>(hn::Add(hn::Add(acc[r][0], acc[r][1]), round));
    const auto s47 =
        hn::ShiftRight<kHorizontalShift>(hn::Add(hn::Add(acc[r][2], acc[r][3]), round));
    // Per 16 bytes: one block's samples 0-3 then 4-7.
    hn::StoreU(hn::ReorderDemote2To(d16, s03, s47), d16, outs[r] + b * kBlock);
  }
}

// Blocks b .. b + kBlocks - 1 of kRows rows when some window is not inside the row: vectors
// from clamped reads for the blocks whose taps fit a window, the reference for the others.
template <int kGroups, int kRows>
HWY_NOINLINE void horizontal_edge(const uint8_t* const* rows, const HorizontalPlan& plan, int b,
                                  int16_t* const* outs) {
  bool any_fit = false;
  for (int k = b; k < b + kBlocks; ++k)
    any_fit = any_fit || plan.fits[k] != kNoFit;
  if (any_fit) {
    hn::Vec<D8> windows[kRows];
    for (int r = 0; r < kRows; ++r)
      windows[r] = windows_at_edge(rows[r], plan, b);
    horizontal_vector<kGroups, kRows>(windows, plan, b, outs);
  }
  for (int k = b; k < b + kBlocks; ++k)
    if (plan.fits[k] == kNoFit)
      for (int r = 0; r < kRows; ++r)
        ref::horizontal_samples(rows[r], plan, k * kBlock, (k + 1) * kBlock, outs[r]);
}

template <int kGroups, int kRows>
void horizontal_blocks(const uint8_t* const* rows, const HorizontalPlan& plan,
                       int16_t* const* outs) {
  const int blocks = plan.width / kBlock;
  int b = 0;
  for (; b + kBlocks <= blocks; b += kBlocks) {
    if (windows_inside(plan, b)) {
      hn::Vec<D8> windows[kRows];
      for (int r = 0; r < kRows; ++r)
        windows[r] = windows_in_row(rows[r], plan, b);
      horizontal_vector<kGroups, kRows>(windows, plan, b, outs);
    } else {
      horizontal_edge<kGroups, kRows>(rows, plan, b, outs);
    }
  }
  for (int r = 0; r < kRows; ++r)
    ref::horizontal_samples(rows[r], plan, b * kBlock, plan.width, outs[r]);
}

}  // namespace

void resize_horizontal(const uint8_t* const* rows, int count, const HorizontalPlan& plan,
                       int16_t* const* outs) {
  if (plan.groups == 1) {
    if (count == 2)
      horizontal_blocks<1, 2>(rows, plan, outs);
    else
      horizontal_blocks<1, 1>(rows, plan, outs);
  } else {
    for (int i = 0; i < count; ++i)
      horizontal_blocks<0, 1>(rows + i, plan, outs + i);
  }
}

namespace {

// kTaps vertical taps with the weights and row pointers held in registers (kTaps 1 to 4), or
// any number of taps (kTaps 0). An odd last tap is paired with the constant 32, whose weight
// 1 << 14 adds the rounding term 1 << 19.
template <int kTaps>
void vertical_rows(const int16_t* const* rows, const int16_t* weights, int taps, uint8_t* dst,
                   int width) {
  const D16 d16;
  const D32 d32;
  const hn::Rebind<uint8_t, D16> d8;
  if constexpr (kTaps > 0) taps = kTaps;
  const int pairs = (taps + 1) / 2;
  const bool odd = taps % 2 == 1;
  constexpr int kHeld = kTaps > 0 ? (kTaps + 1) / 2 : 1;
  hn::Vec<D16> held_weights[kHeld];
  const auto weight_pair = [&](int p) {
    return hn::BitCast(d16,
                       hn::Set(d32, 2 * p + 1 < taps ? pair_of(weights[2 * p], weights[2 * p + 1])
                                                     : pair_of(weights[2 * p], 1 << 14)));
  };
  if constexpr (kTaps > 0)
    for (int p = 0; p < kHeld; ++p)
      held_weights[p] = weight_pair(p);
  const auto round = hn::Set(d32, odd ? 0 : 1 << (kVerticalShift - 1));
  const auto half = hn::Set(d16, 1 << (kVerticalShift - 1 - 14));
  // Held in locals: the byte stores could alias the caller's array of row pointers.
  const int16_t* held_rows[2 * kHeld] = {};  // a pair per held weight; an odd tap's partner unused
  if constexpr (kTaps > 0)
    for (int t = 0; t < kTaps; ++t)
      held_rows[t] = rows[t];
  const auto row_at = [&](int t) { return kTaps > 0 ? held_rows[t] : rows[t]; };
  const int lanes = static_cast<int>(hn::Lanes(d16));
  int i = 0;
  for (; i + lanes <= width; i += lanes) {
    auto lo = round, hi = round;
    for (int p = 0; p < pairs; ++p) {
      const auto a = hn::LoadU(d16, row_at(2 * p) + i);
      const auto b = 2 * p + 1 < taps ? hn::LoadU(d16, row_at(2 * p + 1) + i) : half;
      hn::Vec<D16> w;
      if constexpr (kTaps > 0)
        w = held_weights[p];
      else
        w = weight_pair(p);
      lo = multiply_add_pairs(hn::InterleaveLower(d16, a, b), w, lo);
      hi = multiply_add_pairs(hn::InterleaveUpper(d16, a, b), w, hi);
    }
    // The interleaves and the demotion both work within 16-byte parts, so the samples come
    // back in order; saturating to 16 bits and then to 0..255 clamps as the reference does.
    const auto words = hn::ReorderDemote2To(d16, hn::ShiftRight<kVerticalShift>(lo),
                                            hn::ShiftRight<kVerticalShift>(hi));
    hn::StoreU(hn::DemoteTo(d8, words), d8, dst + i);
  }
  ref::vertical_samples(rows, weights, taps, dst, i, width);
}

}  // namespace

void resize_vertical(const int16_t* const* rows, const int16_t* weights, int taps, uint8_t* dst,
                     int width) {
  switch (taps) {
    case 1:
      return vertical_rows<1>(rows, weights, taps, dst, width);
    case 2:
      return vertical_rows<2>(rows, weights, taps, dst, width);
    case 3:
      return vertical_rows<3>(rows, weights, taps, dst, width);
    case 4:
      return vertical_rows<4>(rows, weights, taps, dst, width);
    default:
      return vertical_rows<0>(rows, weights, taps, dst, width);
  }
}

#endif
}  // namespace zq::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
