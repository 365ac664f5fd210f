// SSE4.1 medians: 3 x 3 and 5 x 5 on 16 bytes (four pixels) per step from column sorts shared
// by neighbouring pixels, and the vertical median. Exact selection networks, so the same bytes as
// ref::; the last pixels of a row go to the reference.
#include <smmintrin.h>

#include <algorithm>

#include "primitives/filter/filter_variants.h"

namespace qor::sse41 {
namespace {

// Pixels per chunk whose column sorts live on the stack.
constexpr int kChunk = 256;

// Unaligned 16-byte load: row pointers and offsets such as at - 4 or j + 4 * column can land on
// any byte, so no alignment is assumed.
QOR_SSE41 inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Unaligned 16-byte store, so out need not be aligned.
QOR_SSE41 inline void store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Compare-exchange in every byte lane: afterwards a holds the smaller and b the larger. t keeps
// the old a because a is overwritten before the maximum is taken.
QOR_SSE41 inline void sort2(__m128i& a, __m128i& b) {
  const __m128i t = a;
  a = _mm_min_epu8(t, b);
  b = _mm_max_epu8(t, b);
}
// Median of three per byte, as the larger of min(a, b) and min(max(a, b), c). For a = 5, b = 9, c
// = 7 that is max(5, min(9, 7)) = 7.
QOR_SSE41 inline __m128i median3(__m128i a, __m128i b, __m128i c) {
  return _mm_max_epu8(_mm_min_epu8(a, b), _mm_min_epu8(_mm_max_epu8(a, b), c));
}
// First the pairs (p0, p1) and (p3, p4) are sorted. The smaller of the two pair minima and the
// larger of the two pair maxima then lie on opposite sides of the median and are dropped, so the
// median of five is the median of the remaining p1, p2 and p3.
QOR_SSE41 inline __m128i median5(__m128i p0, __m128i p1, __m128i p2, __m128i p3, __m128i p4) {
  sort2(p0, p1);
  sort2(p3, p4);
  p3 = _mm_max_epu8(p0, p3);
  p1 = _mm_min_epu8(p1, p4);
  // The last three steps are median3 of p1, p2 and p3. For inputs 1, 9, 5, 3, 7 the survivors are
  // p1 = 7, p2 = 5, p3 = 3, and the result is 5.
  sort2(p1, p2);
  p2 = _mm_min_epu8(p2, p3);
  return _mm_max_epu8(p1, p2);
}

// Median of 25 from five columns each sorted ascending (vRC: rank R of column C). Generated:
// partial sorts of the rank rows, then a merging network over the thirteen values that can be
// the median, pruned to its middle output and checked on every 0/1 input with sorted columns.
QOR_SSE41 inline __m128i median25_sorted_columns(__m128i v00, __m128i v10, __m128i v20, __m128i v30,
                                                 __m128i v40, __m128i v01, __m128i v11, __m128i v21,
                                                 __m128i v31, __m128i v41, __m128i v02, __m128i v12,
                                                 __m128i v22, __m128i v32, __m128i v42, __m128i v03,
                                                 __m128i v13, __m128i v23, __m128i v33, __m128i v43,
                                                 __m128i v04, __m128i v14, __m128i v24, __m128i v34,
                                                 __m128i v44) {
  {
    // Rank row 0, the column minima, runs the five-value sort pruned so that only its two largest
    // values survive, in v04 and v03. From here on, a name's second digit is the position within
    // its sorted rank row, not the image column.
    const __m128i t = v00;
    v00 = _mm_min_epu8(t, v01);
    v01 = _mm_max_epu8(t, v01);
  }
  {
    const __m128i t = v03;
    v03 = _mm_min_epu8(t, v04);
    v04 = _mm_max_epu8(t, v04);
  }
  {
    const __m128i t = v02;
    v02 = _mm_min_epu8(t, v04);
    v04 = _mm_max_epu8(t, v04);
  }
  // A lone max is a compare-exchange whose low output is never read again; a lone min is one whose
  // high output is never read again.
  v03 = _mm_max_epu8(v02, v03);
  v03 = _mm_max_epu8(v00, v03);
  {
    const __m128i t = v01;
    v01 = _mm_min_epu8(t, v04);
    v04 = _mm_max_epu8(t, v04);
  }
  v03 = _mm_max_epu8(v01, v03);
  {
    // The later rows keep different slices. Row 1 keeps its three largest (v12 to v14), row 2 its
    // middle three (v21 to v23), row 3 its three smallest (v30 to v32) and row 4 its two smallest
    // (v40, v41). With row 0's two, that makes thirteen.
    const __m128i t = v10;
    v10 = _mm_min_epu8(t, v11);
    v11 = _mm_max_epu8(t, v11);
  }
  {
    const __m128i t = v13;
    v13 = _mm_min_epu8(t, v14);
    v14 = _mm_max_epu8(t, v14);
  }
  {
    const __m128i t = v12;
    v12 = _mm_min_epu8(t, v14);
    v14 = _mm_max_epu8(t, v14);
  }
  {
    const __m128i t = v12;
    v12 = _mm_min_epu8(t, v13);
    v13 = _mm_max_epu8(t, v13);
  }
  {
    const __m128i t = v10;
    v10 = _mm_min_epu8(t, v13);
    v13 = _mm_max_epu8(t, v13);
  }
  v12 = _mm_max_epu8(v10, v12);
  {
    const __m128i t = v11;
    v11 = _mm_min_epu8(t, v14);
    v14 = _mm_max_epu8(t, v14);
  }
  {
    const __m128i t = v11;
    v11 = _mm_min_epu8(t, v13);
    v13 = _mm_max_epu8(t, v13);
  }
  v12 = _mm_max_epu8(v11, v12);
  {
    const __m128i t = v20;
    v20 = _mm_min_epu8(t, v21);
    v21 = _mm_max_epu8(t, v21);
  }
  {
    const __m128i t = v23;
    v23 = _mm_min_epu8(t, v24);
    v24 = _mm_max_epu8(t, v24);
  }
  {
    const __m128i t = v22;
    v22 = _mm_min_epu8(t, v24);
    v24 = _mm_max_epu8(t, v24);
  }
  {
    const __m128i t = v22;
    v22 = _mm_min_epu8(t, v23);
    v23 = _mm_max_epu8(t, v23);
  }
  {
    const __m128i t = v20;
    v20 = _mm_min_epu8(t, v23);
    v23 = _mm_max_epu8(t, v23);
  }
  v22 = _mm_max_epu8(v20, v22);
  v21 = _mm_min_epu8(v21, v24);
  {
    const __m128i t = v21;
    v21 = _mm_min_epu8(t, v23);
    v23 = _mm_max_epu8(t, v23);
  }
  {
    const __m128i t = v21;
    v21 = _mm_min_epu8(t, v22);
    v22 = _mm_max_epu8(t, v22);
  }
  {
    const __m128i t = v30;
    v30 = _mm_min_epu8(t, v31);
    v31 = _mm_max_epu8(t, v31);
  }
  {
    const __m128i t = v33;
    v33 = _mm_min_epu8(t, v34);
    v34 = _mm_max_epu8(t, v34);
  }
  {
    const __m128i t = v32;
    v32 = _mm_min_epu8(t, v34);
    v34 = _mm_max_epu8(t, v34);
  }
  {
    const __m128i t = v32;
    v32 = _mm_min_epu8(t, v33);
    v33 = _mm_max_epu8(t, v33);
  }
  {
    const __m128i t = v30;
    v30 = _mm_min_epu8(t, v33);
    v33 = _mm_max_epu8(t, v33);
  }
  {
    const __m128i t = v30;
    v30 = _mm_min_epu8(t, v32);
    v32 = _mm_max_epu8(t, v32);
  }
  v31 = _mm_min_epu8(v31, v34);
  v31 = _mm_min_epu8(v31, v33);
  {
    const __m128i t = v31;
    v31 = _mm_min_epu8(t, v32);
    v32 = _mm_max_epu8(t, v32);
  }
  {
    const __m128i t = v40;
    v40 = _mm_min_epu8(t, v41);
    v41 = _mm_max_epu8(t, v41);
  }
  {
    const __m128i t = v43;
    v43 = _mm_min_epu8(t, v44);
    v44 = _mm_max_epu8(t, v44);
  }
  {
    const __m128i t = v42;
    v42 = _mm_min_epu8(t, v44);
    v44 = _mm_max_epu8(t, v44);
  }
  {
    const __m128i t = v42;
    v42 = _mm_min_epu8(t, v43);
    v43 = _mm_max_epu8(t, v43);
  }
  {
    const __m128i t = v40;
    v40 = _mm_min_epu8(t, v43);
    v43 = _mm_max_epu8(t, v43);
  }
  {
    const __m128i t = v40;
    v40 = _mm_min_epu8(t, v42);
    v42 = _mm_max_epu8(t, v42);
  }
  v41 = _mm_min_epu8(v41, v44);
  v41 = _mm_min_epu8(v41, v43);
  v41 = _mm_min_epu8(v41, v42);
  {
    // The merging stage starts here, with exchanges across rank rows among the thirteen survivors.
    const __m128i t = v14;
    v14 = _mm_min_epu8(t, v21);
    v21 = _mm_max_epu8(t, v21);
  }
  {
    const __m128i t = v32;
    v32 = _mm_min_epu8(t, v40);
    v40 = _mm_max_epu8(t, v40);
  }
  {
    const __m128i t = v12;
    v12 = _mm_min_epu8(t, v14);
    v14 = _mm_max_epu8(t, v14);
  }
  {
    const __m128i t = v22;
    v22 = _mm_min_epu8(t, v30);
    v30 = _mm_max_epu8(t, v30);
  }
  {
    const __m128i t = v23;
    v23 = _mm_min_epu8(t, v31);
    v31 = _mm_max_epu8(t, v31);
  }
  {
    const __m128i t = v13;
    v13 = _mm_min_epu8(t, v14);
    v14 = _mm_max_epu8(t, v14);
  }
  {
    const __m128i t = v23;
    v23 = _mm_min_epu8(t, v30);
    v30 = _mm_max_epu8(t, v30);
  }
  {
    const __m128i t = v40;
    v40 = _mm_min_epu8(t, v41);
    v41 = _mm_max_epu8(t, v41);
  }
  v12 = _mm_max_epu8(v03, v12);
  {
    const __m128i t = v04;
    v04 = _mm_min_epu8(t, v13);
    v13 = _mm_max_epu8(t, v13);
  }
  {
    const __m128i t = v30;
    v30 = _mm_min_epu8(t, v32);
    v32 = _mm_max_epu8(t, v32);
  }
  {
    const __m128i t = v31;
    v31 = _mm_min_epu8(t, v40);
    v40 = _mm_max_epu8(t, v40);
  }
  {
    const __m128i t = v04;
    v04 = _mm_min_epu8(t, v12);
    v12 = _mm_max_epu8(t, v12);
  }
  {
    const __m128i t = v13;
    v13 = _mm_min_epu8(t, v14);
    v14 = _mm_max_epu8(t, v14);
  }
  {
    const __m128i t = v23;
    v23 = _mm_min_epu8(t, v30);
    v30 = _mm_max_epu8(t, v30);
  }
  {
    const __m128i t = v31;
    v31 = _mm_min_epu8(t, v32);
    v32 = _mm_max_epu8(t, v32);
  }
  {
    const __m128i t = v40;
    v40 = _mm_min_epu8(t, v41);
    v41 = _mm_max_epu8(t, v41);
  }
  // The closing chain of single minima and maxima is the pruned tail: each step keeps only the
  // output that leads on to v22, the one value returned.
  v31 = _mm_max_epu8(v04, v31);
  v12 = _mm_min_epu8(v12, v32);
  v13 = _mm_min_epu8(v13, v40);
  v14 = _mm_min_epu8(v14, v41);
  v22 = _mm_max_epu8(v12, v22);
  v23 = _mm_max_epu8(v13, v23);
  v14 = _mm_min_epu8(v14, v30);
  v21 = _mm_min_epu8(v21, v31);
  v22 = _mm_max_epu8(v14, v22);
  v21 = _mm_min_epu8(v21, v23);
  v22 = _mm_max_epu8(v21, v22);
  return v22;
}

}  // namespace

// Worked example: take columns (1, 2, 3), (4, 5, 6) and (7, 8, 9). The maximum of the minima is 7,
// the median of the medians is 5 and the minimum of the maxima is 3. median3 of those gives 5, the
// median of all nine.
QOR_SSE41 void median3x3_8u_c4(const uint8_t* const* rows, uint8_t* out, int width) {
  // Column minimum, median and maximum at the three neighbouring positions, then the maximum of
  // the minima, the median of the medians and the minimum of the maxima, and their median.
  const uint8_t* above = rows[0];
  const uint8_t* centre = rows[1];
  const uint8_t* below = rows[2];
  // Whole groups of four pixels (16 bytes) are done here; the one to three pixels left over go to
  // the reference.
  const int vector_width = width & ~3;
  for (int i = 0; i < 4 * vector_width; i += 16) {
    __m128i low[3], middle[3], high[3];
    for (int k = 0; k < 3; ++k) {
      // Loads shifted by -4, 0 and +4 bytes put the left, centre and right neighbour of each
      // channel byte in the same lane. Each row therefore needs one readable pixel before its
      // start and after its last vector pixel.
      const int at = i + 4 * (k - 1);
      const __m128i a = load(above + at), b = load(centre + at), c = load(below + at);
      low[k] = _mm_min_epu8(_mm_min_epu8(a, b), c);
      high[k] = _mm_max_epu8(_mm_max_epu8(a, b), c);
      middle[k] = median3(a, b, c);
    }
    store(out + i, median3(_mm_max_epu8(_mm_max_epu8(low[0], low[1]), low[2]),
                           median3(middle[0], middle[1], middle[2]),
                           _mm_min_epu8(_mm_min_epu8(high[0], high[1]), high[2])));
  }
  if (vector_width < width) {
    // The tail pointers start at the first unhandled pixel, so the reference works on a row of
    // width - vector_width pixels with the same neighbours.
    const int i = 4 * vector_width;
    const uint8_t* tail[3] = {above + i, centre + i, below + i};
    ref::median3x3_8u_c4(tail, out + i, width - vector_width);
  }
}

QOR_SSE41 void median5x5_8u_c4(const uint8_t* const* rows, uint8_t* out, int width) {
  // Five sorted rank rows for one chunk. A chunk is up to kChunk pixels plus two columns on each
  // side, so each rank needs 4 * (kChunk + 4) bytes.
  uint8_t sorted[5][4 * (kChunk + 4)];
  const int vector_width = width & ~3;
  for (int x0 = 0; x0 < vector_width; x0 += kChunk) {
    // vector_pixels stays a multiple of four, because kChunk and vector_width both are.
    const int vector_pixels = std::min(kChunk, vector_width - x0);
    // Each column of five sorted once, shared by the five windows that contain it.
    const int first = 4 * (x0 - 2);
    // Worked example for width 10: vector_width is 8 and there is one chunk, with first = -8 and
    // count = 48. That gives three column sorts and two output stores, and two pixels go to the
    // reference.
    const int count = 4 * (vector_pixels + 4);
    // count is a multiple of 16 (at least 32): whole groups of 16 bytes.
    for (int at = 0; at < count; at += 16) {
      __m128i p[5];
      for (int k = 0; k < 5; ++k)
        p[k] = load(rows[k] + first + at);
      // Nine compare-exchanges sort each lane's five rows ascending, leaving p[0] smallest and
      // p[4] largest.
      sort2(p[0], p[1]);
      sort2(p[3], p[4]);
      sort2(p[2], p[4]);
      sort2(p[2], p[3]);
      sort2(p[0], p[3]);
      sort2(p[0], p[2]);
      sort2(p[1], p[4]);
      sort2(p[1], p[3]);
      sort2(p[1], p[2]);
      for (int k = 0; k < 5; ++k)
        store(sorted[k] + at, p[k]);
    }
    // The window for output byte j reads sorted columns at byte offsets j to j + 16. Offset 0 of
    // sorted is the pixel two to the left of x0, which centres the window on the output pixel.
    for (int j = 0; j < 4 * vector_pixels; j += 16) {
#define QOR_V(rank, column) load(sorted[rank] + j + 4 * (column))
      store(out + 4 * x0 + j, median25_sorted_columns(
                                  QOR_V(0, 0), QOR_V(1, 0), QOR_V(2, 0), QOR_V(3, 0), QOR_V(4, 0),
                                  QOR_V(0, 1), QOR_V(1, 1), QOR_V(2, 1), QOR_V(3, 1), QOR_V(4, 1),
                                  QOR_V(0, 2), QOR_V(1, 2), QOR_V(2, 2), QOR_V(3, 2), QOR_V(4, 2),
                                  QOR_V(0, 3), QOR_V(1, 3), QOR_V(2, 3), QOR_V(3, 3), QOR_V(4, 3),
                                  QOR_V(0, 4), QOR_V(1, 4), QOR_V(2, 4), QOR_V(3, 4), QOR_V(4, 4)));
#undef QOR_V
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
QOR_SSE41 void median_vert_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                 IppiSize roi, int radius) {
  // Bytes are handled 16 at a time; the rest of each row, under 16 bytes, is done one byte at a
  // time below.
  const int vector_bytes = (4 * roi.width) & ~15;
  for (int y = 0; y < roi.height; ++y) {
    // The row offset is computed in ptrdiff_t rather than int.
    const uint8_t* centre = src + static_cast<std::ptrdiff_t>(y) * src_step;
    uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dst_step;
    for (int i = 0; i < vector_bytes; i += 16) {
      const uint8_t* p = centre + i;
      // Radius 1 takes the median of rows y - 1 to y + 1. Any other radius takes the five rows y -
      // 2 to y + 2, so src must be readable that far above and below.
      const __m128i value = radius == 1
                                ? median3(load(p - src_step), load(p), load(p + src_step))
                                : median5(load(p - 2 * src_step), load(p - src_step), load(p),
                                          load(p + src_step), load(p + 2 * src_step));
      store(out + i, value);
    }
    if (vector_bytes < 4 * roi.width) {
      // The reference finishes the row; its rows above are the ones just written.
      uint8_t values[5];
      // Each leftover byte gathers its 2 * radius + 1 vertical neighbours, top row first, and
      // passes them with their count to small_median.
      for (int i = vector_bytes; i < 4 * roi.width; ++i) {
        for (int k = 0; k <= 2 * radius; ++k)
          values[k] = centre[static_cast<std::ptrdiff_t>(k - radius) * src_step + i];
        out[i] = small_median(values, 2 * radius + 1);
      }
    }
  }
}

}  // namespace qor::sse41
