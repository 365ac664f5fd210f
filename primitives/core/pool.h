// The optional worker pool: work that grows with the pixels splits into horizontal bands of the
// destination, run by the pool's workers and the calling thread together. Off unless the process
// asks for it (QOR_NUM_THREADS, read when the first banded call needs the setting, not at load);
// off, a band run is a plain call on the calling thread: no thread, no lock. Band edges never
// change the bytes: a band's rows are computed exactly as the same rows of one whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "primitives/core/ipp_types.h"
#include "primitives/core/memory.h"

namespace qor {

// Most threads the pool ever runs, the calling thread included.
inline constexpr int kMaxPoolThreads = 64;
// Most bands one run splits into (two per thread).
inline constexpr int kMaxBands = 2 * kMaxPoolThreads;

// The thread count a QOR_NUM_THREADS value asks for on a process that may run on `processors`
// processors: 1 (the pool off) when absent (null), empty or not a plain decimal number; every
// processor for "0" or "auto"; otherwise the number, at most 4 per processor and kMaxPoolThreads.
int pool_threads_from(const char* text, int processors);

// Sets the thread count (1: off), first ending the workers of an earlier setting, in place of
// QOR_NUM_THREADS; called by tests while no band runs.
void configure_pool(int threads) noexcept;
// Tests: forgets the setting (ending the workers first), so that the next call reads
// QOR_NUM_THREADS again as a fresh load would; while no band runs.
void forget_pool_setting() noexcept;
// The thread count in force (1 when off): configure_pool's, or else QOR_NUM_THREADS's, read on
// the first call of this or of band_count.
int pool_threads() noexcept;
// Ends the workers at unload. wait: join them (Linux); without it nothing is touched (Windows,
// where none is running by the time the module unloads, see platform/os/threads_windows.cpp).
void shutdown_pool(bool wait) noexcept;

// Least work (destination bytes, weighted by the caller's cost per byte) worth a band of its own:
// below it a thread hand-off costs more than the rows save. Tests lower it to band tiny images.
inline constexpr int64_t kMinBandWork = int64_t{96} << 10;
void set_min_band_work(int64_t work) noexcept;

// How many bands rows of work_per_row units split into: 1 when the pool is off or the work small.
int band_count(int rows, int64_t work_per_row) noexcept;
// The first row of band `band` of `bands` over rows (band `bands` gives rows).
inline int band_start(int rows, int bands, int band) {
  return static_cast<int>(int64_t{rows} * band / bands);
}

using BandCall = IppStatus (*)(void* context, int band, int first_row, int end_row);
// Runs every band of rows, on the pool and the calling thread; returns the status of the lowest
// failing band, or ippStsNoErr. The calling thread runs bands of its own job until none is left
// and then waits only for bands already running.
IppStatus run_bands_erased(int rows, int bands, BandCall call, void* context) noexcept;

// body(band, first_row, end_row), returning void or IppStatus, once per band.
template <typename Body>
IppStatus run_bands(int rows, int bands, Body&& body) noexcept {
  using Fn = std::remove_reference_t<Body>;
  if (bands <= 1) {
    if constexpr (std::is_void_v<decltype(body(0, 0, rows))>) {
      body(0, 0, rows);
      return ippStsNoErr;
    } else {
      return body(0, 0, rows);
    }
  }
  return run_bands_erased(
      rows, bands,
      [](void* context, int band, int first, int end) -> IppStatus {
        Fn& fn = *static_cast<Fn*>(context);
        if constexpr (std::is_void_v<decltype(fn(band, first, end))>) {
          fn(band, first, end);
          return ippStsNoErr;
        } else {
          return fn(band, first, end);
        }
      },
      const_cast<void*>(static_cast<const void*>(&body)));
}

// body(first_row, end_row) over rows split by their work: the common form of a banded primitive.
template <typename Body>
IppStatus for_row_bands(int rows, int64_t work_per_row, Body&& body) noexcept {
  return run_bands(rows, band_count(rows, work_per_row),
                   [&body](int, int first, int end) { return body(first, end); });
}

// body(src_rows, dst_rows, band_roi) over bands of a region's rows, the source and destination
// advanced to the band's first row: for a kernel whose output rows depend only on the same rows
// of its input. work_per_row: destination bytes of a row times the kernel's cost per byte.
template <typename Src, typename Dst, typename Body>
IppStatus for_region_bands(Src* src, int src_step, Dst* dst, int dst_step, IppiSize roi,
                           int64_t work_per_row, Body&& body) noexcept {
  return for_row_bands(roi.height, work_per_row, [&](int first, int end) {
    return body(src + std::ptrdiff_t{first} * src_step, dst + std::ptrdiff_t{first} * dst_step,
                IppiSize{roi.width, end - first});
  });
}

// Whether rows rows_a of step_a bytes from a and rows_b of step_b bytes from b share memory. A
// primitive whose output rows read source rows anywhere runs as one band when its source and
// destination overlap: its raster order then decides what each row reads.
inline bool rows_overlap(const void* a, int64_t rows_a, int step_a, const void* b, int64_t rows_b,
                         int step_b) {
  const auto start_a = reinterpret_cast<uintptr_t>(a), start_b = reinterpret_cast<uintptr_t>(b);
  const auto end_a = start_a + static_cast<uintptr_t>(rows_a * step_a);
  const auto end_b = start_b + static_cast<uintptr_t>(rows_b * step_b);
  return start_a < end_b && start_b < end_a;
}

// A copy of a four-channel region with margin_x pixels and margin_y rows around it, made in bands:
// an in-place filter that bands reads the original pixels from it and writes the region. Empty
// when there is no memory (the filter then runs as one band in place).
class Snapshot {
 public:
  Snapshot(const uint8_t* src, int src_step, IppiSize roi, int margin_x, int margin_y) noexcept;
  explicit operator bool() const { return static_cast<bool>(copy_); }
  const uint8_t* origin() const { return copy_.at(margin_x_, margin_y_); }
  int step() const { return copy_.step(); }

 private:
  AlignedImage copy_;
  int margin_x_, margin_y_;
};

// Work memory of bands 1 .. bands - 1 (band 0 uses the caller's own), bytes_per_band each, 64-byte
// aligned; without the memory, bands drops to 1.
class BandScratch {
 public:
  BandScratch(int* bands, int64_t bytes_per_band) noexcept
      : bytes_((bytes_per_band + 63) & ~int64_t{63}) {
    if (*bands <= 1) return;
    if (bytes_ * (*bands - 1) <= INT32_MAX)
      block_ = static_cast<uint8_t*>(ippMallocAligned(static_cast<int>(bytes_ * (*bands - 1))));
    if (block_ == nullptr) *bands = 1;
  }
  BandScratch(const BandScratch&) = delete;
  BandScratch& operator=(const BandScratch&) = delete;
  ~BandScratch() { ippFreeAligned(block_); }
  uint8_t* for_band(int band, uint8_t* own) const {
    return band == 0 ? own : block_ + (band - 1) * bytes_;
  }

 private:
  int64_t bytes_;
  uint8_t* block_ = nullptr;
};

}  // namespace qor
