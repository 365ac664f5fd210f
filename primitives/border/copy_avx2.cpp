// AVX2 copy and fill: 32-byte loads, destination aligned first, streaming stores and a fence
// above 1 MiB; one block when both steps equal the row. Same bytes as ref::.
#include <immintrin.h>

#include <cstring>

#include "primitives/border/border_variants.h"

namespace qor::avx2 {
namespace {

// Copies under 128 bytes go to memcpy. From 128 bytes on, the head takes at most 31 bytes, which
// leaves at least 97 for the vector loops.
QOR_AVX2 void copy_bytes(const uint8_t* src, uint8_t* dst, std::size_t n, bool stream) {
  if (n < 128) {
    std::memcpy(dst, src, n);
    return;
  }
  // This is the number of bytes until dst reaches a 32-byte boundary. An address ending in 0x05
  // gives 27; an aligned one gives 32, which the final & 31 turns into 0. From here on dst + i is
  // aligned, as the aligned and streaming stores require.
  const std::size_t head = (32 - (reinterpret_cast<uintptr_t>(dst) & 31)) & 31;
  std::memcpy(dst, src, head);
  std::size_t i = head;
  // Only the 128-byte body uses non-temporal stores; the fence in copy_8u_c4 orders them
  // afterwards.
  if (stream) {
    for (; i + 128 <= n; i += 128) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 64));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 96));
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i), a);
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i + 64), c);
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i + 96), d);
    }
  } else {
    for (; i + 128 <= n; i += 128) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 64));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 96));
      _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), a);
      _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
      _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 64), c);
      _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 96), d);
    }
  }
  // Fewer than 128 bytes remain. Whole 32-byte vectors stay aligned because i has moved in
  // multiples of 32 since the head; memcpy then takes the last 0 to 31 bytes.
  for (; i + 32 <= n; i += 32)
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
  std::memcpy(dst + i, src + i, n - i);
}

}  // namespace

QOR_AVX2 void copy_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                         IppiSize size) {
  const std::size_t row_bytes = static_cast<std::size_t>(size.width) * 4;
  // The region's total, in 64 bits, decides streaming for every row, so many short rows can still
  // stream. For example, 512 rows of 2048 bytes is exactly 1048576 and stays cached, while 513
  // rows stream.
  const std::int64_t total = static_cast<std::int64_t>(row_bytes) * size.height;
  const bool stream = total > kStreamingCopyBytes;
  // When the rows lie back to back in both images, the region is one contiguous block and is
  // copied in a single call.
  if (static_cast<std::size_t>(src_step) == row_bytes && src_step == dst_step) {
    copy_bytes(src, dst, static_cast<std::size_t>(total), stream);
  } else {
    for (int y = 0; y < size.height; ++y)
      copy_bytes(src + static_cast<std::ptrdiff_t>(y) * src_step,
                 dst + static_cast<std::ptrdiff_t>(y) * dst_step, row_bytes, stream);
  }
  // The fence orders the non-temporal stores before any later store. zeroupper clears the upper
  // register halves before SSE code runs again.
  if (stream) _mm_sfence();
  _mm256_zeroupper();
}

QOR_AVX2 void fill_8u_c4(uint8_t* dst, int count, uint32_t value) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  int i = 0;
  // The broadcast holds the pixel eight times, so each unaligned store writes eight pixels and
  // memcpy writes the rest. For example, count 13 gives one store and five memcpy calls.
  for (; i + 8 <= count; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), v);
  for (; i < count; ++i)
    std::memcpy(dst + 4 * i, &value, 4);
  _mm256_zeroupper();
}

}  // namespace qor::avx2
