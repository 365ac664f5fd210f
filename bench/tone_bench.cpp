// Tone on 3840 x 2160 BGRA, single thread: the gamma table per variant against OpenCV's
// 256-entry table look-up, histogram equalisation (the export) against OpenCV equalising the
// blue, green and red channels (split, equalise each, merge), histogram stretch, the mean and
// white balance, and a memcpy of the image. Prints multiples of memcpy and the ratios after.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "primitives/tone/tone.h"
#include "primitives/tone/tone_variants.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

// The exports take the destination object first and the source second; the loops below pass
// bench::Bitmap objects to them and ignore the int each returns.
extern "C" int HistEqualization(void* dst, void* src) noexcept;
extern "C" int HistogramStretch(void* dst, void* src) noexcept;
extern "C" int GammaCorrect(void* dst, void* src) noexcept;
extern "C" int WhiteBalance(void* dst, void* src, const int* reference) noexcept;

namespace {

// Rows are packed with no padding, so the stride is four bytes per pixel: 3840 * 4 = 15360 bytes.
constexpr int kWidth = bench::kUhdWidth, kHeight = bench::kUhdHeight;
constexpr int kStep = kWidth * 4;
constexpr std::size_t kImageBytes = bench::kUhdBytes;

// Gradients with noise, alpha noise too.
std::vector<uint8_t> picture() {
  std::vector<uint8_t> bgra(kImageBytes);
  // A fixed seed gives the same picture on every run, so loops whose work depends on the data,
  // such as histograms and the near-white scan, time the same input each time.
  std::mt19937 rng(1);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &bgra[(std::size_t{uint32_t(y)} * kWidth + x) * 4];
      const uint32_t noise = static_cast<uint32_t>(rng());
      // Blue follows x and green follows y, each 0..199 plus noise of 0..15, so neither goes past
      // 214. For x = 3839, 3839 * 200 / 3840 gives 199.
      p[0] = static_cast<uint8_t>(x * 200 / kWidth + (noise & 15));
      p[1] = static_cast<uint8_t>(y * 200 / kHeight + ((noise >> 4) & 15));
      // Red follows x + y. The byte cast keeps only the low eight bits, so the ramp wraps. At x +
      // y = 5998 the sum is 1804 plus up to 31 noise before the cast.
      p[2] = static_cast<uint8_t>((x + y) * 77 / 256 + ((noise >> 8) & 31));
      // Alpha takes the top byte of the noise word, which the colour channels do not use.
      p[3] = static_cast<uint8_t>(noise >> 24);
    }
  return bgra;
}

// Members are built in declaration order, so bgra is filled before src_object receives its data
// pointer. Moving bgra below src_object would hand that object a pointer into an empty vector.
struct Images {
  std::vector<uint8_t> bgra = picture(), out = std::vector<uint8_t>(kImageBytes);
  bench::Bitmap src_object{kWidth, kHeight, bgra.data()}, dst_object{kWidth, kHeight};
};

// The static is built on the first call, before any timed loop. Every benchmark then shares one
// picture, and filling it is never timed.
Images& images() {
  static Images i;
  return i;
}

void BM_Memcpy(benchmark::State& state) {
  bench::time_memcpy(state, kImageBytes);
}

// The gamma primitive's loop: bytes 0..2 through the table, byte 3 of the destination kept.
void BM_Gamma(benchmark::State& state) {
  // When the level comes back negative, the function returns before the loop, so nothing is timed
  // for that run.
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  for (auto _ : state) {
    // Reads bgra and writes out, both at kStep, so the source is never overwritten and every
    // iteration sees the same input.
    qor::kToneKernels[variant].remap_colour(im.bgra.data(), kStep, im.out.data(), kStep,
                                            {kWidth, kHeight}, qor::kGammaTable,
                                            qor::AlphaSource::kKeepDestination);
    benchmark::ClobberMemory();
  }
  // Reports one image's bytes per iteration, so the benchmark library can print throughput.
  bench::set_bytes(state, kImageBytes);
}

void BM_GammaCorrect(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    GammaCorrect(im.dst_object, im.src_object);
  bench::set_bytes(state, kImageBytes);
}

void BM_HistEqualization(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    HistEqualization(im.dst_object, im.src_object);
  bench::set_bytes(state, kImageBytes);
}

void BM_HistogramStretch(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    HistogramStretch(im.dst_object, im.src_object);
  bench::set_bytes(state, kImageBytes);
}

void BM_Mean(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  for (auto _ : state) {
    // The sums start at zero on each iteration so they do not grow across runs. DoNotOptimize
    // stops the compiler from dropping the call whose result goes unused.
    double sums[3] = {0, 0, 0};
    qor::kToneKernels[variant].sum_rows(im.bgra.data(), kStep, {kWidth, kHeight}, sums);
    benchmark::DoNotOptimize(sums);
  }
  bench::set_bytes(state, kImageBytes);
}

// The near-white scan of AutoWhiteBalance.
void BM_NearWhite(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  for (auto _ : state) {
    qor::NearWhiteSums sums;
    qor::kToneKernels[variant].near_white_sums(im.bgra.data(), kStep, {kWidth, kHeight}, &sums);
    benchmark::DoNotOptimize(sums);
  }
  bench::set_bytes(state, kImageBytes);
}

// The offset loop of WhiteBalance.
void BM_Offsets(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  // Per-channel offsets. One is negative and one lies above 255.
  const int offset[3] = {12, -7, 300};
  for (auto _ : state)
    qor::kToneKernels[variant].add_offsets(im.bgra.data(), kStep, im.out.data(), kStep,
                                           {kWidth, kHeight}, offset);
  bench::set_bytes(state, kImageBytes);
}

void BM_WhiteBalance(benchmark::State& state) {
  Images& im = images();
  const int reference[3] = {200, 180, 160};
  for (auto _ : state)
    WhiteBalance(im.dst_object, im.src_object, reference);
  bench::set_bytes(state, kImageBytes);
}

#ifdef QOR_HAVE_OPENCV
void BM_CvLut(benchmark::State& state) {
  const cv::Mat src(kHeight, kWidth, CV_8UC4, images().bgra.data());
  // cv::Mat takes a non-const pointer, hence the cast; LUT only reads the table. With a
  // one-channel table, OpenCV maps all four channels, alpha included.
  const cv::Mat table(1, 256, CV_8UC1, const_cast<uint8_t*>(qor::kGammaTable));
  // LUT allocates dst on the first pass and reuses it afterwards, because the size and type stay
  // the same.
  cv::Mat dst;
  for (auto _ : state)
    cv::LUT(src, table, dst);
  bench::set_bytes(state, kImageBytes);
}

void BM_CvEqualizeChannels(benchmark::State& state) {
  const cv::Mat src(kHeight, kWidth, CV_8UC4, images().bgra.data());
  std::vector<cv::Mat> channels;
  cv::Mat dst;
  for (auto _ : state) {
    // split yields four planes. Only blue, green and red are equalised; alpha goes back through
    // merge unchanged.
    cv::split(src, channels);
    for (int c = 0; c < 3; ++c)
      cv::equalizeHist(channels[c], channels[c]);
    cv::merge(channels, dst);
  }
  bench::set_bytes(state, kImageBytes);
}
BENCHMARK(BM_CvLut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvEqualizeChannels)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
// each_level registers one run per kernel level, with the level as range(0).
BENCHMARK(BM_Gamma)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GammaCorrect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistEqualization)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mean)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearWhite)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Offsets)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhiteBalance)->Unit(benchmark::kMillisecond);

// Each conversion against memcpy and OpenCV.
void report(const bench::LeastTimeReporter& times) {
  const double memcpy_ms = times.time("BM_Memcpy");
  if (memcpy_ms <= 0) return;
  // ours and peer are benchmark names looked up in the recorded times; target is printed beside
  // the measured ratio.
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
    const double ours = times.time(row.ours), peer = times.time(row.peer);
    // When the peer time is not positive, for example without OpenCV, the ratio column prints 0.
    std::printf("%-22s %9.2f %9.2f %9.2f %9.2f %9.3f %7.2f\n", row.what, ours, ours / memcpy_ms,
                peer, peer / memcpy_ms, peer > 0 ? ours / peer : 0.0, row.target);
  }
  for (const char* name : {"BM_HistogramStretch", "BM_WhiteBalance"})
    std::printf("%-22s %9.2f %9.2f\n", name + 3, times.time(name), times.time(name) / memcpy_ms);
  times.print_levels({{"gamma", "BM_Gamma/", ""},
                      {"mean", "BM_Mean/", ""},
                      {"near white", "BM_NearWhite/", ""},
                      {"offsets", "BM_Offsets/", ""}});
}

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv, report);
}
