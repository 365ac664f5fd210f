// ippResize (stretch, antialiased linear) against OpenCV's area and linear resize and libvips'
// reduce with the linear kernel, single-threaded; the resampler's variants side by side. After
// the run a table gives each time as a multiple of a memcpy of a 3840 x 2160 BGRA image and the
// ratios ours / peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "primitives/core/memory.h"
#include "primitives/resize/resize.h"
#include "primitives/resize/resize_variants.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/QORMemoryPool.h"
#include "qorimaging/ZQ_Log.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef QOR_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

struct Case {
  int sw, sh, dw, dh;
  const char* label;
};
constexpr Case kCases[] = {
    {3840, 2160, 1920, 1080, "3840x2160->1920x1080"},
    {3840, 2160, 1280, 720, "3840x2160->1280x720"},
    {3840, 2160, 400, 225, "3840x2160->400x225"},
    {960, 540, 3840, 2160, "960x540->3840x2160"},
};
constexpr int kCaseCount = 4;

// Source and destination image objects of one case, the source filled with a smooth pattern.
struct Images {
  bench::Bitmap src, dst;
  explicit Images(const Case& c) : src(c.sw, c.sh), dst(c.dw, c.dh) {
    bench::fill_pattern(src, c.sw, c.sh);
  }
  uint8_t* src_bits() const { return src.bits(); }
  uint8_t* dst_bits() const { return dst.bits(); }
};

Images& images(int index) {
  static std::map<int, Images*> all;
  auto it = all.find(index);
  if (it == all.end()) it = all.emplace(index, new Images(kCases[index])).first;
  return *it->second;
}

void BM_Memcpy(benchmark::State& state) {
  bench::time_memcpy(state, bench::kUhdBytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_IppResize(benchmark::State& state) {
  Images& im = images(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (ippResize(im.src, im.dst, 0) != 1) return state.SkipWithError("ippResize failed");
    benchmark::ClobberMemory();
  }
  state.SetLabel(kCases[state.range(0)].label);
}
BENCHMARK(BM_IppResize)->DenseRange(0, kCaseCount - 1)->Unit(benchmark::kMillisecond);

// The resampler at a given variant, its work buffer taken once.
void BM_ResizeVariant(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const int variant = bench::level_or_skip(state, 1);
  if (variant < 0) return;
  Images& im = images(static_cast<int>(state.range(0)));
  const IppiRect s{0, 0, c.sw, c.sh}, d{0, 0, c.dw, c.dh};
  int size = 0;
  ippiResizeGetBufferSize(s, d, 4, 0x20000002, &size);
  void* buffer = QORMalloc(size);
  for (auto _ : state) {
    qor::resize_scale_shift_8u_c4(
        qor::kResizeKernels[variant], im.src_bits(), {c.sw, c.sh}, im.src.pitch(), s, im.dst_bits(),
        im.dst.pitch(), d, static_cast<double>(c.dw) / c.sw, static_cast<double>(c.dh) / c.sh, 0, 0,
        0x20000002, static_cast<uint8_t*>(buffer));
    benchmark::ClobberMemory();
  }
  QORFree(buffer);
  state.SetLabel(c.label);
}
BENCHMARK(BM_ResizeVariant)->ArgsProduct({{0, 3}, bench::levels()})->Unit(benchmark::kMillisecond);

#ifdef QOR_HAVE_OPENCV
void opencv_resize(benchmark::State& state, int interpolation) {
  const Case& c = kCases[state.range(0)];
  Images& im = images(static_cast<int>(state.range(0)));
  const cv::Mat src(c.sh, c.sw, CV_8UC4, im.src_bits(), im.src.pitch());
  cv::Mat dst(c.dh, c.dw, CV_8UC4, im.dst_bits(), im.dst.pitch());
  for (auto _ : state) {
    cv::resize(src, dst, cv::Size(c.dw, c.dh), 0, 0, interpolation);
    benchmark::ClobberMemory();
  }
  state.SetLabel(c.label);
}
void BM_CvArea(benchmark::State& state) {
  opencv_resize(state, cv::INTER_AREA);
}
void BM_CvLinear(benchmark::State& state) {
  opencv_resize(state, cv::INTER_LINEAR);
}
BENCHMARK(BM_CvArea)->DenseRange(0, kCaseCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvLinear)->DenseRange(0, kCaseCount - 1)->Unit(benchmark::kMillisecond);
#endif

#ifdef QOR_HAVE_VIPS
// Reductions with vips_reduce (linear kernel); the enlargement with vips_resize (linear).
void BM_Vips(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  Images& im = images(static_cast<int>(state.range(0)));
  const std::size_t row_bytes = std::size_t{4} * c.sw;
  std::vector<uint8_t> packed(row_bytes * c.sh);
  for (int y = 0; y < c.sh; ++y)
    std::memcpy(packed.data() + y * row_bytes, im.src_bits() + std::size_t(y) * im.src.pitch(),
                row_bytes);
  VipsImage* in =
      vips_image_new_from_memory(packed.data(), packed.size(), c.sw, c.sh, 4, VIPS_FORMAT_UCHAR);
  const double hshrink = static_cast<double>(c.sw) / c.dw,
               vshrink = static_cast<double>(c.sh) / c.dh;
  for (auto _ : state) {
    VipsImage* out = nullptr;
    const int failed = hshrink >= 1 ? vips_reduce(in, &out, hshrink, vshrink, "kernel",
                                                  VIPS_KERNEL_LINEAR, nullptr)
                                    : vips_resize(in, &out, 1 / hshrink, "vscale", 1 / vshrink,
                                                  "kernel", VIPS_KERNEL_LINEAR, nullptr);
    if (failed) return state.SkipWithError("vips failed");
    VipsImage* memory = vips_image_copy_memory(out);
    g_object_unref(out);
    if (memory == nullptr) return state.SkipWithError("vips failed");
    g_object_unref(memory);
  }
  g_object_unref(in);
  state.SetLabel(c.label);
}
// libvips runs the work on its own worker even with one thread: the process's time counts it.
BENCHMARK(BM_Vips)
    ->DenseRange(0, kCaseCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
#endif

// Each case's times as multiples of the memcpy, and ours over each peer's.
void report(const bench::LeastTimeReporter& times) {
  const double memcpy_ms = times.time("BM_Memcpy");
  if (memcpy_ms <= 0) return;
  std::printf("\nmemcpy of 3840x2160 BGRA: %.2f ms\n", memcpy_ms);
  std::printf("%-22s %14s %14s %14s %14s %9s %9s %9s\n", "stretch", "ippResize", "vips linear",
              "cv area", "cv linear", "/vips", "/cv area", "/cv lin");
  for (int i = 0; i < kCaseCount; ++i) {
    auto named = [&](const char* bench) {
      return times.time(std::string(bench).append("/").append(std::to_string(i)));
    };
    const double ours = named("BM_IppResize"), vips = named("BM_Vips");
    const double area = named("BM_CvArea"), linear = named("BM_CvLinear");
    auto cell = [&](double ms) {
      static char text[8][32];
      static int next = 0;
      char* out = text[next++ % 8];
      if (ms <= 0)
        std::snprintf(out, 32, "-");
      else
        std::snprintf(out, 32, "%.2f (%.1fx)", ms, ms / memcpy_ms);
      return out;
    };
    auto ratio = [&](double peer) { return peer > 0 ? ours / peer : 0.0; };
    std::printf("%-22s %14s %14s %14s %14s %9.2f %9.2f %9.2f\n", kCases[i].label, cell(ours),
                cell(vips), cell(area), cell(linear), ratio(vips), ratio(area), ratio(linear));
  }
  std::printf("(ms per call, fastest repetition; in parentheses as a multiple of the memcpy)\n");
}

}  // namespace

int main(int argc, char** argv) {
  // 3840 x 2160 -> 1920 x 1080 needs a work buffer over 100 MiB, which every call reports; the
  // lines would bury the figures.
  ZQLogSetSink([](const QORWCHAR*, void*) {}, nullptr);
#ifdef QOR_HAVE_VIPS
  if (VIPS_INIT(argv[0])) return 1;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
#endif
  return bench::run(argc, argv, report);
}
