// Geometry exports against OpenCV, single-threaded, on a 1920 x 1080 BGRA image: ImageGeometry
// with a small rotation against a bilinear warpAffine, ippRotate by 90 against cv::rotate,
// ippMirror against cv::flip; and the warp, flip and transpose kernels' variants side by side.
// After the run a table gives each time as a multiple of a memcpy of the image and the ratios
// ours / peer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "primitives/core/cpu_features.h"
#include "primitives/core/variants.h"
#include "primitives/warp/warp.h"
#include "primitives/warp/warp_variants.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kAngle = 5;  // degrees: a small rotation

struct Images {
  void* src = ImageCreate();
  void* dst = ImageCreate();
  Images() {
    ImageAllocate(src, kWidth, kHeight, 32);
    ImageAllocate(dst, kWidth, kHeight, 32);
    uint8_t* bits = static_cast<uint8_t*>(ImageGetBits(src));
    const int pitch = ImageGetPitch(src);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < 4 * kWidth; ++x)
        bits[static_cast<std::size_t>(y) * pitch + x] = static_cast<uint8_t>((x * 7 + y * 3) ^ y);
  }
  uint8_t* src_bits() const { return static_cast<uint8_t*>(ImageGetBits(src)); }
  uint8_t* dst_bits() const { return static_cast<uint8_t*>(ImageGetBits(dst)); }
  int pitch() const { return ImageGetPitch(src); }
};

Images& images() {
  static Images* shared = new Images();
  return *shared;
}

bool runnable(int variant) {
  return variant <= qor::select_variant(qor::cpu_feature_mask());
}

void BM_Memcpy(benchmark::State& state) {
  const std::size_t bytes = std::size_t{kWidth} * kHeight * 4;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 0);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
}

void BM_ImageGeometry(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    ImageGeometry(im.dst, im.src, kAngle, 0, 0, 1, 1);
    benchmark::ClobberMemory();
  }
}

void BM_IppRotate90(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    void* turned = ippRotate(im.src, 90);
    benchmark::DoNotOptimize(turned);
    ImageDestroy(turned);
  }
}

void BM_IppMirror(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    void* mirrored = ippMirror(im.src, 0);
    benchmark::DoNotOptimize(mirrored);
    ImageDestroy(mirrored);
  }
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
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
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
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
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
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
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
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
  Images& im = images();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      qor::kWarpKernels[variant].flip_row_in_place(
          im.dst_bits() + static_cast<std::ptrdiff_t>(y) * im.pitch(), kWidth);
    benchmark::ClobberMemory();
  }
}

// 90: a 1080 x 1920 destination reading source columns upward.
void BM_Transpose(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
  Images& im = images();
  const int out_step = kHeight * 4;
  std::vector<uint8_t> out(static_cast<std::size_t>(out_step) * kWidth);
  const uint8_t* first = im.src_bits() + 4 * (kWidth - 1);
  for (auto _ : state) {
    qor::kWarpKernels[variant].transpose(first, im.pitch(), -4, out.data(), out_step,
                                         {kHeight, kWidth});
    benchmark::ClobberMemory();
  }
}

#ifdef QOR_HAVE_OPENCV
cv::Mat cv_source() {
  Images& im = images();
  return cv::Mat(kHeight, kWidth, CV_8UC4, im.src_bits(), im.pitch());
}

void BM_OpenCV_WarpAffineLinear(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat src = cv_source();
  cv::Mat dst(kHeight, kWidth, CV_8UC4);
  const cv::Mat m = cv::getRotationMatrix2D({kWidth / 2.0f, kHeight / 2.0f}, kAngle, 1.0);
  for (auto _ : state) {
    cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    benchmark::ClobberMemory();
  }
}

void BM_OpenCV_Rotate90(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat src = cv_source();
  cv::Mat dst;
  for (auto _ : state) {
    cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
    benchmark::ClobberMemory();
  }
}

// The same into a new image each time, as ippRotate and ippMirror hand back a new object.
void BM_OpenCV_Rotate90_NewImage(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat src = cv_source();
  for (auto _ : state) {
    cv::Mat dst;
    cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
    benchmark::DoNotOptimize(dst.data);
  }
}

void BM_OpenCV_Flip_NewImage(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat src = cv_source();
  for (auto _ : state) {
    cv::Mat dst;
    cv::flip(src, dst, 1);
    benchmark::DoNotOptimize(dst.data);
  }
}

void BM_OpenCV_Flip(benchmark::State& state) {
  cv::setNumThreads(1);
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
BENCHMARK(BM_OpenCV_Flip_NewImage)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IppRotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IppMirror)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IppMirrorEx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpAffineRows)
    ->Arg(qor::kGeneric)
    ->Arg(qor::kSsse3)
    ->Arg(qor::kSse41)
    ->Arg(qor::kAvx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpPerspectiveRows)
    ->Arg(qor::kGeneric)
    ->Arg(qor::kSsse3)
    ->Arg(qor::kSse41)
    ->Arg(qor::kAvx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipRows)
    ->Arg(qor::kGeneric)
    ->Arg(qor::kSsse3)
    ->Arg(qor::kSse41)
    ->Arg(qor::kAvx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipRowsInPlace)
    ->Arg(qor::kGeneric)
    ->Arg(qor::kSse3)
    ->Arg(qor::kSsse3)
    ->Arg(qor::kSse41)
    ->Arg(qor::kAvx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transpose)->Arg(qor::kGeneric)->Arg(qor::kSse3)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      // CPU time: on a shared machine the wall clock also counts the waits for a core.
      if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    const double memcpy_time = time("BM_Memcpy");
    if (memcpy_time <= 0) return;
    std::printf("\n%-34s %10s %10s\n", "benchmark (1920x1080 BGRA)", "cpu ms", "x memcpy");
    for (const auto& [name, t] : times_)
      std::printf("%-34s %10.3f %10.2f\n", name.c_str(), t, t / memcpy_time);
    struct Pair {
      const char* ours;
      const char* peer;
      double target;
    };
    const Pair pairs[] = {{"BM_ImageGeometry", "BM_OpenCV_WarpAffineLinear", 0.5},
                          {"BM_IppRotate90", "BM_OpenCV_Rotate90", 0.5},
                          {"BM_IppRotate90", "BM_OpenCV_Rotate90_NewImage", 0.5},
                          {"BM_IppMirror", "BM_OpenCV_Flip", 1.0},
                          {"BM_IppMirror", "BM_OpenCV_Flip_NewImage", 1.0},
                          {"BM_IppMirrorEx", "BM_OpenCV_Flip", 1.0}};
    std::printf("\n%-20s %-30s %10s %10s\n", "ours", "peer", "ours/peer", "target");
    for (const Pair& p : pairs) {
      const double ours = time(p.ours), peer = time(p.peer);
      if (ours > 0 && peer > 0)
        std::printf("%-20s %-30s %10.2f %10.2f\n", p.ours, p.peer, ours / peer, p.target);
    }
  }

 private:
  double time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  ippSelectVariant();  // the library's load does this; the benchmark links the modules directly
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
