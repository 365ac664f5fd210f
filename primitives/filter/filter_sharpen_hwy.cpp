// 3 x 3 sharpen row, every vector level from this one source (compiled once per target): the
// same bytes as ref::, which also finishes each row's last bytes. 17 c and the window sum fit
// signed 16 bits, so each channel byte is one 16-bit lane.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/filter/filter_sharpen_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/filter/filter_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;

void sharpen_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                       uint8_t* out, int width) {
  const hn::ScalableTag<int16_t> d16;           // one lane per channel byte, widened
  const hn::Rebind<uint8_t, decltype(d16)> d8;  // the same lanes as bytes in memory
  const int lanes = static_cast<int>(hn::Lanes(d16));
  const int row_bytes = 4 * width, vector_bytes = row_bytes - row_bytes % lanes;
  const auto load = [&](const uint8_t* p) { return hn::PromoteTo(d16, hn::LoadU(d8, p)); };
  const auto seventeen = hn::Set(d16, 17), eight = hn::Set(d16, 8), three = hn::Set(d16, 3);
  for (int i = 0; i < vector_bytes; i += lanes) {
    auto window = hn::Zero(d16);
    for (const uint8_t* row : {above, centre, below})
      window =
          hn::Add(window, hn::Add(hn::Add(load(row + i - 4), load(row + i)), load(row + i + 4)));
    const auto delta = hn::Sub(hn::Mul(load(centre + i), seventeen), window);
    // (delta + ((delta & 8) >> 3) + 3) >> 3: delta / 8 to nearest, ties to even.
    const auto odd = hn::ShiftRight<3>(hn::And(delta, eight));
    const auto rounded = hn::ShiftRight<3>(hn::Add(hn::Add(delta, odd), three));
    hn::StoreU(hn::DemoteTo(d8, rounded), d8, out + i);  // saturates: below 0 gives 0, as ref::
  }
  if (vector_bytes < row_bytes)
    ref::sharpen_row_8u_c4(above + vector_bytes, centre + vector_bytes, below + vector_bytes,
                           out + vector_bytes, (row_bytes - vector_bytes) / 4);
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
