// Copy and fill, every vector level from this one source (compiled once per target): whole
// vectors, the destination aligned first, streaming stores and a fence above 1 MiB; one block
// when both steps equal the row. Same bytes as ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/border/copy_hwy.cpp"
#include <cstring>

#include "hwy/cache_control.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/border/border_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;
namespace {

// Copies n bytes; `stream` uses non-temporal stores for the aligned body.
void copy_bytes(const uint8_t* src, uint8_t* dst, std::size_t n, bool stream) {
  const hn::ScalableTag<uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  if (n < 4 * lanes) {
    std::memcpy(dst, src, n);
    return;
  }
  const std::size_t head = (lanes - reinterpret_cast<uintptr_t>(dst) % lanes) % lanes;
  std::memcpy(dst, src, head);
  std::size_t i = head;
  for (; i + 4 * lanes <= n; i += 4 * lanes) {
    const auto a = hn::LoadU(d, src + i), b = hn::LoadU(d, src + i + lanes),
               c = hn::LoadU(d, src + i + 2 * lanes), e = hn::LoadU(d, src + i + 3 * lanes);
    if (stream) {
      hn::Stream(a, d, dst + i);
      hn::Stream(b, d, dst + i + lanes);
      hn::Stream(c, d, dst + i + 2 * lanes);
      hn::Stream(e, d, dst + i + 3 * lanes);
    } else {
      hn::Store(a, d, dst + i);
      hn::Store(b, d, dst + i + lanes);
      hn::Store(c, d, dst + i + 2 * lanes);
      hn::Store(e, d, dst + i + 3 * lanes);
    }
  }
  for (; i + lanes <= n; i += lanes)
    hn::Store(hn::LoadU(d, src + i), d, dst + i);
  std::memcpy(dst + i, src + i, n - i);
}

}  // namespace

void copy_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize size) {
  const std::size_t row_bytes = static_cast<std::size_t>(size.width) * 4;
  const std::int64_t total = static_cast<std::int64_t>(row_bytes) * size.height;
  const bool stream = total > kStreamingCopyBytes;
  if (static_cast<std::size_t>(src_step) == row_bytes && src_step == dst_step) {
    copy_bytes(src, dst, static_cast<std::size_t>(total), stream);
  } else {
    for (int y = 0; y < size.height; ++y)
      copy_bytes(src + static_cast<std::ptrdiff_t>(y) * src_step,
                 dst + static_cast<std::ptrdiff_t>(y) * dst_step, row_bytes, stream);
  }
  if (stream) hwy::FlushStream();
}

void fill_8u_c4(uint8_t* dst, int count, uint32_t value) {
  const hn::ScalableTag<uint32_t> d;
  const hn::Repartition<uint8_t, decltype(d)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto v = hn::BitCast(d8, hn::Set(d, value));
  int i = 0;
  for (; i + lanes <= count; i += lanes)
    hn::StoreU(v, d8, dst + 4 * i);
  for (; i < count; ++i)
    std::memcpy(dst + 4 * i, &value, 4);
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
