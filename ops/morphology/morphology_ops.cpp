// Dilation, erosion and the two-stage morphology operations on 32-bit image objects, all with
// the 3 x 3 square neighbourhood.
#include "ops/morphology/morphology_ops.h"

#include <cstdint>
#include <utility>

#include "frame/call_scope.h"
#include "frame/export.h"
#include "primitives/border/border.h"
#include "primitives/core/pool.h"
#include "primitives/morphology/morphology.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qor {
namespace {

constexpr unsigned kMorphInitLine = 1660;
constexpr unsigned kMorphRunLine = 1687;

// The region a single pass writes ends d pixels before the source's edge; a destination
// shorter than that is refused rather than written past.
bool holds_inset_region(const BitmapView& out, const BitmapView& in, int d) {
  return out.width() >= in.width() - d && out.height() >= in.height() - d;
}

bool at_least_as_large(const BitmapView& out, const BitmapView& in) {
  return out.width() >= in.width() && out.height() >= in.height();
}

class MorphState {
 public:
  MorphState() = default;
  MorphState(const MorphState&) = delete;
  MorphState& operator=(const MorphState&) = delete;
  ~MorphState() {
    if (state_ != nullptr) ippiMorphAdvFree(state_);
  }
  IppiMorphAdvState** out() { return &state_; }
  IppiMorphAdvState* get() const { return state_; }

 private:
  IppiMorphAdvState* state_ = nullptr;
};

}  // namespace

int DilateImageOne(void* dst, void* src, int d) noexcept {
  const BitmapView in(src), out(dst);
  if (!in.is_bgra32() || !out.is_bgra32()) return 0;
  CallScope call(kReportDilateImageOne);
  // A negative inset would place the region before the images' first pixel.
  if (d < 0) return call.finish(ippStsSizeErr);
  const IppiSize region{in.width() - 2 * d, in.height() - 2 * d};
  if (region.width < 1 || region.height < 1) return call.finish(ippStsSizeErr);
  if (!holds_inset_region(out, in, d)) return 0;
  return call.finish(
      ippiDilate3x3_8u_C4R(in.at(d, d), in.pitch(), out.at(d, d), out.pitch(), region));
}

int ErodeImageOne(void* dst, void* src) noexcept {
  const BitmapView in(src), out(dst);
  if (!in.is_bgra32() || !out.is_bgra32()) return 0;
  if (!holds_inset_region(out, in, 1)) return 0;
  CallScope call(kReportErodeImageOne);
  const IppiSize region{in.width() - 2, in.height() - 2};
  if (region.width < 1 || region.height < 1) return call.finish(ippStsSizeErr);
  return call.finish(
      ippiErode3x3_8u_C4R(in.at(1, 1), in.pitch(), out.at(1, 1), out.pitch(), region));
}

}  // namespace qor

extern "C" QOR_EXPORT int DilateImage(void* dst, void* src, int r) noexcept {
  using namespace qor;
  const BitmapView in(src);
  if (!in.is_bgra32() || dst == nullptr || r < 0) return 0;
  // For r >= 2 the destination is re-made, which would free the source's pixels if both were
  // one object; r = 0 and 1 work in place.
  if (r >= 2 && dst == src) return 0;
  const int w = in.width(), h = in.height();
  if (r <= 1) {
    BitmapView out(dst);
    if (!out.has_pixels()) out = allocate_bgra32(dst, r == 0 ? w : w + 2, r == 0 ? h : h + 2);
    if (!out.is_bgra32()) return 0;
    if (r == 1) return DilateImageOne(dst, src, 1);
    if (!at_least_as_large(out, in)) return 0;
    if (out.bits() == in.bits()) return 1;  // already the copy
    return ippiCopy_8u_C4R(in.bits(), in.pitch(), out.bits(), out.pitch(), in.size()) >= 0;
  }
  const int64_t side_w = static_cast<int64_t>(w) + 2 * static_cast<int64_t>(r);
  const int64_t side_h = static_cast<int64_t>(h) + 2 * static_cast<int64_t>(r);
  const int canvas_w = side_w > INT32_MAX ? -1 : static_cast<int>(side_w);
  const int canvas_h = side_h > INT32_MAX ? -1 : static_cast<int>(side_h);
  const BitmapView out = allocate_bgra32(dst, canvas_w, canvas_h);
  if (!out.has_pixels()) return 0;
  TempObject temp;
  if (!temp) return 0;
  const BitmapView canvas = allocate_bgra32(temp.get(), canvas_w, canvas_h);
  if (!canvas.has_pixels()) return 0;
  if (ippiCopy_8u_C4R(in.bits(), in.pitch(), canvas.at(r, r), canvas.pitch(), in.size()) < 0)
    return 0;
  // Pass k dilates inset r - k + 1: each pass reaches one pixel further out than the last.
  void* from = temp.get();
  void* to = dst;
  for (int k = 1; k <= r; ++k) {
    if (!DilateImageOne(to, from, r - k + 1)) return 0;
    std::swap(from, to);
  }
  if (from != dst)  // r even: the last pass wrote the temporary
    return ippiCopy_8u_C4R(canvas.bits(), canvas.pitch(), out.bits(), out.pitch(), out.size()) >= 0;
  return 1;
}

extern "C" QOR_EXPORT int DilateImageI(void* image, int n) noexcept {
  const qor::BitmapView view(image);
  if (!view.is_bgra32()) return 0;
  const IppiSize region{view.width() - 2, view.height() - 2};
  for (int pass = 0; pass < n; ++pass)
    if (ippiDilate3x3_8u_C4IR(view.at(1, 1), view.width() * 4, region) < 0) return 0;
  return 1;
}

extern "C" QOR_EXPORT int ErodeImage(void* dst, void* src, int n) noexcept {
  using namespace qor;
  const BitmapView in(src), out(dst);
  if (!in.is_bgra32() || !out.is_bgra32() || n < 0) return 0;
  // Every form ends with the source's W x H in the destination.
  if (!at_least_as_large(out, in)) return 0;
  if (n == 0) {
    if (out.bits() == in.bits()) return 1;  // already the copy
    return ippiCopy_8u_C4R(in.bits(), in.pitch(), out.bits(), out.pitch(), in.size()) >= 0;
  }
  if (n == 1) return ErodeImageOne(dst, src);
  TempObject temp;
  if (!temp) return 0;
  const BitmapView work = allocate_bgra32(temp.get(), in.width(), in.height());
  if (!work.has_pixels()) return 0;
  if (ippiCopy_8u_C4R(in.bits(), in.pitch(), work.bits(), work.pitch(), in.size()) < 0) return 0;
  void* from = temp.get();
  void* to = dst;
  for (int k = 1; k <= n; ++k) {
    if (!ErodeImageOne(to, from)) return 0;
    std::swap(from, to);
  }
  const BitmapView last(from);
  return ippiCopy_8u_C4R(last.bits(), last.pitch(), out.bits(), out.pitch(), in.size()) >= 0;
}

extern "C" QOR_EXPORT int MorphImage(void* dst, void* src, int operation) noexcept {
  using namespace qor;
  const BitmapView in(src), out(dst);
  if (!in.is_bgra32() || !out.is_bgra32()) return 0;
  // The region is written up to the source's last inner pixel and the alpha restored over the
  // source's size: a smaller destination is refused.
  if (!at_least_as_large(out, in)) return 0;

  CallScope call(kReportMorphImage);
  const IppiSize region{in.width() - 2, in.height() - 2};
  // Pixel (1, 1) exists only when the region does; an empty region is refused by the primitives.
  const bool has_region = region.width > 0 && region.height > 0;
  const uint8_t* from = has_region ? in.at(1, 1) : in.bits();
  uint8_t* to = has_region ? out.at(1, 1) : out.bits();
  // The gradient restores the source's alpha afterwards; when the destination is the source,
  // that alpha is kept aside first.
  const bool same_image = out.bits() == in.bits();
  AlignedImage saved_alpha;
  if (operation == 2 && same_image) {
    saved_alpha = call.scratch_c1(in.width(), in.height());
    if (!saved_alpha) return call.finish_at(kMorphRunLine, ippStsErr);
    for_row_bands(in.height(), 2 * int64_t{in.width()}, [&](int first, int end) {
      for (int y = first; y < end; ++y)
        for (int x = 0; x < in.width(); ++x)
          saved_alpha.at(x, y)[0] = in.at(x, y)[3];
    });
  }
  MorphState state;
  static constexpr uint8_t kSquare[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  IppStatus status = ippStsErr;
  if (operation >= 0 && operation <= 2) {
    status = ippiMorphAdvInit_8u_C4R(state.out(), region, kSquare, {3, 3}, {1, 1});
    if (status < 0) return call.finish_at(kMorphInitLine, status);
  }
  switch (operation) {
    case 0:
      status =
          ippiMorphOpenBorder_8u_C4R(from, in.pitch(), to, out.pitch(), region, 1, state.get());
      break;
    case 1:
      status =
          ippiMorphCloseBorder_8u_C4R(from, in.pitch(), to, out.pitch(), region, 1, state.get());
      break;
    case 2:
      status =
          ippiMorphGradientBorder_8u_C4R(from, in.pitch(), to, out.pitch(), region, 1, state.get());
      break;
    case 3:
      status = ippiDilate3x3_8u_AC4R(from, in.pitch(), to, out.pitch(), region);
      break;
    case 4:
      status = ippiErode3x3_8u_AC4R(from, in.pitch(), to, out.pitch(), region);
      break;
    default:
      status = ippStsErr;
      break;
  }
  if (status < 0) return call.finish_at(kMorphRunLine, status);
  if (operation == 2)
    for_row_bands(in.height(), 2 * int64_t{in.width()}, [&](int first, int end) {
      for (int y = first; y < end; ++y) {
        const uint8_t* alpha_in = same_image ? saved_alpha.at(0, y) : in.row(y) + 3;
        const int alpha_stride = same_image ? 1 : 4;
        uint8_t* alpha_out = out.row(y) + 3;
        for (int x = 0; x < in.width(); ++x)
          alpha_out[4 * x] = alpha_in[alpha_stride * x];
      }
    });
  return 1;
}
