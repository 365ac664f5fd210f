// Thread scaling of the heavy exports on 3840 x 2160 BGRA: each at 1 thread (the pool off) and on
// every processor the process may use, wall time, with OpenCV and libvips on the same or the
// nearest work at 1 thread and at their default threading. A table follows the run: speed-up,
// and our time over each peer's at 1 thread and with every thread on both sides. Times are the
// least of the repetitions (other work on a shared machine only adds time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "platform/os/os.h"
#include "primitives/core/cpu_features.h"
#include "primitives/core/pool.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef QOR_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

// Measures the thread scaling of library exports on a 3840 x 2160 32-bit image. Each entry of
// rows() is registered for BM_Ours at 1 thread and at the process's processor count. When built
// with them, it is also registered for BM_OpenCV and BM_Vips at 1 thread and at their default
// threading. Every benchmark reads one shared Images, which is allocated once and kept until the
// process ends. WallReporter forwards runs to the console and keeps each name's least wall time
// with that run's process CPU time, and print_table reads these back by rebuilding the registered
// names.
constexpr int kWidth = bench::kUhdWidth, kHeight = bench::kUhdHeight;
constexpr std::size_t kImageBytes = bench::kUhdBytes;

// The handles come from ImageCreate when the struct is built. The constructor gives src and other
// the picture at 32 bits per pixel, and dst is sized by the benchmark or export that writes it.
struct Images {
  std::vector<uint8_t> pixels = bench::uhd_picture();
  void* src = ImageCreate();
  void* other = ImageCreate();
  void* dst = ImageCreate();
  Images() {
    ImageAllocate(src, kWidth, kHeight, 32);
    ImageAllocate(other, kWidth, kHeight, 32);
    std::memcpy(ImageGetBits(src), pixels.data(), kImageBytes);
    std::memcpy(ImageGetBits(other), pixels.data(), kImageBytes);
  }
};

Images& images() {
  // Allocated on the first call and never freed, so the handles stay valid until the process ends.
  static Images* instance = new Images;
  return *instance;
}

// Four x, y corners inside the 3840 x 2160 frame, passed to both quad warps.
const double kQuad[4][2] = {{200, 100}, {3700, 300}, {3500, 2000}, {100, 1900}};

// One row of the table: our export, and the peers' nearest work (empty when they have none).
struct Row {
  // Becomes the run's label and the table's first column; family fills the second column.
  const char* name;
  const char* family;
  // Runs the export once on the shared images, and BM_Ours times exactly this call.
  std::function<void(Images&)> ours;
#ifdef QOR_HAVE_OPENCV
  // Null when OpenCV has no peer for the row, in which case BM_OpenCV skips with an error.
  std::function<void(const cv::Mat&, cv::Mat&)> opencv;
#endif
#ifdef QOR_HAVE_VIPS
  // Returns 0 on success; a nonzero result, such as the -1 that QOR_VIPS(-1) returns, marks the
  // row as having no libvips peer.
  std::function<int(VipsImage*, VipsImage**)> vips;
#endif
};

#ifdef QOR_HAVE_OPENCV
// Wraps the given statements in a lambda over source s and destination d. QOR_NO_CV expands to
// nullptr and a comma, which fills the opencv field of rows that have no peer.
#define QOR_CV(...) [](const cv::Mat& s, cv::Mat& d) { __VA_ARGS__; }
#define QOR_NO_CV nullptr,
#else
#define QOR_CV(...)
#define QOR_NO_CV
#endif
#ifdef QOR_HAVE_VIPS
// Turns an expression into a lambda that returns it; [[maybe_unused]] covers QOR_VIPS(-1), whose
// body uses neither parameter.
#define QOR_VIPS(...) \
  []([[maybe_unused]] VipsImage* s, [[maybe_unused]] VipsImage** d) -> int { return __VA_ARGS__; }
#else
#define QOR_VIPS(...)
#endif

// clang-format off
const std::vector<Row>& rows() {
  // Built once on first use. Row order fixes the index in each benchmark name, and print_table
  // walks the same list. Rows whose lambda calls ImageAllocate have that call timed along with the
  // export.
  static const std::vector<Row> list = {
    {"BlurImage r5", "filter", [](Images& i) { BlurImage(i.dst, i.src, 5); },
     QOR_CV(cv::Mat g; cv::copyMakeBorder(s, g, 5, 5, 5, 5, cv::BORDER_REPLICATE);
            cv::blur(g, d, cv::Size(11, 11), cv::Point(-1, -1), cv::BORDER_CONSTANT)),
     QOR_VIPS(vips_gaussblur(s, d, 3.0, nullptr))},
    {"SmoothImage median r2", "filter", [](Images& i) { SmoothImage(i.dst, i.src, 1, 2); },
     QOR_CV(cv::medianBlur(s, d, 5)), QOR_VIPS(vips_median(s, d, 5, nullptr))},
    {"SmoothImage Gauss 3x3", "filter", [](Images& i) { SmoothImage(i.dst, i.src, 5, 1); },
     QOR_CV(cv::GaussianBlur(s, d, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE)),
     QOR_VIPS(vips_gaussblur(s, d, 0.8, "min_ampl", 0.2, nullptr))},
    {"FilterSharpen 1", "filter", [](Images& i) { FilterSharpen(i.dst, i.src, 1); },
     QOR_CV(const float k[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
            cv::filter2D(s, d, -1, cv::Mat(3, 3, CV_32F, const_cast<float*>(k)))),
     QOR_VIPS(vips_sharpen(s, d, nullptr))},
    {"DilateImage r1", "morphology", [](Images& i) { DilateImage(i.dst, i.src, 1); },
     QOR_CV(cv::dilate(s, d, cv::Mat())),
     QOR_VIPS(vips_rank(s, d, 3, 3, 8, nullptr))},
    {"MorphImage open", "morphology", [](Images& i) { MorphImage(i.dst, i.src, 0); },
     QOR_CV(cv::morphologyEx(s, d, cv::MORPH_OPEN, cv::Mat())), QOR_VIPS(-1)},
    {"RGBToHSV", "colour", [](Images& i) { RGBToHSV(i.dst, i.src); },
     QOR_CV(cv::Mat three; cv::cvtColor(s, three, cv::COLOR_BGRA2BGR);
            cv::cvtColor(three, d, cv::COLOR_BGR2HSV_FULL)),
     QOR_VIPS(vips_sRGB2HSV(s, d, nullptr))},
    {"RGBToHLS", "colour", [](Images& i) { RGBToHLS(i.dst, i.src); },
     QOR_CV(cv::Mat three; cv::cvtColor(s, three, cv::COLOR_BGRA2BGR);
            cv::cvtColor(three, d, cv::COLOR_BGR2HLS_FULL)),
     QOR_VIPS(-1)},
    {"GammaCorrect", "tone", [](Images& i) { GammaCorrect(i.dst, i.src); },
     QOR_CV(cv::Mat lut(1, 256, CV_8UC4, cv::Scalar::all(7)); cv::LUT(s, lut, d)),
     QOR_VIPS(vips_gamma(s, d, nullptr))},
    {"HistEqualization", "tone", [](Images& i) { HistEqualization(i.dst, i.src); },
     QOR_CV(std::vector<cv::Mat> planes; cv::split(s, planes);
            for (int c = 0; c < 3; ++c) cv::equalizeHist(planes[c], planes[c]);
            cv::merge(planes, d)),
     QOR_VIPS(vips_hist_equal(s, d, nullptr))},
    {"AutoWhiteBalance", "tone", [](Images& i) { AutoWhiteBalance(i.dst, i.src); },
     QOR_NO_CV QOR_VIPS(-1)},
    {"ippResize to 1920x1080", "resize",
     [](Images& i) { ImageAllocate(i.dst, 1920, 1080, 32); ippResize(i.src, i.dst, 0); },
     QOR_CV(cv::resize(s, d, cv::Size(1920, 1080), 0, 0, cv::INTER_LINEAR)),
     QOR_VIPS(vips_resize(s, d, 0.5, "kernel", VIPS_KERNEL_LINEAR, nullptr))},
    {"ippResizeScale x1.5", "resize",
     [](Images& i) { ImageDestroy(ippResizeScale(i.src, 1.5, 1.5)); },
     QOR_CV(cv::resize(s, d, cv::Size(5760, 3240), 0, 0, cv::INTER_LINEAR)),
     QOR_VIPS(vips_resize(s, d, 1.5, "kernel", VIPS_KERNEL_LINEAR, nullptr))},
    {"ImageWarpAffineQuad", "warp",
     [](Images& i) { ImageAllocate(i.dst, kWidth, kHeight, 32); ImageWarpAffineQuad(i.dst, i.src, kQuad); },
     QOR_CV(const double m[6] = {0.9, 0.05, 200, -0.05, 0.85, 100};
            cv::warpAffine(s, d, cv::Mat(2, 3, CV_64F, const_cast<double*>(m)), s.size())),
     QOR_VIPS(vips_affine(s, d, 0.9, 0.05, -0.05, 0.85, nullptr))},
    {"ImageWarpPerspectQuad", "warp",
     [](Images& i) { ImageAllocate(i.dst, kWidth, kHeight, 32); ImageWarpPerspectQuad(i.dst, i.src, kQuad); },
     QOR_CV(const double m[9] = {0.9, 0.05, 200, -0.05, 0.85, 100, 1e-5, 2e-5, 1};
            cv::warpPerspective(s, d, cv::Mat(3, 3, CV_64F, const_cast<double*>(m)), s.size())),
     QOR_VIPS(-1)},
    {"ippRotate 30", "warp", [](Images& i) { ImageDestroy(ippRotate(i.src, 30.0)); },
     QOR_CV(cv::warpAffine(s, d, cv::getRotationMatrix2D(cv::Point2f(1920, 1080), 30, 1), cv::Size(4406, 3791))),
     QOR_VIPS(vips_rotate(s, d, 30.0, nullptr))},
    {"ippRotate 90", "rotation", [](Images& i) { ImageDestroy(ippRotate(i.src, 90.0)); },
     QOR_CV(cv::rotate(s, d, cv::ROTATE_90_CLOCKWISE)), QOR_VIPS(vips_rot(s, d, VIPS_ANGLE_D90, nullptr))},
    {"ippMirrorEx both", "mirror", [](Images& i) { ImageAllocate(i.dst, kWidth, kHeight, 32); ippMirrorEx(i.dst, i.src, 2); },
     QOR_CV(cv::flip(s, d, -1)), QOR_VIPS(vips_flip(s, d, VIPS_DIRECTION_HORIZONTAL, nullptr))},
    {"MakeBorder +64", "border",
     [](Images& i) { ImageAllocate(i.dst, kWidth + 128, kHeight + 128, 32); MakeBorder(i.dst, i.src, -1, -1, 64, 64); },
     QOR_CV(cv::copyMakeBorder(s, d, 64, 64, 64, 64, cv::BORDER_REPLICATE)),
     QOR_VIPS(vips_embed(s, d, 64, 64, kWidth + 128, kHeight + 128, "extend", VIPS_EXTEND_COPY, nullptr))},
    {"ImageAlphaComp", "compositing", [](Images& i) { ImageAlphaComp(i.other, i.src, 0, 0); },
     QOR_CV(cv::addWeighted(s, 0.5, s, 0.5, 0, d)),
     QOR_VIPS(vips_composite2(s, s, d, VIPS_BLEND_MODE_OVER, nullptr))},
    {"MakeImageFrame 8", "frame",
     [](Images& i) { static const int colour[4] = {10, 200, 30, 180}; MakeImageFrame(i.dst, i.src, colour, 8); },
     QOR_NO_CV QOR_VIPS(-1)},
  };
  return list;
}
// clang-format on

int processors() {
  // Counts the processors in the process's affinity set, which can be fewer than the machine has.
  return qor::os::affinity_processor_count();
}

void BM_Ours(benchmark::State& state) {
  // range(0) is the row index and range(1) the pool's thread count.
  const Row& row = rows()[state.range(0)];
  qor::configure_pool(static_cast<int>(state.range(1)));
  Images& im = images();
  ImageAllocate(im.dst, kWidth, kHeight, 32);  // the source's size; the exports that size it redo
  for (auto _ : state)
    row.ours(im);
  // Leaves the pool at one thread after each run, so the peer benchmarks that follow run with the
  // pool off.
  qor::configure_pool(1);
  state.SetLabel(row.name);
}

#ifdef QOR_HAVE_OPENCV
void BM_OpenCV(benchmark::State& state) {
  const Row& row = rows()[state.range(0)];
  // Rows without an OpenCV peer end as errors, which WallReporter ignores, so their cells print as
  // dashes.
  if (!row.opencv) {
    state.SkipWithError("no peer");
    return;
  }
  // Any value other than 1, including the 0 registered for the all-thread case, selects OpenCV's
  // default.
  cv::setNumThreads(state.range(1) == 1 ? 1 : -1);  // -1: OpenCV's default
  // Wraps the shared pixels without copying; dst starts empty, and the first call allocates it.
  const cv::Mat src(kHeight, kWidth, CV_8UC4, images().pixels.data());
  cv::Mat dst;
  for (auto _ : state)
    row.opencv(src, dst);
  state.SetLabel(row.name);
}
#endif

#ifdef QOR_HAVE_VIPS
void BM_Vips(benchmark::State& state) {
  const Row& row = rows()[state.range(0)];
  // libvips gets 1 thread for the one-thread case and its default otherwise.
  vips_concurrency_set(state.range(1) == 1 ? 1 : 0);  // 0: libvips' default
  // Makes a four-band unsigned-char image over the shared pixels; the copy then tags it sRGB, and
  // raw is released once src exists.
  VipsImage* raw = vips_image_new_from_memory(images().pixels.data(), kImageBytes, kWidth, kHeight,
                                              4, VIPS_FORMAT_UCHAR);
  VipsImage* src = nullptr;
  vips_copy(raw, &src, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  g_object_unref(raw);
  VipsImage* probe = nullptr;
  // One untimed probe call: a missing lambda or a nonzero result skips the row, releasing src
  // first.
  if (!row.vips || row.vips(src, &probe) != 0) {
    state.SkipWithError("no peer");
    g_object_unref(src);
    return;
  }
  g_object_unref(probe);
  // libvips builds images lazily, so each iteration writes the result into a memory image to force
  // the pixels to be computed inside the timed loop.
  for (auto _ : state) {
    VipsImage* out = nullptr;
    row.vips(src, &out);
    VipsImage* memory = vips_image_new_memory();
    // A failed write reports libvips' error text and marks the run as an error.
    if (vips_image_write(out, memory) != 0) state.SkipWithError(vips_error_buffer());
    g_object_unref(memory);
    g_object_unref(out);
  }
  g_object_unref(src);
  state.SetLabel(row.name);
}
#endif

void register_all() {
  // On an 8-processor affinity set, each row gets Ours at /1 and /8 and each peer at /1 and /0.
  const int cores = processors();
  for (int i = 0; i < static_cast<int>(rows().size()); ++i) {
    for (int threads : {1, cores}) {
      // Wall time of the whole process's work, each peer at 1 thread or its default (0).
      const auto add = [&](const char* name, void (*run)(benchmark::State&), int count) {
        // Real time gives wall time, process CPU time adds up every thread, and the minimum time
        // is 0.3 s. Together these make the name suffix min_time:0.300/process_time/real_time that
        // print_table rebuilds.
        benchmark::RegisterBenchmark(name, run)
            ->Args({i, count})
            ->UseRealTime()
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
      };
      add("Ours", BM_Ours, threads);
#ifdef QOR_HAVE_OPENCV
      // Peers get 0 rather than the processor count for their default threading, so their names
      // end in /0.
      add("OpenCV", BM_OpenCV, threads == 1 ? 1 : 0);
#endif
#ifdef QOR_HAVE_VIPS
      add("Vips", BM_Vips, threads == 1 ? 1 : 0);
#endif
    }
  }
}

// Keeps each benchmark's least wall time.
class WallReporter : public benchmark::ConsoleReporter {
 public:
  // Skips failed runs and aggregate rows and keeps the least adjusted real time per name. It
  // stores the CPU time of that same run, so both columns come from one repetition, and then
  // passes the runs on to the console.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.str();
      // The wall time per iteration, in the benchmark's unit, which is milliseconds as registered.
      const double t = run.GetAdjustedRealTime();
      const auto it = times_.find(name);
      if (it == times_.end() || t < it->second) {
        times_[name] = t;
        cpu_[name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Returns 0 for a name that was never recorded, such as a skipped peer, and cell and ratio print
  // that as a dash.
  double time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }
  // Process CPU time of the same run (all threads).
  double cpu(const std::string& name) const {
    const auto it = cpu_.find(name);
    return it == cpu_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> times_, cpu_;
};

// Always seven characters wide so the columns line up: 12.34 prints as "   12.3".
std::string cell(double ms) {
  char text[32];
  if (ms <= 0) return "      -";
  std::snprintf(text, sizeof text, "%7.1f", ms);
  return text;
}
// Prints a over b to two places, so 40 ms over 10 ms gives "  4.00"; a dash when either time is
// missing.
std::string ratio(double a, double b) {
  char text[32];
  if (a <= 0 || b <= 0) return "     -";
  std::snprintf(text, sizeof text, "%6.2f", a / b);
  return text;
}

void print_table(const WallReporter& r) {
  const int cores = processors();
  // Must match the names that register_all produced, suffix included, or every lookup returns 0.
  const auto name = [](const char* who, int i, int threads) {
    return std::string(who) + "/" + std::to_string(i) + "/" + std::to_string(threads) +
           "/min_time:0.300/process_time/real_time";
  };
  std::printf("\nThread scaling, 3840 x 2160 BGRA, wall ms (least of the runs), %d processors\n",
              cores);
  std::printf("%-24s %-12s %7s %7s %6s %7s | %7s %7s | %7s %7s | %6s %6s | %6s %6s\n", "export",
              "family", "ours1", "oursN", "speed", "cpuN", "cv1", "cvN", "vips1", "vipsN", "/cv1",
              "/cvN", "/vips1", "/vipsN");
  for (int i = 0; i < static_cast<int>(rows().size()); ++i) {
    // Our all-thread run is named with the processor count, while the peers' runs are named with
    // 0.
    const double o1 = r.time(name("Ours", i, 1)), on = r.time(name("Ours", i, cores));
    const double c1 = r.time(name("OpenCV", i, 1)), cn = r.time(name("OpenCV", i, 0));
    const double v1 = r.time(name("Vips", i, 1)), vn = r.time(name("Vips", i, 0));
    const double cpu_n = r.cpu(name("Ours", i, cores));
    std::printf("%-24s %-12s %s %s %s %s | %s %s | %s %s | %s %s | %s %s\n", rows()[i].name,
                rows()[i].family, cell(o1).c_str(), cell(on).c_str(), ratio(o1, on).c_str(),
                cell(cpu_n).c_str(), cell(c1).c_str(), cell(cn).c_str(), cell(v1).c_str(),
                cell(vn).c_str(), ratio(o1, c1).c_str(), ratio(on, cn).c_str(),
                ratio(o1, v1).c_str(), ratio(on, vn).c_str());
  }
  std::printf(
      "speed = ours1 / oursN (wall); cpuN = process CPU ms of oursN (all threads); /cv1 = ours1 / "
      "cv1 and /cvN = oursN / cvN (below 1: ours faster); "
      "the peers' rows are their nearest work, not always the same arithmetic.\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Called first, before the images are built and before any export runs.
  ippSelectVariant();
#ifdef QOR_HAVE_VIPS
  if (VIPS_INIT(argv[0]) != 0) return 1;
  // A cache size of 0 stops libvips from reusing an earlier result, so each iteration does the
  // work again.
  vips_cache_set_max(0);
#endif
  // Builds the shared images now, outside any timing.
  images();
  register_all();
  benchmark::Initialize(&argc, argv);
  WallReporter reporter;
  // Runs through WallReporter so that print_table can read the least times afterwards.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_table(reporter);
  benchmark::Shutdown();
  return 0;
}
