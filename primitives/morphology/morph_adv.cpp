// Opening, closing and gradient with a structuring element kept in a state. The full 3 x 3
// element streams: source rows enter a ring of three padded copies, the first stage fills a
// ring of three intermediate rows, and the second stage writes each destination row as soon as
// its three intermediate rows exist, so the image is read and written once. Other elements
// take a direct path over a whole intermediate image.
#include <algorithm>
#include <cstring>
#include <new>

#include "primitives/core/memory.h"
#include "primitives/core/pool.h"
#include "primitives/morphology/morphology.h"
#include "primitives/morphology/morphology_variants.h"

struct IppiMorphAdvState {
  qor::MorphAdvStateData data;
};

namespace qor {
namespace {

constexpr int kBorderReplicate = 1;
constexpr int kBorderInMemory = 6;
constexpr int kWorkRows = 6;  // three source copies, three intermediate rows

inline const uint8_t* row_at(const uint8_t* base, int step, int64_t y) {
  return base + y * step;
}
inline uint8_t* row_at(uint8_t* base, int step, int64_t y) {
  return base + y * step;
}

// ---- Streaming path for the full 3 x 3 element ----
// Destination rows first .. end - 1, with the seven work rows at `work`: a band starts its rings
// at its own first row, so each row is computed from the same source rows as in one run.
void stream3x3_rows(MorphOp op, const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                    IppiSize roi, int border, uint8_t* work, int64_t row_bytes,
                    const MorphKernels& kernels, int64_t first_row, int64_t end_row) {
  const int w = roi.width, h = roi.height;
  const bool replicate = border == kBorderReplicate;
  // Source copies hold `margin` pixels either side of the region; replicate: 1 (edge pixels
  // repeated), in memory: 2 for two stages (the first also runs one pixel outside the region).
  // The gradient is one stage and reads one pixel of margin in either mode.
  const int margin = replicate || op == MorphOp::kGradient ? 1 : 2;
  uint8_t* source_slots[3];
  uint8_t* inter_slots[3];
  for (int i = 0; i < 3; ++i) {
    source_slots[i] = work + i * row_bytes;
    inter_slots[i] = work + (3 + i) * row_bytes;
  }
  const auto slot = [](uint8_t* const* slots, int64_t r) { return slots[(r + 3) % 3]; };

  const auto load_source = [&](int64_t r) {
    uint8_t* out = slot(source_slots, r);
    if (replicate) {
      const uint8_t* in = row_at(src, src_step, std::clamp<int64_t>(r, 0, h - 1));
      std::memcpy(out + 4, in, static_cast<size_t>(w) * 4);
      std::memcpy(out, in, 4);
      std::memcpy(out + 4 * (w + 1), in + 4 * (w - 1), 4);
    } else {
      std::memcpy(out, row_at(src, src_step, r) - 4 * margin,
                  (static_cast<size_t>(w) + 2 * margin) * 4);
    }
  };
  // Pointer to pixel 0 of source row r's copy.
  const auto source = [&](int64_t r) { return slot(source_slots, r) + 4 * margin; };

  Rows3Kernel* dilate = kernels.dilate_c4;
  Rows3Kernel* erode = kernels.erode_c4;

  if (op == MorphOp::kGradient) {
    // Both extremes of the same rows and their difference, in one pass over the window.
    load_source(first_row - 1);
    load_source(first_row);
    for (int64_t y = first_row; y < end_row; ++y) {
      load_source(y + 1);
      kernels.gradient_c4(source(y - 1), source(y), source(y + 1), dst + y * dst_step, w);
    }
    return;
  }

  Rows3Kernel* first = op == MorphOp::kOpen ? erode : dilate;
  Rows3Kernel* second = op == MorphOp::kOpen ? dilate : erode;
  if (replicate) {
    // Intermediate row k over the region, its ends repeated; rows beyond are the edge rows.
    const auto make_inter = [&](int64_t k) {
      uint8_t* out = slot(inter_slots, k);
      first(source(k - 1), source(k), source(k + 1), out + 4, w);
      std::memcpy(out, out + 4, 4);
      std::memcpy(out + 4 * (w + 1), out + 4 * w, 4);
    };
    const auto inter = [&](int64_t k) {
      return slot(inter_slots, std::clamp<int64_t>(k, 0, h - 1)) + 4;
    };
    const auto finish_row = [&](int64_t y) {
      second(inter(y - 1), inter(y), inter(y + 1), dst + y * dst_step, w);
    };
    // Intermediate rows first_row - 1 .. end_row (those inside the region), each destination row
    // finished once the row below it exists.
    const int64_t first_inter = std::max<int64_t>(first_row - 1, 0);
    load_source(first_inter - 1);
    load_source(first_inter);
    for (int64_t k = first_inter; k <= std::min<int64_t>(end_row, h - 1); ++k) {
      load_source(k + 1);
      make_inter(k);
      if (k - 1 >= first_row && k - 1 < end_row) finish_row(k - 1);
    }
    if (end_row == h) finish_row(h - 1);
    return;
  }
  // In memory: intermediate rows -1 .. h over columns -1 .. w from two pixels of margin.
  const auto make_inter = [&](int64_t k) {
    first(source(k - 1) - 4, source(k) - 4, source(k + 1) - 4, slot(inter_slots, k), w + 2);
  };
  const auto inter = [&](int64_t k) { return slot(inter_slots, k) + 4; };
  load_source(first_row - 2);
  load_source(first_row - 1);
  load_source(first_row);
  make_inter(first_row - 1);
  load_source(first_row + 1);
  make_inter(first_row);
  for (int64_t y = first_row; y < end_row; ++y) {
    load_source(y + 2);
    make_inter(y + 1);
    second(inter(y - 1), inter(y), inter(y + 1), dst + y * dst_step, w);
  }
}

IppStatus stream3x3(MorphOp op, const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                    IppiSize roi, int border, const MorphAdvStateData& state,
                    const MorphKernels& kernels) {
  const int64_t work_bytes = kWorkRows * state.row_bytes;
  int bands = band_count(roi.height, 12 * int64_t{roi.width});
  // One run in place reads each source row before it is overwritten; bands would not: they read
  // a snapshot of the source and its margin instead (or run as one band without the memory).
  const int margin = border == kBorderReplicate ? 0 : op == MorphOp::kGradient ? 1 : 2;
  if (bands > 1 &&
      rows_overlap(src - std::ptrdiff_t{margin} * src_step, int64_t{roi.height} + 2 * margin,
                   src_step, dst, roi.height, dst_step)) {
    const Snapshot copy(src, src_step, roi, margin, margin);
    if (copy)
      return stream3x3(op, copy.origin(), copy.step(), dst, dst_step, roi, border, state, kernels);
    bands = 1;
  }
  // The state's rings serve the first band; the others get rings of their own (none: one band).
  void* extra = nullptr;
  if (bands > 1 && (bands - 1) * work_bytes <= INT32_MAX)
    extra = ippMallocAligned(static_cast<int>((bands - 1) * work_bytes));
  if (extra == nullptr) bands = 1;
  run_bands(roi.height, bands, [&](int band, int first, int end) {
    uint8_t* work = band == 0 ? state.work : static_cast<uint8_t*>(extra) + (band - 1) * work_bytes;
    stream3x3_rows(op, src, src_step, dst, dst_step, roi, border, work, state.row_bytes, kernels,
                   first, end);
  });
  ippFreeAligned(extra);
  return ippStsNoErr;
}

// ---- Direct path for any element ----
// Extreme over the members of `mask` (placed by `anchor`) of the image read through `sample`.
template <typename Sample>
uint8_t extreme(const Sample& sample, int64_t x, int64_t y, int c, const uint8_t* mask,
                IppiSize size, IppiPoint anchor, bool maximum) {
  int value = maximum ? 0 : 255;
  for (int j = 0; j < size.height; ++j)
    for (int i = 0; i < size.width; ++i) {
      if (mask[j * size.width + i] == 0) continue;
      const int v = sample(x + i - anchor.x, y + j - anchor.y, c);
      value = maximum ? std::max(value, v) : std::min(value, v);
    }
  return static_cast<uint8_t>(value);
}

IppStatus direct(MorphOp op, const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                 IppiSize roi, int border, const MorphAdvStateData& state) {
  const int w = roi.width, h = roi.height;
  const bool replicate = border == kBorderReplicate;
  const IppiSize size = state.mask_size;
  const IppiPoint anchor = state.anchor;
  const IppiPoint reflected_anchor{size.width - 1 - anchor.x, size.height - 1 - anchor.y};
  const auto source = [&](int64_t x, int64_t y, int c) {
    if (replicate) {
      x = std::clamp<int64_t>(x, 0, w - 1);
      y = std::clamp<int64_t>(y, 0, h - 1);
    }
    return row_at(src, src_step, y)[4 * x + c];
  };
  // The first stage covers the region, widened in memory mode by the second element's reach.
  const int left = replicate ? 0 : size.width - 1 - reflected_anchor.x;
  const int top = replicate ? 0 : size.height - 1 - reflected_anchor.y;
  const int64_t iw = replicate ? w : static_cast<int64_t>(w) + size.width - 1;
  const int64_t ih = replicate ? h : static_cast<int64_t>(h) + size.height - 1;
  if (iw > INT32_MAX / 4 || ih > INT32_MAX) return ippStsMemAllocErr;
  AlignedImage inter = AlignedImage::c4(static_cast<int>(iw), static_cast<int>(ih));
  if (!inter) return ippStsMemAllocErr;
  const bool gradient = op == MorphOp::kGradient;
  const bool first_max = op == MorphOp::kClose || gradient;
  const int64_t members = int64_t{size.width} * size.height;
  for_row_bands(static_cast<int>(ih), 4 * members * iw, [&](int first, int end) {
    for (int64_t y = first; y < end; ++y)
      for (int64_t x = 0; x < iw; ++x)
        for (int c = 0; c < 4; ++c)
          inter.at(static_cast<int>(x), static_cast<int>(y))[c] =
              extreme(source, x - left, y - top, c, state.mask, size, anchor, first_max);
  });
  const auto staged = [&](int64_t x, int64_t y, int c) {
    if (replicate) {
      x = std::clamp<int64_t>(x, 0, w - 1);
      y = std::clamp<int64_t>(y, 0, h - 1);
    }
    return inter.at(static_cast<int>(x + left), static_cast<int>(y + top))[c];
  };
  // The gradient reads the source again while it writes: in place, one band in raster order.
  const bool overlap =
      rows_overlap(src - std::ptrdiff_t{top} * src_step, ih, src_step, dst, h, dst_step);
  run_bands(h, overlap ? 1 : band_count(h, 4 * members * w), [&](int, int first, int end) {
    for (int64_t y = first; y < end; ++y)
      for (int64_t x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          uint8_t& out = row_at(dst, dst_step, y)[4 * x + c];
          if (gradient) {
            const int low = extreme(source, x, y, c, state.mask, size, anchor, false);
            const int high = staged(x, y, c);
            out = static_cast<uint8_t>(std::max(high - low, 0));
          } else {
            out = extreme(staged, x, y, c, state.reflected, size, reflected_anchor, !first_max);
          }
        }
  });
  return ippStsNoErr;
}

IppStatus check_adv(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                    int border, const IppiMorphAdvState* state) {
  if (src == nullptr || dst == nullptr || state == nullptr || state->data.work == nullptr)
    return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (src_step < roi.width || dst_step < roi.width) return ippStsStepErr;
  const int type = border & 0xF;
  if (type != kBorderReplicate && type != kBorderInMemory) return ippStsBorderErr;
  if (roi.width > state->data.max_width) return ippStsSizeErr;
  return ippStsNoErr;
}

IppStatus run_adv(MorphOp op, const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                  IppiSize roi, int border, IppiMorphAdvState* state) {
  if (IppStatus s = check_adv(src, src_step, dst, dst_step, roi, border, state); s < 0) return s;
  return morph_adv(op, src, src_step, dst, dst_step, roi, border & 0xF, state->data,
                   family_kernels(kMorphKernels));
}

}  // namespace

IppStatus morph_adv(MorphOp op, const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                    IppiSize roi, int border, const MorphAdvStateData& state,
                    const MorphKernels& kernels) {
  if (state.full3x3)
    return stream3x3(op, src, src_step, dst, dst_step, roi, border, state, kernels);
  return direct(op, src, src_step, dst, dst_step, roi, border, state);
}

}  // namespace qor

extern "C" IppStatus ippiMorphAdvInit_8u_C4R(IppiMorphAdvState** state, IppiSize roi,
                                             const uint8_t* mask, IppiSize mask_size,
                                             IppiPoint anchor) {
  if (state == nullptr || mask == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (mask_size.width < 1 || mask_size.height < 1) return ippStsMaskSizeErr;
  if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask_size.width || anchor.y >= mask_size.height)
    return ippStsAnchorErr;
  const int64_t members = static_cast<int64_t>(mask_size.width) * mask_size.height;
  // Work rows: the widest is a source copy of width + 4 pixels, rounded up to 32 bytes.
  const int64_t row_bytes = ((static_cast<int64_t>(roi.width) + 4) * 4 + 31) & ~int64_t{31};
  const int64_t header = (static_cast<int64_t>(sizeof(IppiMorphAdvState)) + 63) & ~int64_t{63};
  const int64_t masks = (2 * members + 63) & ~int64_t{63};
  const int64_t total = header + masks + qor::kWorkRows * row_bytes;
  if (total > INT32_MAX) return ippStsMemAllocErr;
  void* block = ippMallocAligned(static_cast<int>(total));
  if (block == nullptr) return ippStsMemAllocErr;
  uint8_t* bytes = static_cast<uint8_t*>(block);
  IppiMorphAdvState* created = new (block) IppiMorphAdvState;
  qor::MorphAdvStateData& data = created->data;
  data.max_width = roi.width;
  data.mask_size = mask_size;
  data.anchor = anchor;
  data.mask = bytes + header;
  data.reflected = data.mask + members;
  data.work = bytes + header + masks;
  data.row_bytes = row_bytes;
  bool all_members = true;
  for (int64_t i = 0; i < members; ++i) {
    data.mask[i] = mask[i] != 0 ? 1 : 0;
    data.reflected[members - 1 - i] = data.mask[i];
    all_members = all_members && mask[i] != 0;
  }
  data.full3x3 = all_members && mask_size.width == 3 && mask_size.height == 3 && anchor.x == 1 &&
                 anchor.y == 1;
  *state = created;
  return ippStsNoErr;
}

extern "C" IppStatus ippiMorphAdvFree(IppiMorphAdvState* state) {
  if (state == nullptr) return ippStsNullPtrErr;
  state->~IppiMorphAdvState();
  ippFreeAligned(state);
  return ippStsNoErr;
}

extern "C" IppStatus ippiMorphOpenBorder_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                                int dst_step, IppiSize roi, int border,
                                                IppiMorphAdvState* state) {
  return qor::run_adv(qor::MorphOp::kOpen, src, src_step, dst, dst_step, roi, border, state);
}
extern "C" IppStatus ippiMorphCloseBorder_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                                 int dst_step, IppiSize roi, int border,
                                                 IppiMorphAdvState* state) {
  return qor::run_adv(qor::MorphOp::kClose, src, src_step, dst, dst_step, roi, border, state);
}
extern "C" IppStatus ippiMorphGradientBorder_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                                    int dst_step, IppiSize roi, int border,
                                                    IppiMorphAdvState* state) {
  return qor::run_adv(qor::MorphOp::kGradient, src, src_step, dst, dst_step, roi, border, state);
}
