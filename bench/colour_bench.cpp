// Colour-space primitives on 3840 x 2160 BGRA, single thread, per variant: the YCbCr 4:2:0
// conversions, grey, HSV and HLS both ways, against OpenCV's BGRA <-> I420, BGRA -> grey and
// full-range hue conversions (three-channel HSV/HLS, as OpenCV keeps them) and a memcpy of the
// image; and the RGBToGray export (a new image of grey pixels) against OpenCV's BGRA -> grey ->
// BGRA into new matrices. Prints each figure as a multiple of memcpy and the ratio to OpenCV
// after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "primitives/colour/colour.h"
#include "primitives/colour/colour_variants.h"
#include "qorimaging/QORImaging.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = bench::kUhdWidth, kHeight = bench::kUhdHeight;
// Rows are packed, four bytes a pixel, so one BGRA row is 15360 bytes.
constexpr int kStep = kWidth * 4;
constexpr std::size_t kImageBytes = bench::kUhdBytes;
// The Y plane is 8,294,400 bytes; planes holds it plus two quarter-size chroma planes, 1.5 times
// that in all.
constexpr std::size_t kLumaBytes = std::size_t{kWidth} * kHeight;

// A photograph-like picture: smooth gradients with noise, so that every hue and saturation
// branch is taken.
struct Images {
  // bgra is the source picture, out the destination of most kernels, copy holds a forward
  // conversion's result for the inverse benchmarks, and planes is the 4:2:0 buffer.
  std::vector<uint8_t> bgra, out, copy, planes;
  Images() : bgra(kImageBytes), out(kImageBytes), copy(kImageBytes), planes(kLumaBytes * 3 / 2) {
    std::mt19937 rng(1);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &bgra[(std::size_t{uint32_t(y)} * kWidth + x) * 4];
        const uint32_t noise = static_cast<uint32_t>(rng());
        // Each ramp wraps through the uint8_t cast: at x = 3839 the ramp is 3839 * 255 / 3840 =
        // 254, and noise 15 makes 269, stored as 13.
        p[0] = static_cast<uint8_t>(x * 255 / kWidth + (noise & 15));
        p[1] = static_cast<uint8_t>(y * 255 / kHeight + ((noise >> 4) & 15));
        p[2] = static_cast<uint8_t>((x + y) * 97 / 256 + ((noise >> 8) & 31));
        p[3] = 255;
      }
    // The 4:2:0 planes start as independent noise, not a conversion of bgra.
    for (uint8_t& b : planes)
      b = static_cast<uint8_t>(rng());
  }
  uint8_t* plane(int i) {
    // Plane offsets are 0, kLumaBytes and kLumaBytes plus a quarter of it; for i = 2 that is
    // 8,294,400 + 2,073,600 = 10,368,000, each chroma plane being 1920 x 1080.
    return planes.data() + (i == 0 ? 0 : kLumaBytes + (i - 1) * kLumaBytes / 4);
  }
};

Images& images() {
  // Built once, on the first benchmark's call, before that run's timed loop.
  static Images i;
  return i;
}

void BM_Memcpy(benchmark::State& state) {
  bench::time_memcpy(state, kImageBytes);
}

void BM_BGRToYCbCr420(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  uint8_t* const planes[3] = {im.plane(0), im.plane(1), im.plane(2)};
  // The chroma planes have half the width, so their rows are kWidth / 2 bytes apart.
  const int steps[3] = {kWidth, kWidth / 2, kWidth / 2};
  for (auto _ : state) {
    // Writes into the shared planes buffer, which BM_YCbCr420ToBGR and BM_CvI420ToBGRA also read,
    // so what they read depends on which benchmarks ran earlier.
    qor::kColourKernels[variant].bgr_to_ycbcr420(im.bgra.data(), kStep, planes, steps,
                                                 {kWidth, kHeight});
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

void BM_YCbCr420ToBGR(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  const uint8_t* const planes[3] = {im.plane(0), im.plane(1), im.plane(2)};
  const int steps[3] = {kWidth, kWidth / 2, kWidth / 2};
  for (auto _ : state) {
    qor::kColourKernels[variant].ycbcr420_to_bgr(planes, steps, im.out.data(), kStep,
                                                 {kWidth, kHeight}, 255);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

void BM_RGBToGray(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  for (auto _ : state) {
    // Grey output is one byte a pixel with rows kWidth bytes apart; it fits in the first quarter
    // of out.
    qor::kColourKernels[variant].rgb_to_gray(im.bgra.data(), kStep, im.out.data(), kWidth,
                                             {kWidth, kHeight});
    benchmark::ClobberMemory();
  }
  // Bytes are counted as the BGRA input, as in every benchmark here, so every figure sits on the
  // same memcpy scale.
  bench::set_bytes(state, kImageBytes);
}

// The export: a new image object of grey pixels each time, destroyed again.
void BM_RGBToGrayNewImage(benchmark::State& state) {
  // The image object is built and filled on the first run only, so the copy into it stays outside
  // every timed loop.
  static const bench::Bitmap* src = new bench::Bitmap(kWidth, kHeight, images().bgra.data());
  for (auto _ : state) {
    // Each iteration times the export's allocation and conversion together with ImageDestroy.
    void* grey = RGBToGray(*src);
    benchmark::DoNotOptimize(grey);
    ImageDestroy(grey);
  }
  bench::set_bytes(state, kImageBytes);
}

// The four per-pixel float conversions; range(1) picks the kernel. The inverse ones read the
// forward one's output, as a host would.
qor::PixelKernel* qor::ColourKernels::*const kPixelKernels[] = {
    &qor::ColourKernels::rgb_to_hsv, &qor::ColourKernels::hsv_to_rgb,
    &qor::ColourKernels::bgr_to_hls, &qor::ColourKernels::hls_to_rgb};

void BM_Pixel(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Images& im = images();
  // range(1) indexes kPixelKernels: even values are forward conversions, odd values their
  // inverses.
  const int which = static_cast<int>(state.range(1));
  const std::vector<uint8_t>* input = &im.bgra;
  // For an inverse, its forward kernel at index which - 1 runs once untimed; for which = 3,
  // bgr_to_hls fills copy and only hls_to_rgb is then timed on it.
  if (which % 2 == 1) {
    (qor::kColourKernels[variant].*kPixelKernels[which - 1])(im.bgra.data(), kStep, im.copy.data(),
                                                             kStep, {kWidth, kHeight});
    input = &im.copy;
  }
  for (auto _ : state) {
    (qor::kColourKernels[variant].*kPixelKernels[which])(input->data(), kStep, im.out.data(), kStep,
                                                         {kWidth, kHeight});
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

#ifdef QOR_HAVE_OPENCV
cv::Mat bgra_mat() {
  // The matrix wraps the shared buffer in place, so no copy of the picture is made.
  return cv::Mat(kHeight, kWidth, CV_8UC4, images().bgra.data());
}

void BM_CvBGRAToI420(benchmark::State& state) {
  const cv::Mat src = bgra_mat();
  // cvtColor allocates dst on the first iteration; later iterations reuse it because its size and
  // type do not change.
  cv::Mat dst;
  for (auto _ : state)
    cv::cvtColor(src, dst, cv::COLOR_BGRA2YUV_I420);
  bench::set_bytes(state, kImageBytes);
}

void BM_CvI420ToBGRA(benchmark::State& state) {
  // I420 as one single-channel matrix of 3240 rows of 3840 bytes, the same layout plane() indexes.
  const cv::Mat src(kHeight * 3 / 2, kWidth, CV_8UC1, images().planes.data());
  cv::Mat dst;
  for (auto _ : state)
    cv::cvtColor(src, dst, cv::COLOR_YUV2BGRA_I420);
  bench::set_bytes(state, kImageBytes);
}

void BM_CvBGRAToGray(benchmark::State& state) {
  const cv::Mat src = bgra_mat();
  cv::Mat dst;
  for (auto _ : state)
    cv::cvtColor(src, dst, cv::COLOR_BGRA2GRAY);
  bench::set_bytes(state, kImageBytes);
}

// The export's work in OpenCV: grey, then grey back to four channels, into new matrices.
void BM_CvBGRAToGrayToBGRA(benchmark::State& state) {
  const cv::Mat src = bgra_mat();
  for (auto _ : state) {
    // Fresh matrices in every iteration, so allocation is timed, as with the export.
    cv::Mat grey, dst;
    cv::cvtColor(src, grey, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(grey, dst, cv::COLOR_GRAY2BGRA);
    benchmark::DoNotOptimize(dst.data);
  }
  bench::set_bytes(state, kImageBytes);
}

// range(0): 0 BGR -> HSV, 1 HSV -> BGR, 2 BGR -> HLS, 3 HLS -> BGR, all full range (hue 0..255).
void BM_CvHue(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const cv::Mat src = bgra_mat();
  const int forward = which < 2 ? cv::COLOR_BGR2HSV_FULL : cv::COLOR_BGR2HLS_FULL;
  const int inverse = which < 2 ? cv::COLOR_HSV2BGR_FULL : cv::COLOR_HLS2BGR_FULL;
  cv::Mat three, dst;
  // The forward conversion runs once before the loop so that three holds three-channel HSV or HLS
  // for the inverse runs.
  cv::cvtColor(src, three, forward);
  for (auto _ : state) {
    if (which % 2 == 0)
      cv::cvtColor(src, dst, forward);
    else
      cv::cvtColor(three, dst, inverse, 4);
  }
  bench::set_bytes(state, kImageBytes);
}
BENCHMARK(BM_CvBGRAToI420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvI420ToBGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvBGRAToGray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvBGRAToGrayToBGRA)->Unit(benchmark::kMillisecond);
// Runs are named BM_CvHue/0 to BM_CvHue/3, the names report looks up.
BENCHMARK(BM_CvHue)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BGRToYCbCr420)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YCbCr420ToBGR)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBToGray)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBToGrayNewImage)->Unit(benchmark::kMillisecond);
// Runs are named BM_Pixel/<level>/<which>, one for each level and each of the four conversions.
BENCHMARK(BM_Pixel)->ArgsProduct({bench::levels(), {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// Each conversion against memcpy and OpenCV.
void report(const bench::LeastTimeReporter& times) {
  const double memcpy_ms = times.time("BM_Memcpy");
  // Nothing is printed when BM_Memcpy did not run, since every column divides by its time.
  if (memcpy_ms <= 0) return;
  struct Row {
    const char* what;
    std::string ours, peer;
    double target;
  };
  // Only the AVX2 runs are compared with OpenCV; when that level was skipped, time() gives 0 and
  // the ours columns print 0.
  const std::string best = std::to_string(qor::kAvx2);
  const Row rows[] = {
      {"BGRA -> YCbCr 4:2:0", "BM_BGRToYCbCr420/" + best, "BM_CvBGRAToI420", 1.0},
      {"YCbCr 4:2:0 -> BGRA", "BM_YCbCr420ToBGR/" + best, "BM_CvI420ToBGRA", 1.0},
      {"grey", "BM_RGBToGray/" + best, "BM_CvBGRAToGray", 1.0},
      {"grey, new image", "BM_RGBToGrayNewImage", "BM_CvBGRAToGrayToBGRA", 1.0},
      {"RGB -> HSV", "BM_Pixel/" + best + "/0", "BM_CvHue/0", 1.0},
      {"HSV -> RGB", "BM_Pixel/" + best + "/1", "BM_CvHue/1", 1.0},
      {"BGR -> HLS", "BM_Pixel/" + best + "/2", "BM_CvHue/2", 1.0},
      {"HLS -> RGB", "BM_Pixel/" + best + "/3", "BM_CvHue/3", 1.0},
  };
  std::printf("\nmemcpy of the image: %.2f ms\n", memcpy_ms);
  std::printf("%-22s %9s %9s %9s %9s %9s %7s\n", "conversion", "ours ms", "x memcpy", "OpenCV",
              "x memcpy", "ours/cv", "target");
  for (const Row& row : rows) {
    const double ours = times.time(row.ours), peer = times.time(row.peer);
    // Without OpenCV the peer times are 0, and the ratio column then prints 0 rather than dividing
    // by it.
    std::printf("%-22s %9.2f %9.2f %9.2f %9.2f %9.3f %7.2f\n", row.what, ours, ours / memcpy_ms,
                peer, peer / memcpy_ms, peer > 0 ? ours / peer : 0.0, row.target);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv, report);
}
