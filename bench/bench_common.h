// The scaffold every benchmark program shares: the levels compared, skipping levels this
// processor cannot run, bytes per second, a reporter that keeps each benchmark's least time, the
// tables printed after the run, and main() with five repetitions unless the command line says
// otherwise.
//
//   BENCHMARK(BM_Kernel)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
//   void BM_Kernel(benchmark::State& state) {
//     const int level = bench::level_or_skip(state);  // argument 0 is the level
//     if (level < 0) return;
//     for (auto _ : state) ... kTable[level] ...;
//     bench::set_bytes(state, kImageBytes);
//   }
//   int main(int argc, char** argv) {
//     return bench::run(argc, argv, [](const bench::LeastTimeReporter& times) {
//       times.print_against("BM_Memcpy");                       // every figure x memcpy
//       times.print_levels({{"kernel", "BM_Kernel/"}});        // each level x the reference
//     });
//   }
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "primitives/core/cpu_features.h"
#include "primitives/core/variants.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace bench {

// The levels a family's kernels are compared at: the reference and one per vector target.
inline constexpr int kLevels[] = {qor::kGeneric, qor::kSsse3, qor::kSse41, qor::kAvx2};
inline constexpr const char* kLevelNames[] = {"generic", "SSSE3", "SSE4.1", "AVX2"};

// True when this processor can run the variant index.
inline bool variant_runnable(int variant) {
  for (int v : testkit::runnable_variants())
    if (v == variant) return true;
  return false;
}

// One run per compared level (argument 0); with other arguments, ArgsProduct({bench::levels(),
// ...}).
inline std::vector<int64_t> levels() {
  return {std::begin(kLevels), std::end(kLevels)};
}
inline void each_level(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({levels()});
}

// The level of a run (its argument `index`), or -1 after marking the run skipped when this
// processor cannot run it.
inline int level_or_skip(benchmark::State& state, int index = 0) {
  const int level = static_cast<int>(state.range(index));
  if (variant_runnable(level)) return level;
  state.SkipWithError("level not runnable here");
  return -1;
}

inline void set_bytes(benchmark::State& state, std::size_t bytes_per_iteration) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes_per_iteration));
}

// The picture most programs time: 3840 x 2160, four bytes a pixel, rows packed.
inline constexpr int kUhdWidth = 3840, kUhdHeight = 2160;
inline constexpr std::size_t kUhdBytes = std::size_t{kUhdWidth} * kUhdHeight * 4;

// A 3840 x 2160 BGRA picture: smooth ramps with noise, so medians see realistic ties and runs.
inline std::vector<uint8_t> uhd_picture() {
  std::vector<uint8_t> pixels(kUhdBytes);
  std::mt19937 rng(1);
  for (int y = 0; y < kUhdHeight; ++y)
    for (int x = 0; x < kUhdWidth; ++x)
      for (int c = 0; c < 4; ++c)
        pixels[(static_cast<std::size_t>(y) * kUhdWidth + x) * 4 + c] =
            static_cast<uint8_t>((x * (c + 1) / 8 + y / 4 + (rng() & 31)) & 0xFF);
  return pixels;
}

// `bytes` bytes of noise, the same for the same seed.
inline std::vector<uint8_t> random_bytes(std::size_t bytes, unsigned seed = 1) {
  std::vector<uint8_t> out(bytes);
  std::mt19937 rng(seed);
  for (uint8_t& b : out)
    b = static_cast<uint8_t>(rng());
  return out;
}

// The baseline the figures are compared with: a memcpy of `bytes` between two buffers.
inline void time_memcpy(benchmark::State& state, std::size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  set_bytes(state, bytes);
}

// A 32-bit image object as the exports take it, destroyed with the wrapper; converts to the
// object pointer, so `Export(dst, src)` reads as the host's call.
class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height) { ImageAllocate(object_, width, height, 32); }
  // An image holding `packed` (rows of width * 4 bytes, no padding).
  Bitmap(int width, int height, const uint8_t* packed) : Bitmap(width, height) {
    const std::size_t row = std::size_t{4} * static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y)
      std::memcpy(bits() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch()),
                  packed + static_cast<std::size_t>(y) * row, row);
  }
  ~Bitmap() { ImageDestroy(object_); }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  operator void*() const { return object_; }
  uint8_t* bits() const { return static_cast<uint8_t*>(ImageGetBits(object_)); }
  int pitch() const { return ImageGetPitch(object_); }

 private:
  void* object_ = ImageCreate();
};

// Fills the first `width` pixels of each of `height` rows of `image` with a smooth pattern.
inline void fill_pattern(const Bitmap& image, int width, int height) {
  uint8_t* const bits = image.bits();
  const int pitch = image.pitch();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 4 * width; ++x)
      bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
           static_cast<std::size_t>(x)] = static_cast<uint8_t>((x * 7 + y * 3) ^ y);
}

// Keeps the least CPU time of each benchmark over its repetitions: other work on a shared
// machine only ever adds time. Times are in each benchmark's own unit; names are the function
// and its arguments ("BM_AlphaComp/3/4"), whatever the time options add.
class LeastTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name.append("/").append(run.run_name.args);
      const double t = run.GetAdjustedCPUTime();
      const auto it = times_.find(name);
      if (it == times_.end() || t < it->second) times_[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The least time of a benchmark, 0 when it did not run.
  double time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

  // Every benchmark's least time and its multiple of the baseline's (memcpy of the same bytes).
  void print_against(const std::string& baseline) const {
    const double base = time(baseline);
    std::printf("\n%-40s %10s %8s %s\n", "benchmark", "time", "x", baseline.c_str());
    for (const auto& [name, t] : times_)
      std::printf("%-40s %10.3f %8.2f\n", name.c_str(), t, base > 0 ? t / base : 0.0);
  }

  // One row per export against its peer's nearest work: both times, each x the baseline (memcpy
  // of the same bytes), ours over the peer's and the row's target for that ratio.
  struct PeerRow {
    std::string ours, peer;
    double target;
  };
  void print_peers(const std::string& baseline, const char* peer_label,
                   const std::vector<PeerRow>& rows) const {
    const double base = time(baseline);
    if (base <= 0) return;
    std::printf("\n%-30s %8s %8s | %-26s %8s %8s | %6s %7s\n", "ours", "ms", "xmemcpy", peer_label,
                "ms", "xmemcpy", "ratio", "target");
    for (const PeerRow& row : rows) {
      const double a = time(row.ours), b = time(row.peer);
      if (a <= 0) continue;
      std::printf("%-30s %8.2f %8.2f | %-26s %8.2f %8.2f | %6.2f %7.2f\n", row.ours.c_str(), a,
                  a / base, row.peer.c_str(), b, b > 0 ? b / base : 0, b > 0 ? a / b : 0,
                  row.target);
    }
  }

  // One row per kernel: its time at each compared level (prefix + level + suffix) and the
  // reference's time over each level's.
  struct LevelRow {
    std::string label, prefix, suffix;
  };
  void print_levels(std::initializer_list<LevelRow> rows) const {
    std::printf("\n%-24s", "kernel");
    for (const char* level : kLevelNames)
      std::printf(" %9s", level);
    for (std::size_t i = 1; i < std::size(kLevelNames); ++i)
      std::printf("  x %6s", kLevelNames[i]);
    std::printf("\n");
    for (const LevelRow& row : rows) {
      double t[std::size(kLevels)];
      for (std::size_t i = 0; i < std::size(kLevels); ++i)
        t[i] = time(std::string(row.prefix).append(std::to_string(kLevels[i])).append(row.suffix));
      if (t[0] <= 0) continue;
      std::printf("%-24s", row.label.c_str());
      for (double v : t)
        std::printf(" %9.3f", v);
      for (std::size_t i = 1; i < std::size(kLevels); ++i)
        std::printf(" %8.2f", t[i] > 0 ? t[0] / t[i] : 0.0);
      std::printf("\n");
    }
  }

 protected:
  std::map<std::string, double> times_;
};

// Runs the benchmarks the command line selects with five repetitions unless it says otherwise,
// selects the processor's level for the exports (and one thread for OpenCV) first, then hands the
// least times to `report`.
inline int run(int argc, char** argv,
               const std::function<void(const LeastTimeReporter&)>& report = {}) {
  ippSelectVariant();
#ifdef QOR_HAVE_OPENCV
  cv::setNumThreads(1);
#endif
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  bool given = false;
  for (int i = 1; i < argc; ++i)
    given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!given) args.push_back(repetitions.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  LeastTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (report) report(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
