// Morphology on 3840 x 2160 BGRA, single thread: one 3 x 3 dilation and erosion pass, opening,
// closing and gradient through the library's operations, against OpenCV's morphology with a
// replicated border and a memcpy of the image; then the row kernels of each variant. Ratios and
// each variant's speed-up over the reference are printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "ops/morphology/morphology_ops.h"
#include "primitives/core/memory.h"
#include "primitives/morphology/morphology.h"
#include "primitives/morphology/morphology_variants.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

// Times 3 x 3 morphology on one 3840 x 2160 four-byte-per-pixel buffer of random bytes, single
// thread. It covers the public dilate, erode and MorphImage calls, each variant level's row
// kernels, and each level's opening, closing and gradient through morph_adv. When built with
// OpenCV it also times morphologyEx with a replicated border, alongside a memcpy. All benchmarks
// share one lazily built Images. The row-kernel runs read a freshly bordered copy, and morph_adv
// needs a state that ippiMorphAdvInit makes and that is freed afterwards. report then pairs each
// public call with its OpenCV operation and lists each level's kernels.
extern "C" int MorphImage(void* dst, void* src, int operation) noexcept;

// The state's layout, as the primitive defines it, to run one variant's kernels directly.
struct IppiMorphAdvState {
  // morph_adv is handed this member, reached through the pointer that ippiMorphAdvInit fills in.
  qor::MorphAdvStateData data;
};

namespace {

constexpr int kWidth = bench::kUhdWidth, kHeight = bench::kUhdHeight;
constexpr std::size_t kImageBytes = bench::kUhdBytes;

struct Images {
  // The source is filled with random bytes rather than the picture the filter benchmarks use.
  std::vector<uint8_t> pixels = bench::random_bytes(kImageBytes),
                       copy = std::vector<uint8_t>(kImageBytes);
  bench::Bitmap src{kWidth, kHeight, pixels.data()}, dst{kWidth, kHeight};
};

Images& images() {
  // Built on the first call, which comes before any timed loop reads it.
  static Images i;
  return i;
}

void BM_Memcpy(benchmark::State& state) {
  bench::time_memcpy(state, kImageBytes);
}

void BM_DilateOne(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    qor::DilateImageOne(im.dst, im.src, 1);
  bench::set_bytes(state, kImageBytes);
}
void BM_ErodeOne(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    qor::ErodeImageOne(im.dst, im.src);
  bench::set_bytes(state, kImageBytes);
}
// 0 opening, 1 closing, 2 gradient.
void BM_MorphImage(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    MorphImage(im.dst, im.src, static_cast<int>(state.range(0)));
  bench::set_bytes(state, kImageBytes);
}

// The image with two pixels of margin.
qor::AlignedImage bordered() {
  // Returned by value, so each caller gets its own copy. The in-place forms overwrite it, and a
  // fresh copy per benchmark keeps one benchmark's output out of the next one's input. Row y takes
  // picture row y % kHeight, so the last four rows repeat rows 0 to 3.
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
  const int form = static_cast<int>(state.range(0)), variant = bench::level_or_skip(state, 1);
  if (variant < 0) return;
  // Form 1 picks the AC4 dilation, form 3 the C4 erosion, and forms 0 and 2 the C4 dilation.
  qor::Rows3Kernel* const kernel = form == 1   ? qor::kMorphKernels[variant].dilate_ac4
                                   : form == 3 ? qor::kMorphKernels[variant].erode_c4
                                               : qor::kMorphKernels[variant].dilate_c4;
  qor::AlignedImage padded = bordered();
  Images& im = images();
  for (auto _ : state) {
    // Forms 2 and 3 write back where they read, so from the second iteration on each pass works on
    // the previous pass's result; forms 0 and 1 write to copy.
    if (form >= 2)
      qor::run_rows3(kernel, padded.at(2, 2), padded.step(), padded.at(2, 2), padded.step(),
                     {kWidth, kHeight});
    else
      qor::run_rows3(kernel, padded.at(2, 2), padded.step(), im.copy.data(), kWidth * 4,
                     {kWidth, kHeight});
  }
  bench::set_bytes(state, kImageBytes);
}

// Opening (0), closing (1), gradient (2) with the full 3 x 3 element, replicated border, per
// variant: arguments (operation, variant).
void BM_MorphAdvVariant(benchmark::State& state) {
  const int op = static_cast<int>(state.range(0)), variant = bench::level_or_skip(state, 1);
  if (variant < 0) return;
  // All nine entries are set, giving the full 3 x 3 element, anchored below at its centre {1, 1}.
  const uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  IppiMorphAdvState* adv = nullptr;
  // A failed init skips the benchmark with an error before any timing; there is nothing to free in
  // that case.
  if (ippiMorphAdvInit_8u_C4R(&adv, {kWidth, kHeight}, mask, {3, 3}, {1, 1}) != ippStsNoErr)
    return state.SkipWithError("no state");
  Images& im = images();
  const qor::MorphOp ops[] = {qor::MorphOp::kOpen, qor::MorphOp::kClose, qor::MorphOp::kGradient};
  // Reads the unbordered pixels directly and leaves the border to morph_adv and its state.
  for (auto _ : state)
    qor::morph_adv(ops[op], im.pixels.data(), kWidth * 4, im.copy.data(), kWidth * 4,
                   {kWidth, kHeight}, 1, adv->data, qor::kMorphKernels[variant]);
  // Freed once per benchmark, after the timed loop.
  ippiMorphAdvFree(adv);
  bench::set_bytes(state, kImageBytes);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
// Four forms times every level give names ending in /form/level, the prefixes that report() looks
// up.
BENCHMARK(BM_Morph3x3Variant)
    ->ArgsProduct({{0, 1, 2, 3}, bench::levels()})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MorphAdvVariant)
    ->ArgsProduct({{0, 1, 2}, bench::levels()})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DilateOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErodeOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MorphImage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

#ifdef QOR_HAVE_OPENCV
void BM_CvMorph(benchmark::State& state) {
  const cv::Mat src(kHeight, kWidth, CV_8UC4, images().pixels.data());
  cv::Mat dst(kHeight, kWidth, CV_8UC4);
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  // The Arg values are OpenCV's own operation constants, so one value both selects the
  // morphologyEx operation and appears in the benchmark name.
  const int op = static_cast<int>(state.range(0));
  for (auto _ : state)
    cv::morphologyEx(src, dst, op, element, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
  bench::set_bytes(state, kImageBytes);
}
BENCHMARK(BM_CvMorph)
    ->Arg(cv::MORPH_DILATE)
    ->Arg(cv::MORPH_ERODE)
    ->Arg(cv::MORPH_OPEN)
    ->Arg(cv::MORPH_CLOSE)
    ->Arg(cv::MORPH_GRADIENT)
    ->Unit(benchmark::kMillisecond);
#endif

void report(const bench::LeastTimeReporter& times) {
#ifdef QOR_HAVE_OPENCV
  // Rebuilds the registered name from the constant's numeric value, the same way Arg wrote it.
  const auto cv_morph = [](int op) { return "BM_CvMorph/" + std::to_string(op); };
  times.print_peers("BM_Memcpy", "OpenCV",
                    {{"BM_DilateOne", cv_morph(cv::MORPH_DILATE), 1.0},
                     {"BM_ErodeOne", cv_morph(cv::MORPH_ERODE), 1.0},
                     {"BM_MorphImage/0", cv_morph(cv::MORPH_OPEN), 1.0},
                     {"BM_MorphImage/1", cv_morph(cv::MORPH_CLOSE), 1.0},
                     {"BM_MorphImage/2", cv_morph(cv::MORPH_GRADIENT), 1.0}});
#endif
  // Each level's kernels against the reference.
  times.print_levels({{"dilate 3x3 C4", "BM_Morph3x3Variant/0/", ""},
                      {"dilate 3x3 AC4", "BM_Morph3x3Variant/1/", ""},
                      {"dilate 3x3 C4 in place", "BM_Morph3x3Variant/2/", ""},
                      {"erode 3x3 C4 in place", "BM_Morph3x3Variant/3/", ""},
                      {"open 3x3 replicate", "BM_MorphAdvVariant/0/", ""},
                      {"close 3x3 replicate", "BM_MorphAdvVariant/1/", ""},
                      {"gradient 3x3 replicate", "BM_MorphAdvVariant/2/", ""}});
}

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv, report);
}
