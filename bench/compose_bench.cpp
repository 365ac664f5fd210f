// Compositing on 3840 x 2160 BGRA, single thread: the alpha composition per variant and through
// ImageAlphaComp (over), against libvips' composite over and a memcpy of one image; MakeImageFrame
// with margins 4 and 32. Prints each figure (process CPU time) as a multiple of memcpy, and the
// ratios to the peers, after the run. Pillow's alpha composite is timed by bench/compose_pillow.py,
// which runs this program and adds its own figure to the table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "primitives/compose/compose.h"
#include "primitives/compose/compose_variants.h"
#include "primitives/core/cpu_features.h"
#include "primitives/core/memory.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

#ifdef QOR_HAVE_VIPS
#include <vips/vips.h>
#endif

extern "C" int ImageAlphaComp(void* background, void* overlay, int x, int y) noexcept;
extern "C" int MakeImageFrame(void* destination, void* source, const int* colour, int n) noexcept;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
constexpr std::size_t kImageBytes = std::size_t{kWidth} * kHeight * 4;

// An overlay with every kind of alpha (transparent, opaque, in between), an opaque background,
// and a source with a soft opaque shape for the frame.
struct Images {
  std::vector<uint8_t> overlay, background, copy;
  void* overlay_object = ImageCreate();
  void* background_object = ImageCreate();
  void* shape_object = ImageCreate();
  void* frame_object = ImageCreate();
  Images() : overlay(kImageBytes), background(kImageBytes), copy(kImageBytes) {
    std::mt19937 rng(1);
    for (std::size_t i = 0; i < kImageBytes; i += 4) {
      const uint32_t r = static_cast<uint32_t>(rng());
      overlay[i] = r & 0xFF, overlay[i + 1] = (r >> 8) & 0xFF, overlay[i + 2] = (r >> 16) & 0xFF;
      const uint32_t kind = (r >> 24) % 3;
      overlay[i + 3] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(rng());
      background[i] = static_cast<uint8_t>(rng()), background[i + 1] = background[i] ^ 0x55;
      background[i + 2] = background[i] ^ 0xAA, background[i + 3] = 255;
    }
    ImageAllocate(overlay_object, kWidth, kHeight, 32);
    ImageAllocate(background_object, kWidth, kHeight, 32);
    std::memcpy(ImageGetBits(overlay_object), overlay.data(), kImageBytes);
    std::memcpy(ImageGetBits(background_object), background.data(), kImageBytes);
    ImageAllocate(shape_object, kWidth, kHeight, 32);
    auto* shape = static_cast<uint8_t*>(ImageGetBits(shape_object));
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const double dx = (x - kWidth / 2.0) / (kWidth * 0.4),
                     dy = (y - kHeight / 2.0) / (kHeight * 0.4);
        const double wave = 0.05 * std::sin(x * 0.02) * std::cos(y * 0.03);
        shape[(static_cast<std::size_t>(y) * kWidth + x) * 4 + 3] =
            dx * dx + dy * dy < 1 + wave ? 255 : 0;
      }
  }
  ~Images() {
    for (void* object : {overlay_object, background_object, shape_object, frame_object})
      ImageDestroy(object);
  }
};

Images& images() {
  static Images i;
  return i;
}

bool runnable(int variant) {
  for (int v : testkit::runnable_variants())
    if (v == variant) return true;
  return false;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageBytes));
}

void BM_Memcpy(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    std::memcpy(im.copy.data(), im.background.data(), kImageBytes);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

// Over, in place on the background, as ImageAlphaComp runs it.
void BM_AlphaCompOver(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
  Images& im = images();
  std::memcpy(im.copy.data(), im.background.data(), kImageBytes);
  for (auto _ : state) {
    qor::kAlphaCompVariants[variant](im.overlay.data(), kWidth * 4, im.copy.data(), kWidth * 4,
                                     im.copy.data(), kWidth * 4, {kWidth, kHeight}, ippAlphaOver);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

// The other eleven operations on the variant chosen at load, out of place.
void BM_AlphaCompOp(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    ippiAlphaComp_8u_C4R(im.overlay.data(), kWidth * 4, im.background.data(), kWidth * 4,
                         im.copy.data(), kWidth * 4, {kWidth, kHeight},
                         static_cast<int>(state.range(0)));
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_ImageAlphaComp(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    ImageAlphaComp(im.background_object, im.overlay_object, 0, 0);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_MakeImageFrame(benchmark::State& state) {
  Images& im = images();
  const int colour[4] = {40, 200, 255, 255};
  for (auto _ : state) {
    MakeImageFrame(im.frame_object, im.shape_object, colour, static_cast<int>(state.range(0)));
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

#ifdef QOR_HAVE_VIPS
void BM_VipsCompositeOver(benchmark::State& state) {
  Images& im = images();
  // Four-band memory images tagged sRGB (BGRA order does not matter to the blend).
  auto srgb = [](std::vector<uint8_t>& bytes) {
    VipsImage* raw = vips_image_new_from_memory(bytes.data(), kImageBytes, kWidth, kHeight, 4,
                                                VIPS_FORMAT_UCHAR);
    VipsImage* tagged = nullptr;
    vips_copy(raw, &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    g_object_unref(raw);
    return tagged;
  };
  VipsImage* base = srgb(im.background);
  VipsImage* over = srgb(im.overlay);
  for (auto _ : state) {
    VipsImage* out = nullptr;
    if (vips_composite2(base, over, &out, VIPS_BLEND_MODE_OVER, nullptr) != 0) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    VipsImage* memory = vips_image_new_memory();
    if (vips_image_write(out, memory) != 0) state.SkipWithError(vips_error_buffer());
    g_object_unref(memory);
    g_object_unref(out);
  }
  g_object_unref(over);
  g_object_unref(base);
  set_bytes(state);
}
BENCHMARK(BM_VipsCompositeOver)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_AlphaCompOver)
    ->Arg(qor::kGeneric)
    ->Arg(qor::kSse41)
    ->Arg(qor::kAvx2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_AlphaCompOp)
    ->DenseRange(1, 11)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ImageAlphaComp)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_MakeImageFrame)
    ->Arg(4)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Collects process CPU times (the peers' worker threads included) to print ratios after the
// run; on a busy machine they are steadier than wall-clock times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred) {
        std::string name = run.benchmark_name();
        const std::string tag = "/process_time";
        const std::size_t at = name.find(tag);
        if (at != std::string::npos) name.erase(at, tag.size());
        if (run.run_type == Run::RT_Aggregate) {
          if (run.aggregate_name != "median") continue;
          name.resize(name.size() - std::string("_median").size());
        }
        times_[name] = run.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }
  void PrintRatios() const {
    const double memcpy_ms = time("BM_Memcpy");
    if (memcpy_ms <= 0) return;
    std::printf("\n%-34s %9s %9s\n", "benchmark", "ms", "x memcpy");
    for (const auto& [name, t] : times_)
      std::printf("%-34s %9.2f %9.2f\n", name.c_str(), t, t / memcpy_ms);
    const double ours = time("BM_ImageAlphaComp"), vips = time("BM_VipsCompositeOver");
    if (ours > 0 && vips > 0)
      std::printf("\nImageAlphaComp / libvips composite over: %.3f (target at most 1.0)\n",
                  ours / vips);
    const double frame4 = time("BM_MakeImageFrame/4"), frame32 = time("BM_MakeImageFrame/32");
    if (frame4 > 0 && frame32 > 0)
      std::printf("MakeImageFrame margin 32 / margin 4: %.3f (target at most 1.3)\n",
                  frame32 / frame4);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  ippSelectVariant();
#ifdef QOR_HAVE_VIPS
  if (VIPS_INIT(argv[0]) != 0) return 1;
  vips_concurrency_set(1);
#endif
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
