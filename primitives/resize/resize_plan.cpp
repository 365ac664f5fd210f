// The resampler's plans and queries: the destination-rectangle and work-buffer queries, and per
// axis the tap indices and single-precision weights, computed once per call in double.
// Destination pixel X is taken at its centre X + 0.5 and maps to the source position
// c = (X + 0.5) / factor - shift / factor; source samples sit at integer positions.
#include "primitives/resize/resize_plan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "primitives/core/exact_math.h"
#include "primitives/resize/resize.h"

namespace qor::resize {
namespace {

// Support radius of the kernel at unit scale.
int radius_base(uint32_t mode) {
  if (is_cubic(mode)) return 2;
  if (mode == ippInterpLanczos) return 3;
  return 1;
}

std::int64_t a16(std::int64_t n) {
  return (n + 15) & ~std::int64_t{15};
}

}  // namespace

// Conversion of a coordinate to a pixel index that is already trunc/floor/ceil'ed: negative and
// NaN values become 0 and values past the int range stop at its top, so no conversion overflows.
int to_pixel(double integral) {
  if (!(integral > 0)) return 0;
  if (integral >= 2147483647.0) return std::numeric_limits<int>::max();
  return static_cast<int>(integral);
}

bool factors_valid(double x_factor, double y_factor) {
  return x_factor > 0 && y_factor > 0 && std::isfinite(x_factor) && std::isfinite(y_factor);
}

bool rect_valid(IppiRect r) {
  return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0;
}

// The query's size in 64 bits (status ippStsNoErr or ippStsNoAntialiasing); callers apply the
// 2^31 limit.
std::int64_t buffer_bytes(IppiRect src, IppiRect dst, int channels, uint32_t interpolation,
                          IppStatus* status) {
  const uint32_t mode = interpolation & kModeMask;
  const bool antialias = (interpolation & ippInterpAntialias) != 0;
  const std::int64_t sw = src.width, sh = src.height, dw = dst.width, dh = dst.height;
  *status = ippStsNoErr;
  if (mode == ippInterpNearest || mode == ippInterpSuper) {
    if (antialias) *status = ippStsNoAntialiasing;
    if (mode == ippInterpNearest) return 16 + 4 * (a16(dw) + a16(dh));
    return 16 + 8 * channels * a16(sw);
  }
  // Linear, cubic and Lanczos: index and weight tables (8 bytes a slot), the intermediate and
  // the accumulator. Without antialiasing the kernels keep their unit radius.
  const double r0 = radius_base(mode);
  const double x_ratio = static_cast<double>(sw) / static_cast<double>(dw);
  const double y_ratio = static_cast<double>(sh) / static_cast<double>(dh);
  const double rx = antialias && x_ratio >= 1 ? r0 * x_ratio : r0;
  const double ry = antialias && y_ratio >= 1 ? r0 * y_ratio : r0;
  // The slot tables hold about 2 r0 sw + 4 dw slots (below 2^36), but dw x sh x channels may
  // pass 2^63: that term is rounded in double, where it is exact below 2^53 and larger values
  // only need to count as too large.
  const std::int64_t x_slots = 2 * static_cast<std::int64_t>(std::ceil(rx)) + 2;
  const std::int64_t y_slots = 2 * static_cast<std::int64_t>(std::ceil(ry)) + 2;
  const double samples = static_cast<double>(dw) * static_cast<double>(sh) * channels;
  const double total = 16.0 + 8.0 * static_cast<double>(a16(x_slots * dw)) +
                       8.0 * static_cast<double>(a16(y_slots * dh)) +
                       8.0 * (std::floor((samples + 15) / 16) * 16) +
                       4.0 * static_cast<double>(a16(dw * channels));
  return total >= static_cast<double>(kMaxBufferBytes) ? kMaxBufferBytes
                                                       : static_cast<std::int64_t>(total);
}

// ---- Plans ----

namespace {

double sinc(double t) {
  if (t == 0) return 1.0;
  const double x = std::numbers::pi * t;
  return qor::exact::sin(x) / x;
}

// The kernel of a mode at distance d (in source pixels at unit scale).
double kernel(uint32_t mode, double d) {
  switch (mode) {
    case ippInterpCubic:
      if (d < 1) return 1 + d * (0.5 * d * d - d - 0.5);
      if (d < 2) return 1 + d * (-d * d / 6 + d - 11.0 / 6);
      return 0;
    case ippInterpCubic2:  // Catmull-Rom
      if (d < 1) return (1.5 * d - 2.5) * d * d + 1;
      if (d < 2) return ((-0.5 * d + 2.5) * d - 4) * d + 2;
      return 0;
    case ippInterpCubic3:  // Mitchell-Netravali, B = C = 1/3
      if (d < 1) return ((7 * d - 12) * d * d + 16.0 / 3) / 6;
      if (d < 2) return (((-7.0 / 3 * d + 12) * d - 20) * d + 32.0 / 3) / 6;
      return 0;
    case ippInterpCubic4:  // cubic B-spline
      if (d < 1) return ((3 * d - 6) * d * d + 4) / 6;
      if (d < 2) return (2 - d) * (2 - d) * (2 - d) / 6;
      return 0;
    case ippInterpLanczos:
      return d < 3 ? sinc(d) * sinc(d / 3) : 0;
    default:  // linear: a tent of half-width 1
      return d < 1 ? 1 - d : 0;
  }
}

// Radius of the taps along one axis: widened by 1/factor when reducing with antialiasing.
double axis_radius(uint32_t mode, bool widen, double factor) {
  const double inv = 1.0 / factor;
  const double r0 = radius_base(mode);
  return widen && inv >= 1 ? r0 * inv : r0;
}

}  // namespace

// Tap slots per output column or row: 2 ceil(r) + 1 (as a double; callers bound it first).
double axis_taps(uint32_t mode, bool widen, double factor) {
  return 2 * std::ceil(axis_radius(mode, widen, factor)) + 1;
}

namespace {

// The taps of the output at centre c: first source position k0 (c - r rounded away from zero)
// and how many of the slots it uses. At most 2 ceil(r) + 1 taps reach inside the radius; a
// further one only ever lies beyond it (weight 0), so the count stops at the slots.
struct TapSpan {
  double first;
  int used;
};
TapSpan tap_span(double c, double r, int taps) {
  const double low = c - r;
  const double k0 = low > 0 ? std::ceil(low) : std::floor(low);
  const double k1 = std::trunc(c + r);
  const double used = std::min(std::max(k1 - k0 + 1, 1.0), static_cast<double>(taps));
  return {k0, static_cast<int>(used)};
}

// Centre of output position p in source coordinates.
double centre(int p, double factor, double shift) {
  return (static_cast<double>(p) + 0.5) * (1.0 / factor) + -shift / factor;
}

}  // namespace

AxisWeights::AxisWeights(uint32_t mode, bool widen, double factor, double shift, int taps)
    : mode_(mode), factor_(factor), shift_(shift), taps_(taps) {
  const double inv = 1.0 / factor;
  r_ = axis_radius(mode, widen, factor);
  s_ = widen && inv >= 1 ? 1.0 / inv : 1.0;
}

double AxisWeights::raw(double c, double k) const {
  return kernel(mode_, std::fabs(c - k) * s_) * s_;
}

// Calls visit(k, stored weight) for the taps of position p in order; returns their first k.
template <typename Visit>
double AxisWeights::visit(int p, Visit&& visit) const {
  const double c = centre(p, factor_, shift_);
  const TapSpan span = tap_span(c, r_, taps_);
  double sum = 0;
  for (int j = 0; j < span.used; ++j)
    sum += raw(c, span.first + j);
  if (sum == 0) sum = 1;  // no tap inside the support: the weights stay 0
  for (int j = 0; j < span.used; ++j) {
    const double k = span.first + j;
    const float single = static_cast<float>(raw(c, k));
    visit(k, static_cast<float>(static_cast<double>(single) / sum));
  }
  return span.first;
}

int AxisWeights::trimmed_taps(int first, int count) const {
  int widest = 1;
  for (int p = first; p < first + count; ++p) {
    int j = 0, first_nonzero = -1, last_nonzero = -1;
    visit(p, [&](double, float w) {
      if (w != 0) {
        if (first_nonzero < 0) first_nonzero = j;
        last_nonzero = j;
      }
      ++j;
    });
    if (first_nonzero >= 0) widest = std::max(widest, last_nonzero - first_nonzero + 1);
  }
  return widest;
}

template <typename Weight>
void AxisWeights::build(int size, int first, int count, int taps, int32_t* index,
                        Weight* weight) const {
  const double last = size - 1;
  for (int p = 0; p < count; ++p) {
    int32_t* slot_index = index + static_cast<std::ptrdiff_t>(p) * taps;
    Weight* slot_weight = weight + static_cast<std::ptrdiff_t>(p) * taps;
    int slot = 0;
    double run_start = 0;
    const double first_tap = visit(first + p, [&](double k, float w) {
      if (slot == 0 && w == 0) return;  // leading zeros
      if (slot == 0) run_start = k;
      if (slot < taps) {
        slot_index[slot] = static_cast<int32_t>(std::clamp(k, 0.0, last));
        slot_weight[slot] = w;
      }
      ++slot;  // only zeros lie past `taps` slots of the run
    });
    if (slot == 0) run_start = first_tap;
    for (; slot < taps; ++slot) {
      slot_index[slot] = static_cast<int32_t>(std::clamp(run_start + slot, 0.0, last));
      slot_weight[slot] = 0;
    }
  }
}
template void AxisWeights::build(int, int, int, int, int32_t*, float*) const;
template void AxisWeights::build(int, int, int, int, int32_t*, double*) const;

}  // namespace qor::resize

bool qor::interpolation_code_valid(uint32_t interpolation) noexcept {
  switch (interpolation & resize::kModeMask) {
    case ippInterpNearest:
    case ippInterpLinear:
    case ippInterpCubic:
    case ippInterpCubic2:
    case ippInterpCubic3:
    case ippInterpCubic4:
    case ippInterpSuper:
    case ippInterpLanczos:
      break;
    default:
      return false;
  }
  const uint32_t flags = interpolation & ~resize::kModeMask;
  return (flags & (flags - 1)) == 0;  // at most one flag
}

extern "C" IppStatus ippiResizeGetDstRect(IppiRect src, IppiRect* dst, double x_factor,
                                          double y_factor, double x_shift, double y_shift,
                                          uint32_t interpolation) {
  if (dst == nullptr) return ippStsNullPtrErr;
  if (!qor::resize::rect_valid(src)) return ippStsSizeErr;
  if (!qor::resize::factors_valid(x_factor, y_factor)) return ippStsResizeFactorErr;
  if (!qor::interpolation_code_valid(interpolation)) return ippStsInterpolationErr;
  const double fx0 = src.x * x_factor + x_shift;
  const double fy0 = src.y * y_factor + y_shift;
  const double fx1 = (static_cast<double>(src.x) + src.width) * x_factor + x_shift;
  const double fy1 = (static_cast<double>(src.y) + src.height) * y_factor + y_shift;
  int x0, y0, x1, y1;
  if ((interpolation & qor::resize::kAnyEdgeFlag) != 0) {
    x0 = qor::resize::to_pixel(std::floor(fx0 + 1e-10));
    y0 = qor::resize::to_pixel(std::floor(fy0 + 1e-10));
    x1 = qor::resize::to_pixel(std::ceil(fx1 - 1e-10));
    y1 = qor::resize::to_pixel(std::ceil(fy1 - 1e-10));
  } else {
    x0 = qor::resize::to_pixel(std::trunc(fx0 + 0.4999999999));
    y0 = qor::resize::to_pixel(std::trunc(fy0 + 0.4999999999));
    x1 = qor::resize::to_pixel(std::trunc(fx1 + 0.5000000001));
    y1 = qor::resize::to_pixel(std::trunc(fy1 + 0.5000000001));
  }
  if (x0 >= x1 || y0 >= y1) return ippStsNoOperation;
  *dst = {x0, y0, x1 - x0, y1 - y0};
  return ippStsNoErr;
}

extern "C" IppStatus ippiResizeGetBufferSize(IppiRect src_roi, IppiRect dst_roi, int channels,
                                             uint32_t interpolation, int* size) {
  if (size == nullptr) return ippStsNullPtrErr;
  if (!qor::resize::rect_valid(src_roi) || !qor::resize::rect_valid(dst_roi)) return ippStsSizeErr;
  if (channels != 1 && channels != 3 && channels != 4) return ippStsNumChannelsErr;
  if (!qor::interpolation_code_valid(interpolation)) return ippStsInterpolationErr;
  IppStatus status = ippStsNoErr;
  const std::int64_t bytes =
      qor::resize::buffer_bytes(src_roi, dst_roi, channels, interpolation, &status);
  if (bytes >= qor::resize::kMaxBufferBytes) {
    *size = 0;
    return ippStsSizeErr;
  }
  *size = static_cast<int>(bytes);
  return status;
}
