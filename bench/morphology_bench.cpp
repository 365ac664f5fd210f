// Morphology on 3840 x 2160 BGRA, single thread: one 3 x 3 dilation and erosion pass, opening,
// closing and gradient through the library's operations, against OpenCV's morphology with a
// replicated border and a memcpy of the image; then the row kernels of each variant. Ratios and
// each variant's speed-up over the reference are printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "ops/morphology/morphology_ops.h"
#include "primitives/core/cpu_features.h"
#include "primitives/core/memory.h"
#include "primitives/morphology/morphology.h"
#include "primitives/morphology/morphology_variants.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

extern "C" int MorphImage(void* dst, void* src, int operation) noexcept;

// The state's layout, as the primitive defines it, to run one variant's kernels directly.
struct IppiMorphAdvState {
  qor::MorphAdvStateData data;
};

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
constexpr std::size_t kImageBytes = std::size_t{kWidth} * kHeight * 4;

struct Images {
  std::vector<uint8_t> pixels, copy;
  void* src = ImageCreate();
  void* dst = ImageCreate();
  Images() : pixels(kImageBytes), copy(kImageBytes) {
    std::mt19937 rng(1);
    for (uint8_t& b : pixels)
      b = static_cast<uint8_t>(rng());
    ImageAllocate(src, kWidth, kHeight, 32);
    ImageAllocate(dst, kWidth, kHeight, 32);
    std::memcpy(ImageGetBits(src), pixels.data(), kImageBytes);
  }
  ~Images() {
    ImageDestroy(src);
    ImageDestroy(dst);
  }
};

Images& images() {
  static Images i;
  return i;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageBytes));
}

void BM_Memcpy(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    std::memcpy(im.copy.data(), im.pixels.data(), kImageBytes);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_DilateOne(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    qor::DilateImageOne(im.dst, im.src, 1);
  set_bytes(state);
}
void BM_ErodeOne(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    qor::ErodeImageOne(im.dst, im.src);
  set_bytes(state);
}
// 0 opening, 1 closing, 2 gradient.
void BM_MorphImage(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    MorphImage(im.dst, im.src, static_cast<int>(state.range(0)));
  set_bytes(state);
}

bool runnable(benchmark::State& state, int variant) {
  if (bench::variant_runnable(variant)) return true;
  state.SkipWithError("variant not runnable here");
  return false;
}

// The image with two pixels of margin.
qor::AlignedImage bordered() {
  qor::AlignedImage image = qor::AlignedImage::c4(kWidth + 4, kHeight + 4);
  for (int y = 0; y < kHeight + 4; ++y)
    std::memcpy(image.at(0, y),
                images().pixels.data() + static_cast<std::size_t>(y % kHeight) * kWidth * 4,
                static_cast<std::size_t>(kWidth) * 4);
  return image;
}

// 3 x 3 rows per variant: arguments (form, variant); form 0 dilation C4, 1 dilation AC4,
// 2 dilation C4 in place, 3 erosion C4 in place.
void BM_Morph3x3Variant(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0)), variant = static_cast<int>(state.range(1));
  if (!runnable(state, variant)) return;
  qor::Rows3Kernel* const kernel = form == 1   ? qor::kMorphKernels[variant].dilate_ac4
                                   : form == 3 ? qor::kMorphKernels[variant].erode_c4
                                               : qor::kMorphKernels[variant].dilate_c4;
  qor::AlignedImage padded = bordered();
  Images& im = images();
  for (auto _ : state) {
    if (form >= 2)
      qor::run_rows3(kernel, padded.at(2, 2), padded.step(), padded.at(2, 2), padded.step(),
                     {kWidth, kHeight});
    else
      qor::run_rows3(kernel, padded.at(2, 2), padded.step(), im.copy.data(), kWidth * 4,
                     {kWidth, kHeight});
  }
  set_bytes(state);
}

// Opening (0), closing (1), gradient (2) with the full 3 x 3 element, replicated border, per
// variant: arguments (operation, variant).
void BM_MorphAdvVariant(benchmark::State& state) {
  const int op = static_cast<int>(state.range(0)), variant = static_cast<int>(state.range(1));
  if (!runnable(state, variant)) return;
  const uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  IppiMorphAdvState* adv = nullptr;
  if (ippiMorphAdvInit_8u_C4R(&adv, {kWidth, kHeight}, mask, {3, 3}, {1, 1}) != ippStsNoErr)
    return state.SkipWithError("no state");
  Images& im = images();
  const qor::MorphOp ops[] = {qor::MorphOp::kOpen, qor::MorphOp::kClose, qor::MorphOp::kGradient};
  for (auto _ : state)
    qor::morph_adv(ops[op], im.pixels.data(), kWidth * 4, im.copy.data(), kWidth * 4,
                   {kWidth, kHeight}, 1, adv->data, qor::kMorphKernels[variant]);
  ippiMorphAdvFree(adv);
  set_bytes(state);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Morph3x3Variant)
    ->ArgsProduct({{0, 1, 2, 3}, {qor::kGeneric, qor::kSsse3, qor::kSse41, qor::kAvx2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MorphAdvVariant)
    ->ArgsProduct({{0, 1, 2}, {qor::kGeneric, qor::kSsse3, qor::kSse41, qor::kAvx2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DilateOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErodeOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MorphImage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

#ifdef QOR_HAVE_OPENCV
void BM_CvMorph(benchmark::State& state) {
  const cv::Mat src(kHeight, kWidth, CV_8UC4, images().pixels.data());
  cv::Mat dst(kHeight, kWidth, CV_8UC4);
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  const int op = static_cast<int>(state.range(0));
  for (auto _ : state)
    cv::morphologyEx(src, dst, op, element, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
  set_bytes(state);
}
BENCHMARK(BM_CvMorph)
    ->Arg(cv::MORPH_DILATE)
    ->Arg(cv::MORPH_ERODE)
    ->Arg(cv::MORPH_OPEN)
    ->Arg(cv::MORPH_CLOSE)
    ->Arg(cv::MORPH_GRADIENT)
    ->Unit(benchmark::kMillisecond);
#endif

class RatioReporter : public bench::LeastTimeReporter {
 public:
  void PrintRatios() const {
    const double memcpy_ms = time("BM_Memcpy");
    if (memcpy_ms <= 0) return;
    std::printf("\n%-20s %8s %8s | %-16s %8s %8s | %6s %7s\n", "ours", "ms", "xmemcpy", "OpenCV",
                "ms", "xmemcpy", "ratio", "target");
    [[maybe_unused]] const auto row = [&](const std::string& ours, const std::string& peer) {
      const double a = time(ours), b = time(peer);
      if (a <= 0) return;
      std::printf("%-20s %8.2f %8.2f | %-16s %8.2f %8.2f | %6.2f %7.2f\n", ours.c_str(), a,
                  a / memcpy_ms, peer.c_str(), b, b > 0 ? b / memcpy_ms : 0, b > 0 ? a / b : 0,
                  1.0);
    };
#ifdef QOR_HAVE_OPENCV
    row("BM_DilateOne", "BM_CvMorph/" + std::to_string(cv::MORPH_DILATE));
    row("BM_ErodeOne", "BM_CvMorph/" + std::to_string(cv::MORPH_ERODE));
    row("BM_MorphImage/0", "BM_CvMorph/" + std::to_string(cv::MORPH_OPEN));
    row("BM_MorphImage/1", "BM_CvMorph/" + std::to_string(cv::MORPH_CLOSE));
    row("BM_MorphImage/2", "BM_CvMorph/" + std::to_string(cv::MORPH_GRADIENT));
#endif
    // Each variant's kernels against the reference (speed-up = generic time / variant time).
    std::printf("\n%-26s %9s %9s %9s %9s %8s %8s %8s\n", "kernels", "generic", "SSSE3", "SSE4.1",
                "AVX2", "x SSSE3", "x SSE4.1", "x AVX2");
    const auto variants = [&](const char* label, const std::string& prefix) {
      const double g = time(prefix + "0"), s3 = time(prefix + "2"), s4 = time(prefix + "4"),
                   a = time(prefix + "6");
      if (g <= 0) return;
      std::printf("%-26s %9.2f %9.2f %9.2f %9.2f %8.2f %8.2f %8.2f\n", label, g, s3, s4, a,
                  s3 > 0 ? g / s3 : 0, s4 > 0 ? g / s4 : 0, a > 0 ? g / a : 0);
    };
    variants("dilate 3x3 C4", "BM_Morph3x3Variant/0/");
    variants("dilate 3x3 AC4", "BM_Morph3x3Variant/1/");
    variants("dilate 3x3 C4 in place", "BM_Morph3x3Variant/2/");
    variants("erode 3x3 C4 in place", "BM_Morph3x3Variant/3/");
    variants("open 3x3 replicate", "BM_MorphAdvVariant/0/");
    variants("close 3x3 replicate", "BM_MorphAdvVariant/1/");
    variants("gradient 3x3 replicate", "BM_MorphAdvVariant/2/");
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
