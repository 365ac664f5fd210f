// Neighbourhood filters on 3840 x 2160 BGRA, single thread: the box filter (FilterBox and
// BlurImage at radius 1, 5, 20), the square median (radius 1, 2), one pass of the Gaussian and
// of the sharpen, against the same work in OpenCV and a memcpy of the image. The kernels of each
// variant are timed through the box, 3-row and median primitives. Ratios and each variant's
// speed-up over the reference are printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "ops/filter/filter_ops.h"
#include "primitives/core/memory.h"
#include "primitives/filter/filter.h"
#include "primitives/filter/filter_variants.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

// Times neighbourhood filters on one 3840 x 2160 four-byte-per-pixel picture, single thread. It
// covers the library's public filter calls, their primitives run once per variant level on
// bordered copies, and, when built with OpenCV, OpenCV calls doing the same or the nearest work. A
// memcpy of the image is timed alongside them. Every benchmark shares one lazily built Images,
// reads its source and writes to dst, grown or the copy buffer. After the run, report pairs each
// public call with its OpenCV peer, prints the radius 20 over radius 1 box ratio and lists each
// level's primitive times.
extern "C" int BlurImage(void* dst, void* src, int r) noexcept;
extern "C" int FilterSharpen(void* dst, void* src, int n) noexcept;

namespace {

// Both dimensions and the byte size come from the shared bench header, so every benchmark here and
// the memcpy time the same image size.
constexpr int kWidth = bench::kUhdWidth, kHeight = bench::kUhdHeight;
constexpr std::size_t kImageBytes = bench::kUhdBytes;

// Members are built in declaration order, so pixels already holds the picture when src wraps its
// data. The primitives write raw output into copy, the public calls write into dst, and grown,
// left default-constructed, is BlurImage's destination.
struct Images {
  std::vector<uint8_t> pixels = bench::uhd_picture(), copy = std::vector<uint8_t>(kImageBytes);
  bench::Bitmap src{kWidth, kHeight, pixels.data()}, dst{kWidth, kHeight}, grown;
};

Images& images() {
  // A function-local static built on the first call; each benchmark calls images() before its
  // timed loop, so building the picture never counts toward a timing.
  static Images i;
  return i;
}

void BM_Memcpy(benchmark::State& state) {
  bench::time_memcpy(state, kImageBytes);
}

void BM_FilterBox(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    qor::FilterBox(im.dst, im.src, static_cast<int>(state.range(0)));
  // Reports one image's bytes per iteration, so throughput reads directly against BM_Memcpy.
  bench::set_bytes(state, kImageBytes);
}

void BM_BlurImage(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    BlurImage(im.grown, im.src, static_cast<int>(state.range(0)));
  bench::set_bytes(state, kImageBytes);
}

// The box primitive alone on a bordered image, per variant (radius 5).
void BM_BoxPrimitiveVariant(benchmark::State& state) {
  // A negative level from level_or_skip ends the benchmark before any timing.
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  const int r = 5;
  // A margin of r on every side lets the kernel read r pixels beyond each edge of the kWidth x
  // kHeight region starting at (r, r); at r = 5 the buffer is 3850 x 2170 pixels.
  qor::AlignedImage padded = qor::AlignedImage::c4(kWidth + 2 * r, kHeight + 2 * r);
  // Fills all step times height bytes, padding included, so every byte the kernel can read is
  // initialised; the values do not come from the picture.
  std::memset(padded.data(), 7, static_cast<std::size_t>(padded.step()) * padded.height());
  Images& im = images();
  // The window is 11 x 11 (2r + 1), anchored at its centre over four channels, and the output goes
  // into copy as tightly packed rows of kWidth * 4 bytes.
  for (auto _ : state)
    qor::filter_box(padded.at(r, r), padded.step(), im.copy.data(), kWidth * 4, {kWidth, kHeight},
                    {2 * r + 1, 2 * r + 1}, {r, r}, 4, qor::kFilterKernels[variant]);
  bench::set_bytes(state, kImageBytes);
}

// The image with two pixels of margin, for the kernels of each variant.
const qor::AlignedImage& bordered() {
  // Built once on first use and only read by the rows-3 and median benchmarks. Row y takes picture
  // row y % kHeight, so the last four rows repeat rows 0 to 3 (y = 2161 copies row 1), and each
  // row fills only its first kWidth pixels.
  static const qor::AlignedImage padded = [] {
    qor::AlignedImage image = qor::AlignedImage::c4(kWidth + 4, kHeight + 4);
    for (int y = 0; y < kHeight + 4; ++y)
      std::memcpy(image.at(0, y),
                  images().pixels.data() + static_cast<std::size_t>(y % kHeight) * kWidth * 4,
                  static_cast<std::size_t>(kWidth) * 4);
    return image;
  }();
  return padded;
}

// One-channel box filter per variant: arguments (radius, variant).
void BM_BoxC1Variant(benchmark::State& state) {
  // The first argument is the radius and the second the level, in the order ArgsProduct registers
  // them below.
  const int r = static_cast<int>(state.range(0)), variant = bench::level_or_skip(state, 1);
  if (variant < 0) return;
  // One byte per pixel with a margin of r; the source pointer is moved r rows and r bytes in, to
  // (r, r).
  qor::AlignedImage padded = qor::AlignedImage::c1(kWidth + 2 * r, kHeight + 2 * r);
  // Copies step times height bytes of the picture as one block, so padded rows do not line up with
  // picture rows; the output is never checked, only timed.
  std::memcpy(padded.data(), images().pixels.data(),
              static_cast<std::size_t>(padded.step()) * padded.height());
  Images& im = images();
  for (auto _ : state)
    qor::filter_box(padded.data() + r * padded.step() + r, padded.step(), im.copy.data(), kWidth,
                    {kWidth, kHeight}, {2 * r + 1, 2 * r + 1}, {r, r}, 1,
                    qor::kFilterKernels[variant]);
  // Counts one byte per pixel to match this single-channel output, instead of the kImageBytes
  // figure passed to set_bytes elsewhere.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

// Gaussian 3 x 3 (0) and sharpen (1) rows per variant: arguments (filter, variant).
void BM_Rows3Variant(benchmark::State& state) {
  const int variant = bench::level_or_skip(state, 1);
  if (variant < 0) return;
  const qor::FilterKernels& kernels = qor::kFilterKernels[variant];
  // Filter argument 0 picks the Gaussian row kernel; any other value picks the sharpen row kernel.
  qor::Rows3Kernel* kernel = state.range(0) == 0 ? kernels.gauss3_row : kernels.sharpen_row;
  const qor::AlignedImage& padded = bordered();
  Images& im = images();
  // Reads from (2, 2) of the bordered picture, so the 3 x 3 window has a spare pixel of margin on
  // each side.
  for (auto _ : state)
    qor::run_rows3(kernel, padded.at(2, 2), padded.step(), im.copy.data(), kWidth * 4,
                   {kWidth, kHeight});
  bench::set_bytes(state, kImageBytes);
}

// Square medians per variant: arguments (radius, variant).
void BM_MedianVariant(benchmark::State& state) {
  // Radius 1 gives a 3 x 3 window and radius 2 a 5 x 5 one; the two-pixel margin of bordered() is
  // exactly enough for radius 2 read from (2, 2).
  const int r = static_cast<int>(state.range(0)), variant = bench::level_or_skip(state, 1);
  if (variant < 0) return;
  const qor::AlignedImage& padded = bordered();
  Images& im = images();
  for (auto _ : state)
    qor::filter_median(padded.at(2, 2), padded.step(), im.copy.data(), kWidth * 4,
                       {kWidth, kHeight}, {2 * r + 1, 2 * r + 1}, qor::kFilterKernels[variant]);
  bench::set_bytes(state, kImageBytes);
}

// Vertical medians (1 x 3, 1 x 5) per variant: arguments (radius, variant).
void BM_MedianVertVariant(benchmark::State& state) {
  const int r = static_cast<int>(state.range(0)), variant = bench::level_or_skip(state, 1);
  if (variant < 0) return;
  const qor::AlignedImage& padded = bordered();
  Images& im = images();
  for (auto _ : state)
    qor::kFilterKernels[variant].median_vert(padded.at(2, 2), padded.step(), im.copy.data(),
                                             kWidth * 4, {kWidth, kHeight}, r);
  bench::set_bytes(state, kImageBytes);
}

void BM_FilterMedian(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    qor::FilterMedian(im.dst, im.src, static_cast<int>(state.range(0)));
  bench::set_bytes(state, kImageBytes);
}

void BM_FilterGauss(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    qor::FilterGauss(im.dst, im.src, 1);
  bench::set_bytes(state, kImageBytes);
}

void BM_FilterSharpen(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state)
    FilterSharpen(im.dst, im.src, 1);
  bench::set_bytes(state, kImageBytes);
}

// Each Arg becomes a /value suffix in the benchmark's name, such as BM_FilterBox/20, and report()
// rebuilds those names by hand.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterBox)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurImage)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
// each_level adds one run per variant level; the two-argument variant benchmarks below put the
// level second.
BENCHMARK(BM_BoxPrimitiveVariant)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxC1Variant)->ArgsProduct({{1, 5}, bench::levels()})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rows3Variant)->ArgsProduct({{0, 1}, bench::levels()})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianVariant)->ArgsProduct({{1, 2}, bench::levels()})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianVertVariant)
    ->ArgsProduct({{1, 2}, bench::levels()})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMedian)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterGauss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSharpen)->Unit(benchmark::kMillisecond);

#ifdef QOR_HAVE_OPENCV
// Wraps the shared picture without copying, so OpenCV reads the same bytes as the library calls.
cv::Mat source_mat() {
  return cv::Mat(kHeight, kWidth, CV_8UC4, images().pixels.data());
}

void BM_CvBoxReplicate(benchmark::State& state) {
  const cv::Mat src = source_mat();
  cv::Mat dst(kHeight, kWidth, CV_8UC4);
  // The kernel side comes from the radius: r = 20 gives 41.
  const int k = 2 * static_cast<int>(state.range(0)) + 1;
  for (auto _ : state)
    cv::blur(src, dst, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  bench::set_bytes(state, kImageBytes);
}

// BlurImage's work: a replicated margin of r, then a box blur counting zeros beyond it.
void BM_CvBorderThenBox(benchmark::State& state) {
  const cv::Mat src = source_mat();
  const int r = static_cast<int>(state.range(0));
  cv::Mat grown, dst;
  for (auto _ : state) {
    // Both the copy into the grown image and the blur run inside the timed loop, because together
    // they make up the work being matched.
    cv::copyMakeBorder(src, grown, r, r, r, r, cv::BORDER_REPLICATE);
    // The replicated margin is already in grown, so the constant border only affects windows that
    // reach past that margin.
    cv::blur(grown, dst, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), cv::BORDER_CONSTANT);
  }
  bench::set_bytes(state, kImageBytes);
}

void BM_CvMedian(benchmark::State& state) {
  const cv::Mat src = source_mat();
  cv::Mat dst(kHeight, kWidth, CV_8UC4);
  // medianBlur takes the aperture side: radius 1 gives 3 and radius 2 gives 5.
  const int k = 2 * static_cast<int>(state.range(0)) + 1;
  for (auto _ : state)
    cv::medianBlur(src, dst, k);
  bench::set_bytes(state, kImageBytes);
}

void BM_CvGauss3(benchmark::State& state) {
  const cv::Mat src = source_mat();
  cv::Mat dst(kHeight, kWidth, CV_8UC4);
  for (auto _ : state)
    cv::GaussianBlur(src, dst, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
  bench::set_bytes(state, kImageBytes);
}

void BM_CvSharpenFilter2D(benchmark::State& state) {
  const cv::Mat src = source_mat();
  cv::Mat dst(kHeight, kWidth, CV_8UC4);
  // Every weight starts at -1/8 and the centre becomes 16/8 = 2, so the weights sum to 8 * (-1/8)
  // + 2 = 1 and flat areas come out unchanged.
  cv::Mat kernel(3, 3, CV_32F, cv::Scalar(-1.0f / 8));
  kernel.at<float>(1, 1) = 16.0f / 8;
  for (auto _ : state)
    cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  bench::set_bytes(state, kImageBytes);
}

BENCHMARK(BM_CvBoxReplicate)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvBorderThenBox)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvMedian)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvGauss3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvSharpenFilter2D)->Unit(benchmark::kMillisecond);
#endif

// Each name must match a registered benchmark exactly, including its /radius suffix, or the row
// has no time to print.
void report(const bench::LeastTimeReporter& times) {
  std::vector<bench::LeastTimeReporter::PeerRow> rows;
  // For each radius there is one box row against OpenCV's replicated blur and one BlurImage row
  // against copyMakeBorder followed by blur.
  for (const char* r : {"1", "5", "20"}) {
    rows.push_back({std::string("BM_FilterBox/") + r, std::string("BM_CvBoxReplicate/") + r, 0.5});
    rows.push_back({std::string("BM_BlurImage/") + r, std::string("BM_CvBorderThenBox/") + r, 0.6});
  }
  rows.push_back({"BM_FilterMedian/1", "BM_CvMedian/1", 1.0});
  rows.push_back({"BM_FilterMedian/2", "BM_CvMedian/2", 0.7});
  rows.push_back({"BM_FilterGauss", "BM_CvGauss3", 0.7});
  rows.push_back({"BM_FilterSharpen", "BM_CvSharpenFilter2D", 0.5});
  times.print_peers("BM_Memcpy", "OpenCV", rows);
  // The ratio is printed only when the radius-1 time is positive, which keeps it from dividing by
  // zero. For example, 12.6 ms over 10.5 ms prints 1.20, inside the target of 1.3.
  const double box1 = times.time("BM_FilterBox/1"), box20 = times.time("BM_FilterBox/20");
  if (box1 > 0)
    std::printf("\nFilterBox radius 20 / radius 1: %.2f (target at most 1.3)\n", box20 / box1);
  // Each level's kernels against the reference.
  times.print_levels({{"box C4 r=5", "BM_BoxPrimitiveVariant/", ""},
                      {"box C1 r=1", "BM_BoxC1Variant/1/", ""},
                      {"box C1 r=5", "BM_BoxC1Variant/5/", ""},
                      {"gauss 3x3", "BM_Rows3Variant/0/", ""},
                      {"sharpen", "BM_Rows3Variant/1/", ""},
                      {"median 3x3", "BM_MedianVariant/1/", ""},
                      {"median 5x5", "BM_MedianVariant/2/", ""},
                      {"median 1x3", "BM_MedianVertVariant/1/", ""},
                      {"median 1x5", "BM_MedianVertVariant/2/", ""}});
}

}  // namespace

// bench::run receives the command line and report, the callback that prints the summaries above.
int main(int argc, char** argv) {
  return bench::run(argc, argv, report);
}
