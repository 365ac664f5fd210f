// Geometry exports against OpenCV, single-threaded: ImageGeometry with a small rotation against a
// bilinear warpAffine (1920 x 1080 BGRA); ippRotate by 90 against cv::rotate and ippMirror both
// ways against cv::flip, each into a new image (3840 x 2160); and the warp, flip and transpose
// kernels' variants side by side. After the run a table gives each time as a multiple of a
// memcpy of the image (BM_Memcpy: 1920 x 1080, BM_MemcpyUhd: 3840 x 2160) and the ratios
// ours / peer. Pillow's top-bottom mirror: bench/warp_pillow.py.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench/bench_common.h"
#include "primitives/warp/warp.h"
#include "primitives/warp/warp_variants.h"
#include "qorimaging/QORImaging.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kAngle = 5;  // degrees: a small rotation

struct Images {
  bench::Bitmap src{kWidth, kHeight}, dst{kWidth, kHeight};
  Images() { bench::fill_pattern(src, kWidth, kHeight); }
  uint8_t* src_bits() const { return src.bits(); }
  uint8_t* dst_bits() const { return dst.bits(); }
  int pitch() const { return src.pitch(); }
};

Images& images() {
  static Images* shared = new Images();
  return *shared;
}

// The rotate and mirror rows' picture: 3840 x 2160.
using bench::kUhdHeight;
using bench::kUhdWidth;
bench::Bitmap& uhd_source() {
  static bench::Bitmap* shared = [] {
    auto* image = new bench::Bitmap(kUhdWidth, kUhdHeight);
    bench::fill_pattern(*image, kUhdWidth, kUhdHeight);
    return image;
  }();
  return *shared;
}

void BM_Memcpy(benchmark::State& state) {
  bench::time_memcpy(state, std::size_t{kWidth} * kHeight * 4);
}

void BM_MemcpyUhd(benchmark::State& state) {
  bench::time_memcpy(state, bench::kUhdBytes);
}

void BM_ImageGeometry(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    ImageGeometry(im.dst, im.src, kAngle, 0, 0, 1, 1);
    benchmark::ClobberMemory();
  }
}

void BM_IppRotate90(benchmark::State& state) {
  const bench::Bitmap& src = uhd_source();
  for (auto _ : state) {
    void* turned = ippRotate(src, 90);
    benchmark::DoNotOptimize(turned);
    ImageDestroy(turned);
  }
  bench::set_bytes(state, bench::kUhdBytes);
}

// range(0): the mode, 0 left-right, 1 top-bottom.
void BM_IppMirror(benchmark::State& state) {
  const bench::Bitmap& src = uhd_source();
  const int mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    void* mirrored = ippMirror(src, mode);
    benchmark::DoNotOptimize(mirrored);
    ImageDestroy(mirrored);
  }
  bench::set_bytes(state, bench::kUhdBytes);
}

void BM_IppMirrorEx(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    ippMirrorEx(im.dst, im.src, 0);
    benchmark::ClobberMemory();
  }
}

// The affine kernel over every row of the image, mapped as ImageGeometry maps it.
void BM_WarpAffineRows(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  const double r = kAngle * M_PI / 180, co = std::cos(r), si = std::sin(r);
  const double cx = kWidth / 2.0, cy = kHeight / 2.0;
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      // Inverse of a turn about the centre, kept inside the image by a slight scale.
      const double xs = 0.9 * (co * (0 - cx) - si * (y - cy)) + cx;
      const double ys = 0.9 * (si * (0 - cx) + co * (y - cy)) + cy;
      qor::kWarpKernels[variant].affine_linear(
          im.src_bits(), im.pitch(), {kWidth, kHeight},
          im.dst_bits() + static_cast<std::ptrdiff_t>(y) * im.pitch(), kWidth, xs, ys, 0.9 * co,
          0.9 * si);
    }
    benchmark::ClobberMemory();
  }
}

// The perspective kernel over every row of the image: a mild keystone, kept inside the image.
void BM_WarpPerspectiveRows(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  const double a[9] = {0.9, 0.02, 10, 0.01, 0.9, 10, 0.00001, 0.00002, 1};
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      const qor::PerspectiveRow row{
          a[1] * y + a[2], a[4] * y + a[5], a[7] * y + a[8], a[0], a[3], a[6]};
      qor::kWarpKernels[variant].perspective_linear(
          im.src_bits(), im.pitch(), {kWidth, kHeight},
          im.dst_bits() + static_cast<std::ptrdiff_t>(y) * im.pitch(), kWidth, row, nullptr);
    }
    benchmark::ClobberMemory();
  }
}

void BM_FlipRows(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      qor::kWarpKernels[variant].flip_row(
          im.src_bits() + static_cast<std::ptrdiff_t>(y) * im.pitch(),
          im.dst_bits() + static_cast<std::ptrdiff_t>(y) * im.pitch(), kWidth);
    benchmark::ClobberMemory();
  }
}

void BM_FlipRowsInPlace(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      qor::kWarpKernels[variant].flip_row_in_place(
          im.dst_bits() + static_cast<std::ptrdiff_t>(y) * im.pitch(), kWidth);
    benchmark::ClobberMemory();
  }
}

// 90: a 2160 x 3840 destination reading source columns upward.
void BM_Transpose(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  const bench::Bitmap& src = uhd_source();
  const bench::Bitmap out(kUhdHeight, kUhdWidth);  // rows on cache-line boundaries, as ippRotate's
  const uint8_t* first = src.bits() + 4 * (kUhdWidth - 1);
  for (auto _ : state) {
    qor::kWarpKernels[variant].transpose(first, src.pitch(), -4, out.bits(), out.pitch(),
                                         {kUhdHeight, kUhdWidth});
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, bench::kUhdBytes);
}

#ifdef QOR_HAVE_OPENCV
cv::Mat cv_source() {
  Images& im = images();
  return cv::Mat(kHeight, kWidth, CV_8UC4, im.src_bits(), im.pitch());
}

void BM_OpenCV_WarpAffineLinear(benchmark::State& state) {
  const cv::Mat src = cv_source();
  cv::Mat dst(kHeight, kWidth, CV_8UC4);
  const cv::Mat m = cv::getRotationMatrix2D({kWidth / 2.0f, kHeight / 2.0f}, kAngle, 1.0);
  for (auto _ : state) {
    cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    benchmark::ClobberMemory();
  }
}

cv::Mat cv_uhd_source() {
  const bench::Bitmap& src = uhd_source();
  return cv::Mat(kUhdHeight, kUhdWidth, CV_8UC4, src.bits(), src.pitch());
}

void BM_OpenCV_Rotate90(benchmark::State& state) {
  const cv::Mat src = cv_uhd_source();
  cv::Mat dst;
  for (auto _ : state) {
    cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, bench::kUhdBytes);
}

// The same into a new image each time, as ippRotate and ippMirror hand back a new object.
void BM_OpenCV_Rotate90_NewImage(benchmark::State& state) {
  const cv::Mat src = cv_uhd_source();
  for (auto _ : state) {
    cv::Mat dst;
    cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
    benchmark::DoNotOptimize(dst.data);
  }
  bench::set_bytes(state, bench::kUhdBytes);
}

// range(0): OpenCV's flip code, 1 left-right, 0 top-bottom.
void BM_OpenCV_Flip_NewImage(benchmark::State& state) {
  const cv::Mat src = cv_uhd_source();
  const int code = static_cast<int>(state.range(0));
  for (auto _ : state) {
    cv::Mat dst;
    cv::flip(src, dst, code);
    benchmark::DoNotOptimize(dst.data);
  }
  bench::set_bytes(state, bench::kUhdBytes);
}

void BM_OpenCV_Flip(benchmark::State& state) {
  const cv::Mat src = cv_source();
  cv::Mat dst;
  for (auto _ : state) {
    cv::flip(src, dst, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCV_WarpAffineLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Rotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Flip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Rotate90_NewImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Flip_NewImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyUhd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IppRotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IppMirror)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IppMirrorEx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpAffineRows)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpPerspectiveRows)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipRows)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipRowsInPlace)
    ->Arg(qor::kGeneric)
    ->Arg(qor::kSse3)
    ->Arg(qor::kSsse3)
    ->Arg(qor::kSse41)
    ->Arg(qor::kAvx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transpose)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);

// Every time as a multiple of the memcpy, then ours over each peer.
void report(const bench::LeastTimeReporter& times) {
  times.print_against("BM_Memcpy");
  times.print_peers("BM_Memcpy", "OpenCV",
                    {{"BM_ImageGeometry", "BM_OpenCV_WarpAffineLinear", 1.0},
                     {"BM_IppMirrorEx", "BM_OpenCV_Flip", 1.0}});
  // The 3840 x 2160 rows against their own memcpy.
  times.print_peers("BM_MemcpyUhd", "OpenCV",
                    {{"BM_IppRotate90", "BM_OpenCV_Rotate90", 0.5},
                     {"BM_IppRotate90", "BM_OpenCV_Rotate90_NewImage", 0.5},
                     {"BM_IppMirror/0", "BM_OpenCV_Flip_NewImage/1", 1.0},
                     {"BM_IppMirror/1", "BM_OpenCV_Flip_NewImage/0", 1.0}});
  times.print_levels({{"affine rows", "BM_WarpAffineRows/", ""},
                      {"perspective rows", "BM_WarpPerspectiveRows/", ""},
                      {"flip rows", "BM_FlipRows/", ""},
                      {"flip rows in place", "BM_FlipRowsInPlace/", ""}});
}

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv, report);
}
