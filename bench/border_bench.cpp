// Region copy and border copies on 3840 x 2160 BGRA, per variant, against memcpy of the same
// bytes; prints the ratios after the run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_common.h"
#include "primitives/border/border.h"
#include "primitives/border/border_variants.h"
#include "primitives/core/memory.h"

namespace {

// The destination is the source plus kBorder pixels on every side, 3872 x 2192, so the border
// functions have room to write all four margins around the copied picture.
constexpr int kWidth = bench::kUhdWidth, kHeight = bench::kUhdHeight, kBorder = 16;

// The source is filled with a constant and the destination zeroed; the fill sizes use step() times
// the height, so any padding at the end of each row is covered too.
struct Buffers {
  qor::AlignedImage src = qor::AlignedImage::c4(kWidth, kHeight);
  qor::AlignedImage dst = qor::AlignedImage::c4(kWidth + 2 * kBorder, kHeight + 2 * kBorder);
  Buffers() {
    std::memset(src.data(), 0x5A, static_cast<std::size_t>(src.step()) * kHeight);
    std::memset(dst.data(), 0, static_cast<std::size_t>(dst.step()) * dst.height());
  }
};

// One static set of buffers is shared by every benchmark; it is built on the first call, which
// comes before that run's timed loop.
Buffers& buffers() {
  static Buffers b;
  return b;
}

void BM_Memcpy(benchmark::State& state) {
  bench::time_memcpy(state, bench::kUhdBytes);
}

void BM_Copy(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Buffers& b = buffers();
  for (auto _ : state) {
    qor::kBorderKernels[variant].copy(b.src.data(), b.src.step(), b.dst.data(), b.src.step(),
                                      {kWidth, kHeight});
    benchmark::ClobberMemory();
  }
  // Bytes are counted as the 3840 x 2160 source, not the larger destination, so each figure
  // compares with BM_Memcpy moving the same amount.
  bench::set_bytes(state, bench::kUhdBytes);
}

void BM_ReplicateBorder(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Buffers& b = buffers();
  for (auto _ : state) {
    // Reads the whole source and fills the larger destination, with kBorder given for both of the
    // margin arguments.
    qor::replicate_border(b.src.data(), b.src.step(), {kWidth, kHeight}, b.dst.data(), b.dst.step(),
                          {kWidth + 2 * kBorder, kHeight + 2 * kBorder}, kBorder, kBorder,
                          qor::kBorderKernels[variant]);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, bench::kUhdBytes);
}

void BM_ConstBorder(benchmark::State& state) {
  const int variant = bench::level_or_skip(state);
  if (variant < 0) return;
  Buffers& b = buffers();
  for (auto _ : state) {
    // Like the replicate case, but with 0 passed as the constant for the margin pixels.
    qor::const_border(b.src.data(), b.src.step(), {kWidth, kHeight}, b.dst.data(), b.dst.step(),
                      {kWidth + 2 * kBorder, kHeight + 2 * kBorder}, kBorder, kBorder, 0,
                      qor::kBorderKernels[variant]);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, bench::kUhdBytes);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
// The reference, the level-1 SSE2 kernels and each vector target.
void levels(benchmark::internal::Benchmark* b) {
  // Unlike bench::each_level, this list includes kSse3; level_or_skip marks any of these runs
  // skipped when the processor cannot run that level.
  for (int level : {qor::kGeneric, qor::kSse3, qor::kSsse3, qor::kSse41, qor::kAvx2})
    b->Arg(level);
}
BENCHMARK(BM_Copy)->Apply(levels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplicateBorder)->Apply(levels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstBorder)->Apply(levels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Only the memcpy table is printed here, so every level's run appears as a multiple of
  // BM_Memcpy.
  return bench::run(
      argc, argv, [](const bench::LeastTimeReporter& times) { times.print_against("BM_Memcpy"); });
}
