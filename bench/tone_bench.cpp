// Tone on 3840 x 2160 BGRA, single thread: the gamma table per variant against OpenCV's
// 256-entry table look-up, histogram equalisation (the export) against OpenCV equalising the
// blue, green and red channels (split, equalise each, merge), the mean and white balance, and a
// memcpy of the image. Prints multiples of memcpy and the ratios after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "primitives/core/cpu_features.h"
#include "primitives/tone/tone.h"
#include "primitives/tone/tone_variants.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

extern "C" int HistEqualization(void* dst, void* src) noexcept;
extern "C" int GammaCorrect(void* dst, void* src) noexcept;
extern "C" int WhiteBalance(void* dst, void* src, const int* reference) noexcept;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
constexpr int kStep = kWidth * 4;
constexpr std::size_t kImageBytes = std::size_t{kWidth} * kHeight * 4;

struct Images {
  std::vector<uint8_t> bgra, out;
  void* src_object = ImageCreate();
  void* dst_object = ImageCreate();
  Images() : bgra(kImageBytes), out(kImageBytes) {
    std::mt19937 rng(1);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &bgra[(std::size_t{uint32_t(y)} * kWidth + x) * 4];
        const uint32_t noise = static_cast<uint32_t>(rng());
        p[0] = static_cast<uint8_t>(x * 200 / kWidth + (noise & 15));
        p[1] = static_cast<uint8_t>(y * 200 / kHeight + ((noise >> 4) & 15));
        p[2] = static_cast<uint8_t>((x + y) * 77 / 256 + ((noise >> 8) & 31));
        p[3] = static_cast<uint8_t>(noise >> 24);
      }
    ImageAllocate(src_object, kWidth, kHeight, 32);
    ImageAllocate(dst_object, kWidth, kHeight, 32);
    std::memcpy(ImageGetBits(src_object), bgra.data(), kImageBytes);
  }
  ~Images() {
    ImageDestroy(src_object);
    ImageDestroy(dst_object);
  }
};

Images& images() {
  static Images i;
  return i;
}

double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

bool runnable(int variant) {
  return bench::variant_runnable(variant);
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageBytes));
}

void BM_Memcpy(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    std::memcpy(im.out.data(), im.bgra.data(), kImageBytes);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

// The gamma primitive's loop: bytes 0..2 through the table, byte 3 of the destination kept.
void BM_Gamma(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
  Images& im = images();
  for (auto _ : state) {
    qor::kToneKernels[variant].remap_colour(im.bgra.data(), kStep, im.out.data(), kStep,
                                            {kWidth, kHeight}, qor::kGammaTable,
                                            qor::AlphaSource::kKeepDestination);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_GammaCorrect(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    GammaCorrect(im.dst_object, im.src_object);
  set_bytes(state);
}

void BM_HistEqualization(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    HistEqualization(im.dst_object, im.src_object);
  set_bytes(state);
}

void BM_Mean(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
  Images& im = images();
  for (auto _ : state) {
    double sums[3] = {0, 0, 0};
    qor::kToneKernels[variant].sum_rows(im.bgra.data(), kStep, {kWidth, kHeight}, sums);
    benchmark::DoNotOptimize(sums);
  }
  set_bytes(state);
}

// The near-white scan of AutoWhiteBalance.
void BM_NearWhite(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
  Images& im = images();
  for (auto _ : state) {
    qor::NearWhiteSums sums;
    qor::kToneKernels[variant].near_white_sums(im.bgra.data(), kStep, {kWidth, kHeight}, &sums);
    benchmark::DoNotOptimize(sums);
  }
  set_bytes(state);
}

// The offset loop of WhiteBalance.
void BM_Offsets(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
  Images& im = images();
  const int offset[3] = {12, -7, 300};
  for (auto _ : state)
    qor::kToneKernels[variant].add_offsets(im.bgra.data(), kStep, im.out.data(), kStep,
                                           {kWidth, kHeight}, offset);
  set_bytes(state);
}

void BM_WhiteBalance(benchmark::State& state) {
  Images& im = images();
  const int reference[3] = {200, 180, 160};
  for (auto _ : state)
    WhiteBalance(im.dst_object, im.src_object, reference);
  set_bytes(state);
}

#ifdef QOR_HAVE_OPENCV
void BM_CvLut(benchmark::State& state) {
  const cv::Mat src(kHeight, kWidth, CV_8UC4, images().bgra.data());
  const cv::Mat table(1, 256, CV_8UC1, const_cast<uint8_t*>(qor::kGammaTable));
  cv::Mat dst;
  for (auto _ : state)
    cv::LUT(src, table, dst);
  set_bytes(state);
}

void BM_CvEqualizeChannels(benchmark::State& state) {
  const cv::Mat src(kHeight, kWidth, CV_8UC4, images().bgra.data());
  std::vector<cv::Mat> channels;
  cv::Mat dst;
  for (auto _ : state) {
    cv::split(src, channels);
    for (int c = 0; c < 3; ++c)
      cv::equalizeHist(channels[c], channels[c]);
    cv::merge(channels, dst);
  }
  set_bytes(state);
}
BENCHMARK(BM_CvLut)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CvEqualizeChannels)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
#endif

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Gamma)
    ->Arg(qor::kGeneric)
    ->Arg(qor::kSsse3)
    ->Arg(qor::kSse41)
    ->Arg(qor::kAvx2)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_GammaCorrect)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_HistEqualization)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Mean)
    ->Arg(qor::kGeneric)
    ->Arg(qor::kSsse3)
    ->Arg(qor::kSse41)
    ->Arg(qor::kAvx2)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_NearWhite)
    ->Arg(qor::kGeneric)
    ->Arg(qor::kSsse3)
    ->Arg(qor::kSse41)
    ->Arg(qor::kAvx2)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Offsets)
    ->Arg(qor::kGeneric)
    ->Arg(qor::kSsse3)
    ->Arg(qor::kSse41)
    ->Arg(qor::kAvx2)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_WhiteBalance)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

// Collects CPU times (steadier than wall time on a shared machine) for the ratios.
class RatioReporter : public bench::LeastTimeReporter {
 public:
  void PrintRatios() const {
    const double memcpy_ms = time("BM_Memcpy");
    if (memcpy_ms <= 0) return;
    struct Row {
      const char* what;
      std::string ours, peer;
      double target;
    };
    const Row rows[] = {
        {"gamma (table loop)", "BM_Gamma/" + std::to_string(qor::kAvx2), "BM_CvLut", 0.5},
        {"GammaCorrect (export)", "BM_GammaCorrect", "BM_CvLut", 0.0},
        {"HistEqualization", "BM_HistEqualization", "BM_CvEqualizeChannels", 0.5},
    };
    std::printf("\nmemcpy of the image: %.2f ms\n", memcpy_ms);
    std::printf("%-22s %9s %9s %9s %9s %9s %7s\n", "operation", "ours ms", "x memcpy", "OpenCV",
                "x memcpy", "ours/cv", "target");
    for (const Row& row : rows) {
      const double ours = time(row.ours), peer = time(row.peer);
      std::printf("%-22s %9.2f %9.2f %9.2f %9.2f %9.3f %7.2f\n", row.what, ours, ours / memcpy_ms,
                  peer, peer / memcpy_ms, peer > 0 ? ours / peer : 0.0, row.target);
    }
    for (const char* name : {"BM_Gamma/0", "BM_Gamma/2", "BM_Gamma/4", "BM_Gamma/6", "BM_Mean/0",
                             "BM_Mean/2", "BM_Mean/4", "BM_Mean/6", "BM_NearWhite/0",
                             "BM_NearWhite/2", "BM_NearWhite/4", "BM_NearWhite/6", "BM_Offsets/0",
                             "BM_Offsets/2", "BM_Offsets/4", "BM_Offsets/6", "BM_WhiteBalance"})
      std::printf("%-22s %9.2f %9.2f\n", name, time(name), time(name) / memcpy_ms);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ippSelectVariant();
#ifdef QOR_HAVE_OPENCV
  cv::setNumThreads(1);
#endif
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
