// SSE2 copy and fill: 16-byte loads, destination aligned first, streaming stores and a fence
// above 1 MiB; one block when both steps equal the row. Same bytes as ref::.
#if defined(__x86_64__) || defined(__i386__)  // SSE2: x86 only
#include <emmintrin.h>

#include <cstring>

#include "primitives/border/border_variants.h"

namespace qor::sse2 {
namespace {

// Copies n bytes; `stream` uses non-temporal stores for the aligned body.
void copy_bytes(const uint8_t* src, uint8_t* dst, std::size_t n, bool stream) {
  // Copies under 64 bytes use memcpy. From 64 bytes on, the head takes at most 15 bytes, which
  // leaves at least 49 for the vector loops.
  if (n < 64) {
    std::memcpy(dst, src, n);
    return;
  }
  // This is the number of bytes until dst reaches a 16-byte boundary. An address ending in 0x09
  // gives 7; an aligned one gives 0. The aligned and streaming stores below rely on dst + i now
  // being aligned.
  const std::size_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
  std::memcpy(dst, src, head);
  std::size_t i = head;
  // The loads stay unaligned because src keeps its own offset. Only the 64-byte body streams past
  // the cache.
  if (stream) {
    for (; i + 64 <= n; i += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
    }
  } else {
    for (; i + 64 <= n; i += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
      _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), a);
      _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
      _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
      _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
    }
  }
  // Fewer than 64 bytes remain. 16-byte vectors are still aligned because i has advanced in
  // multiples of 16, and memcpy takes the final 0 to 15 bytes.
  for (; i + 16 <= n; i += 16)
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + i),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  std::memcpy(dst + i, src + i, n - i);
}

}  // namespace

void copy_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize size) {
  const std::size_t row_bytes = static_cast<std::size_t>(size.width) * 4;
  // Streaming is chosen once, from the whole region's byte count in 64 bits. For example, 256 rows
  // of 4096 bytes total exactly 1048576 and are not streamed.
  const std::int64_t total = static_cast<std::int64_t>(row_bytes) * size.height;
  const bool stream = total > kStreamingCopyBytes;
  // Rows packed with no padding in both images are copied as one block. A step of any other value
  // falls back to a copy per row.
  if (static_cast<std::size_t>(src_step) == row_bytes && src_step == dst_step) {
    copy_bytes(src, dst, static_cast<std::size_t>(total), stream);
  } else {
    for (int y = 0; y < size.height; ++y)
      copy_bytes(src + static_cast<std::ptrdiff_t>(y) * src_step,
                 dst + static_cast<std::ptrdiff_t>(y) * dst_step, row_bytes, stream);
  }
  // The fence is issued only after streaming stores, so they are ordered before the caller's later
  // writes.
  if (stream) _mm_sfence();
}

void fill_8u_c4(uint8_t* dst, int count, uint32_t value) {
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  int i = 0;
  // Each 16-byte store writes four copies of the broadcast pixel. For example, count 6 gives one
  // store, then two memcpy calls.
  for (; i + 4 <= count; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
  for (; i < count; ++i)
    std::memcpy(dst + 4 * i, &value, 4);
}

}  // namespace qor::sse2
#endif
