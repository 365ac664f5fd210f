// Square 3 x 3 and 5 x 5 medians and the vertical median, every vector level from this one
// source (compiled once per target). Exact selection networks of byte minima and maxima, so the
// same bytes as ref::, which also finishes each row's last pixels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/filter/filter_median_hwy.cpp"
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/filter/filter_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;
namespace {

// A compare-exchange of values[low] and values[high]: afterwards values[low] <= values[high].
// A pruned network keeps only the output a later step reads.
enum Keep { kBoth, kLow, kHigh };
struct CompareExchange {
  int low, high;
  Keep keep;
};

// Sorts five values ascending.
constexpr CompareExchange kSortFive[] = {
    {0, 1, kBoth}, {3, 4, kBoth}, {2, 4, kBoth}, {2, 3, kBoth}, {0, 3, kBoth},
    {0, 2, kBoth}, {1, 4, kBoth}, {1, 3, kBoth}, {1, 2, kBoth},
};
// Leaves the median of five in value 2.
constexpr CompareExchange kMedianOfFive[] = {
    {0, 1, kBoth}, {3, 4, kBoth}, {0, 3, kHigh}, {1, 4, kLow},
    {1, 2, kBoth}, {2, 3, kLow},  {1, 2, kHigh},
};
// The median of 25 from five columns each sorted ascending, value RC (decimal digits) being rank
// R of column C; leaves the median in value 22. Partial sorts of the rank rows, then a merging
// network over the thirteen values that can be the median, pruned to its middle output and
// checked on every 0/1 input with sorted columns.
// clang-format off
constexpr CompareExchange kMedianOf25[] = {
    {0, 1, kBoth},
    {3, 4, kBoth},
    {2, 4, kBoth},
    {2, 3, kHigh},
    {0, 3, kHigh},
    {1, 4, kBoth},
    {1, 3, kHigh},
    {10, 11, kBoth},
    {13, 14, kBoth},
    {12, 14, kBoth},
    {12, 13, kBoth},
    {10, 13, kBoth},
    {10, 12, kHigh},
    {11, 14, kBoth},
    {11, 13, kBoth},
    {11, 12, kHigh},
    {20, 21, kBoth},
    {23, 24, kBoth},
    {22, 24, kBoth},
    {22, 23, kBoth},
    {20, 23, kBoth},
    {20, 22, kHigh},
    {21, 24, kLow},
    {21, 23, kBoth},
    {21, 22, kBoth},
    {30, 31, kBoth},
    {33, 34, kBoth},
    {32, 34, kBoth},
    {32, 33, kBoth},
    {30, 33, kBoth},
    {30, 32, kBoth},
    {31, 34, kLow},
    {31, 33, kLow},
    {31, 32, kBoth},
    {40, 41, kBoth},
    {43, 44, kBoth},
    {42, 44, kBoth},
    {42, 43, kBoth},
    {40, 43, kBoth},
    {40, 42, kBoth},
    {41, 44, kLow},
    {41, 43, kLow},
    {41, 42, kLow},
    {14, 21, kBoth},
    {32, 40, kBoth},
    {12, 14, kBoth},
    {22, 30, kBoth},
    {23, 31, kBoth},
    {13, 14, kBoth},
    {23, 30, kBoth},
    {40, 41, kBoth},
    {3, 12, kHigh},
    {4, 13, kBoth},
    {30, 32, kBoth},
    {31, 40, kBoth},
    {4, 12, kBoth},
    {13, 14, kBoth},
    {23, 30, kBoth},
    {31, 32, kBoth},
    {40, 41, kBoth},
    {4, 31, kHigh},
    {12, 32, kLow},
    {13, 40, kLow},
    {14, 41, kLow},
    {12, 22, kHigh},
    {13, 23, kHigh},
    {14, 30, kLow},
    {21, 31, kLow},
    {14, 22, kHigh},
    {21, 23, kLow},
    {21, 22, kHigh},
};
// clang-format on

template <const auto& kNetwork, std::size_t kStep, class V>
HWY_INLINE void compare_exchange(V* values) {
  constexpr CompareExchange step = kNetwork[kStep];
  const V low = hn::Min(values[step.low], values[step.high]);
  if constexpr (step.keep != kLow) values[step.high] = hn::Max(values[step.low], values[step.high]);
  if constexpr (step.keep != kHigh) values[step.low] = low;
}

// Runs the network's steps in order, every index a constant, so the values stay in registers.
template <const auto& kNetwork, class V, std::size_t... kSteps>
HWY_INLINE void run_network(V* values, std::index_sequence<kSteps...>) {
  (compare_exchange<kNetwork, kSteps>(values), ...);
}
template <const auto& kNetwork, class V>
HWY_INLINE void run_network(V* values) {
  run_network<kNetwork>(values, std::make_index_sequence<std::size(kNetwork)>());
}

template <class V>
HWY_INLINE V median3(V a, V b, V c) {
  return hn::Max(hn::Min(a, b), hn::Min(hn::Max(a, b), c));
}

// Pixels per chunk whose column sorts live on the stack.
constexpr int kChunk = 256;

}  // namespace

void median3x3_8u_c4(const uint8_t* const* rows, uint8_t* out, int width) {
  // Column minimum, median and maximum at the three neighbouring positions, then the maximum of
  // the minima, the median of the medians and the minimum of the maxima, and their median.
  const hn::ScalableTag<uint8_t> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int vector_width = width - width % (lanes / 4);
  for (int i = 0; i < 4 * vector_width; i += lanes) {
    using V = hn::Vec<decltype(d)>;
    V low[3], middle[3], high[3];
    for (int k = 0; k < 3; ++k) {
      const int at = i + 4 * (k - 1);
      const V a = hn::LoadU(d, rows[0] + at), b = hn::LoadU(d, rows[1] + at),
              c = hn::LoadU(d, rows[2] + at);
      low[k] = hn::Min(hn::Min(a, b), c);
      high[k] = hn::Max(hn::Max(a, b), c);
      middle[k] = median3(a, b, c);
    }
    hn::StoreU(
        median3(hn::Max(hn::Max(low[0], low[1]), low[2]), median3(middle[0], middle[1], middle[2]),
                hn::Min(hn::Min(high[0], high[1]), high[2])),
        d, out + i);
  }
  if (vector_width < width) {
    const int i = 4 * vector_width;
    const uint8_t* tail[3] = {rows[0] + i, rows[1] + i, rows[2] + i};
    ref::median3x3_8u_c4(tail, out + i, width - vector_width);
  }
}

void median5x5_8u_c4(const uint8_t* const* rows, uint8_t* out, int width) {
  const hn::ScalableTag<uint8_t> d;
  using V = hn::Vec<decltype(d)>;
  const int lanes = static_cast<int>(hn::Lanes(d));
  HWY_ALIGN uint8_t sorted[5][4 * (kChunk + 4)];
  const int vector_width = width - width % (lanes / 4);
  for (int x0 = 0; x0 < vector_width; x0 += kChunk) {
    const int vector_pixels = std::min(kChunk, vector_width - x0);
    // Each column of five sorted once, shared by the five windows that contain it.
    const int first = 4 * (x0 - 2);
    const int count = 4 * (vector_pixels + 4);
    // count >= lanes + 16: the last group of lanes ends at count, overlapping the one before.
    for (int i = 0; i < count; i += lanes) {
      const int at = std::min(i, count - lanes);
      V column[5];
      for (int k = 0; k < 5; ++k)
        column[k] = hn::LoadU(d, rows[k] + first + at);
      run_network<kSortFive>(column);
      for (int k = 0; k < 5; ++k)
        hn::StoreU(column[k], d, sorted[k] + at);
    }
    for (int j = 0; j < 4 * vector_pixels; j += lanes) {
      V values[45];
      for (int rank = 0; rank < 5; ++rank)
        for (int c = 0; c < 5; ++c)
          values[10 * rank + c] = hn::LoadU(d, sorted[rank] + j + 4 * c);
      run_network<kMedianOf25>(values);
      hn::StoreU(values[22], d, out + 4 * x0 + j);
    }
  }
  if (vector_width < width) {
    const int i = 4 * vector_width;
    const uint8_t* tail[5] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i, rows[4] + i};
    ref::median5x5_8u_c4(tail, out + i, width - vector_width);
  }
}

// Row by row: a value's window lies in its own column, so the values of one row are independent
// and only the rows above (already written, in place) feed the next row.
void median_vert_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                       int radius) {
  const hn::ScalableTag<uint8_t> d;
  using V = hn::Vec<decltype(d)>;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int row_bytes = 4 * roi.width, vector_bytes = row_bytes - row_bytes % lanes;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* centre = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int i = 0; i < vector_bytes; i += lanes) {
      const uint8_t* p = centre + i;
      if (radius == 1) {
        hn::StoreU(median3(hn::LoadU(d, p - src_step), hn::LoadU(d, p), hn::LoadU(d, p + src_step)),
                   d, out + i);
      } else {
        V values[5];
        for (int k = 0; k < 5; ++k)
          values[k] = hn::LoadU(d, p + std::ptrdiff_t{k - 2} * src_step);
        run_network<kMedianOfFive>(values);
        hn::StoreU(values[2], d, out + i);
      }
    }
    // The reference finishes the row; its rows above are the ones just written.
    if (vector_bytes < row_bytes)
      ref::median_vert_8u_c4(centre + vector_bytes, src_step, out + vector_bytes, dst_step,
                             {(row_bytes - vector_bytes) / 4, 1}, radius);
  }
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
