// Region copy and border copies on 3840 x 2160 BGRA, per variant, against memcpy of the same
// bytes; prints the ratios after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "primitives/border/border.h"
#include "primitives/border/border_variants.h"
#include "primitives/core/memory.h"
#include "tests/testkit/testkit.h"

namespace {

constexpr int kWidth = 3840, kHeight = 2160, kBorder = 16;

struct Buffers {
  qor::AlignedImage src = qor::AlignedImage::c4(kWidth, kHeight);
  qor::AlignedImage dst = qor::AlignedImage::c4(kWidth + 2 * kBorder, kHeight + 2 * kBorder);
  Buffers() {
    std::memset(src.data(), 0x5A, static_cast<std::size_t>(src.step()) * kHeight);
    std::memset(dst.data(), 0, static_cast<std::size_t>(dst.step()) * dst.height());
  }
};

Buffers& buffers() {
  static Buffers b;
  return b;
}

bool runnable(int variant) {
  for (int v : testkit::runnable_variants())
    if (v == variant) return true;
  return false;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void BM_Memcpy(benchmark::State& state) {
  Buffers& b = buffers();
  const std::size_t bytes = std::size_t{kWidth} * kHeight * 4;
  for (auto _ : state) {
    std::memcpy(b.dst.data(), b.src.data(), bytes);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_Copy(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
  Buffers& b = buffers();
  for (auto _ : state) {
    qor::kBorderKernels[variant].copy(b.src.data(), b.src.step(), b.dst.data(), b.src.step(),
                                      {kWidth, kHeight});
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_ReplicateBorder(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
  Buffers& b = buffers();
  for (auto _ : state) {
    qor::replicate_border(b.src.data(), b.src.step(), {kWidth, kHeight}, b.dst.data(), b.dst.step(),
                          {kWidth + 2 * kBorder, kHeight + 2 * kBorder}, kBorder, kBorder,
                          qor::kBorderKernels[variant]);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_ConstBorder(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  if (!runnable(variant)) return state.SkipWithError("variant not runnable here");
  Buffers& b = buffers();
  for (auto _ : state) {
    qor::const_border(b.src.data(), b.src.step(), {kWidth, kHeight}, b.dst.data(), b.dst.step(),
                      {kWidth + 2 * kBorder, kHeight + 2 * kBorder}, kBorder, kBorder, 0,
                      qor::kBorderKernels[variant]);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
// The reference, the level-1 SSE2 kernels and each vector target.
void levels(benchmark::internal::Benchmark* b) {
  for (int level : {qor::kGeneric, qor::kSse3, qor::kSsse3, qor::kSse41, qor::kAvx2})
    b->Arg(level);
}
BENCHMARK(BM_Copy)->Apply(levels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplicateBorder)->Apply(levels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstBorder)->Apply(levels)->Unit(benchmark::kMillisecond);

// Collects real times to print ratios against memcpy after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    const auto base = times_.find("BM_Memcpy");
    if (base == times_.end()) return;
    std::printf("\n%-28s %10s\n", "benchmark", "x memcpy");
    for (const auto& [name, time] : times_)
      std::printf("%-28s %10.2f\n", name.c_str(), time / base->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
