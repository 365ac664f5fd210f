// Compositing on 3840 x 2160 BGRA, single thread: the twelve alpha compositing rules and the row
// loops of the bitmap utilities and of MakeImageFrame at each level, ImageAlphaComp (over) against
// libvips' composite over and a memcpy of one image, MakeImageFrame with margins 4 and 32. Prints
// each figure (process CPU time) as a multiple of memcpy, each level against the reference, and
// the ratios to the peers, after the run. Pillow's alpha composite is timed by
// bench/compose_pillow.py, which runs this program and adds its own figure to the table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "primitives/bitmap/bitmap_variants.h"
#include "primitives/compose/compose.h"
#include "primitives/compose/compose_variants.h"
#include "primitives/core/memory.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

#ifdef QOR_HAVE_VIPS
#include <vips/vips.h>
#endif

// The two exports are declared here and called on image objects directly.
extern "C" int ImageAlphaComp(void* background, void* overlay, int x, int y) noexcept;
extern "C" int MakeImageFrame(void* destination, void* source, const int* colour, int n) noexcept;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
// 33,177,600 bytes for one packed BGRA picture.
constexpr std::size_t kImageBytes = std::size_t{kWidth} * kHeight * 4;

// An overlay with every kind of alpha (transparent, opaque, in between), an opaque background,
// and a source with a soft opaque shape for the frame.
struct Images {
  // overlay and background are byte copies of the two images; copy is the scratch destination the
  // kernel benchmarks write.
  std::vector<uint8_t> overlay, background, copy;
  std::vector<uint8_t> mask, soft;  // one byte per pixel: a silhouette and a soft mask
  // frame_object is never allocated here; it is handed to MakeImageFrame as the destination.
  void* overlay_object = ImageCreate();
  void* background_object = ImageCreate();
  void* shape_object = ImageCreate();
  void* frame_object = ImageCreate();
  Images()
      : overlay(kImageBytes),
        background(kImageBytes),
        copy(kImageBytes),
        mask(kImageBytes / 4),
        soft(kImageBytes / 4) {
    std::mt19937 rng(1);
    // One random word r per pixel gives the overlay's three colour bytes; its top byte modulo 3
    // picks alpha 0, alpha 255, or alpha from a further draw.
    for (std::size_t i = 0; i < kImageBytes; i += 4) {
      const uint32_t r = static_cast<uint32_t>(rng());
      overlay[i] = r & 0xFF, overlay[i + 1] = (r >> 8) & 0xFF, overlay[i + 2] = (r >> 16) & 0xFF;
      const uint32_t kind = (r >> 24) % 3;
      overlay[i + 3] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(rng());
      // The background's three colour bytes come from one random byte and its XOR with two
      // constants, and its alpha is always 255.
      background[i] = static_cast<uint8_t>(rng()), background[i + 1] = background[i] ^ 0x55;
      background[i + 2] = background[i] ^ 0xAA, background[i + 3] = 255;
      // soft is 0 under transparent overlay pixels and otherwise r's low byte, the same value as
      // that pixel's overlay blue byte.
      soft[i / 4] = kind == 0 ? 0 : static_cast<uint8_t>(r);
    }
    ImageAllocate(overlay_object, kWidth, kHeight, 32);
    ImageAllocate(background_object, kWidth, kHeight, 32);
    // A single memcpy per image relies on the objects' rows being exactly kWidth * 4 bytes apart.
    std::memcpy(ImageGetBits(overlay_object), overlay.data(), kImageBytes);
    std::memcpy(ImageGetBits(background_object), background.data(), kImageBytes);
    ImageAllocate(shape_object, kWidth, kHeight, 32);
    auto* shape = static_cast<uint8_t*>(ImageGetBits(shape_object));
    // Only the alpha byte of shape is written: 255 inside an ellipse with semi-axes 0.4 of each
    // dimension, its edge rippled by up to 0.05. The centre gives 0 < 1, opaque; at x = 0, dx is
    // -1.25 and 1.5625 exceeds 1.05, transparent.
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
    // Destroys all four objects, including the frame MakeImageFrame filled.
    for (void* object : {overlay_object, background_object, shape_object, frame_object})
      ImageDestroy(object);
  }
};

Images& images() {
  static Images i;
  return i;
}

// The kernels of one level.
void alpha_comp_at(int level, const uint8_t* a, const uint8_t* b, uint8_t* dst, int op) {
  // All three images are packed, so every stride is kWidth * 4 bytes.
  qor::kComposeKernels[level].alpha_comp(a, kWidth * 4, b, kWidth * 4, dst, kWidth * 4,
                                         {kWidth, kHeight}, op);
}
void set_alpha_at(int level, uint8_t* row, uint8_t alpha) {
  qor::kBitmapKernels[level].set_alpha(row, kWidth, alpha);
}
void black_on_transparent_at(int level, uint8_t* row, const uint8_t* mask) {
  qor::kBitmapKernels[level].black_on_transparent(row, mask, kWidth);
}
void bgr_to_bgra_at(int level, const uint8_t* triples, uint8_t* row) {
  qor::kBitmapKernels[level].bgr_to_bgra(triples, row, kWidth);
}
void silhouette_at(int level, const uint8_t* row, uint8_t* mask) {
  qor::kComposeKernels[level].silhouette(row, mask, kWidth);
}
void paint_at(int level, const uint8_t* soft, uint8_t* row) {
  // The colour and the 200 are fixed, so every run of the paint kernel does the same work.
  qor::kComposeKernels[level].paint(soft, row, kWidth, 0x2060A0, 200);
}

// Row offsets y * kRowBytes are computed in std::ptrdiff_t, the pointer-difference type.
constexpr std::ptrdiff_t kRowBytes = std::ptrdiff_t{kWidth} * 4;

void BM_Memcpy(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    // Unlike bench::time_memcpy, this copies the shared background into copy, the same buffers the
    // kernels touch.
    std::memcpy(im.copy.data(), im.background.data(), kImageBytes);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

// Over, in place on the background, as ImageAlphaComp runs it.
void BM_AlphaCompOver(benchmark::State& state) {
  const int level = bench::level_or_skip(state);
  if (level < 0) return;
  Images& im = images();
  // copy starts as the background once; each iteration then composites over the previous result,
  // as repeated in-place calls would.
  std::memcpy(im.copy.data(), im.background.data(), kImageBytes);
  for (auto _ : state) {
    alpha_comp_at(level, im.overlay.data(), im.copy.data(), im.copy.data(), ippAlphaOver);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

// Every operation (argument 1) out of place.
void BM_AlphaComp(benchmark::State& state) {
  const int level = bench::level_or_skip(state);
  if (level < 0) return;
  Images& im = images();
  for (auto _ : state) {
    // range(1) is the operation code 0 to 11, in the order kOperations names them in report.
    alpha_comp_at(level, im.overlay.data(), im.background.data(), im.copy.data(),
                  static_cast<int>(state.range(1)));
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

// The row loops of the bitmap utilities and of MakeImageFrame, one image of rows.
void BM_SetAlpha(benchmark::State& state) {
  const int level = bench::level_or_skip(state);
  if (level < 0) return;
  Images& im = images();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      set_alpha_at(level, im.copy.data() + y * kRowBytes, 0x80);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

void BM_BlackOnTransparent(benchmark::State& state) {
  const int level = bench::level_or_skip(state);
  if (level < 0) return;
  Images& im = images();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      black_on_transparent_at(level, im.copy.data() + y * kRowBytes,
                              im.overlay.data() + y * kRowBytes);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

void BM_BgrToBgra(benchmark::State& state) {
  const int level = bench::level_or_skip(state);
  if (level < 0) return;
  Images& im = images();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      bgr_to_bgra_at(level, im.overlay.data() + y * kWidth * 3, im.copy.data() + y * kRowBytes);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

void BM_Silhouette(benchmark::State& state) {
  const int level = bench::level_or_skip(state);
  if (level < 0) return;
  Images& im = images();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      silhouette_at(level, im.overlay.data() + y * kRowBytes, im.mask.data() + y * kWidth);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

void BM_Paint(benchmark::State& state) {
  const int level = bench::level_or_skip(state);
  if (level < 0) return;
  Images& im = images();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      paint_at(level, im.soft.data() + y * kWidth, im.copy.data() + y * kRowBytes);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

void BM_ImageAlphaComp(benchmark::State& state) {
  Images& im = images();
  for (auto _ : state) {
    // Composites in place on background_object, so each call after the first blends onto the
    // previous result.
    ImageAlphaComp(im.background_object, im.overlay_object, 0, 0);
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

void BM_MakeImageFrame(benchmark::State& state) {
  Images& im = images();
  const int colour[4] = {40, 200, 255, 255};
  for (auto _ : state) {
    // range(0) is the margin n, 4 or 32.
    MakeImageFrame(im.frame_object, im.shape_object, colour, static_cast<int>(state.range(0)));
    benchmark::ClobberMemory();
  }
  bench::set_bytes(state, kImageBytes);
}

#ifdef QOR_HAVE_VIPS
void BM_VipsCompositeOver(benchmark::State& state) {
  Images& im = images();
  // Four-band memory images tagged sRGB (BGRA order does not matter to the blend).
  auto srgb = [](std::vector<uint8_t>& bytes) {
    // The memory image wraps the vector's bytes; vips_copy then tags a copy as sRGB, which keeps
    // its own reference, so raw can be released at once.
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
    // composite2 only builds the pipeline; writing to a memory image below forces the blend, so
    // the loop times the actual pixel work.
    if (vips_composite2(base, over, &out, VIPS_BLEND_MODE_OVER, nullptr) != 0) {
      state.SkipWithError(vips_error_buffer());
      // A failed composite marks the run skipped and leaves the loop before out is used.
      break;
    }
    VipsImage* memory = vips_image_new_memory();
    if (vips_image_write(out, memory) != 0) state.SkipWithError(vips_error_buffer());
    g_object_unref(memory);
    g_object_unref(out);
  }
  g_object_unref(over);
  g_object_unref(base);
  bench::set_bytes(state, kImageBytes);
}
// Process CPU time counts every thread the library uses, not only the benchmark's own.
BENCHMARK(BM_VipsCompositeOver)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_AlphaCompOver)
    ->Apply(bench::each_level)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
// Four levels by twelve operations gives 48 runs, named BM_AlphaComp/<level>/<op>.
BENCHMARK(BM_AlphaComp)
    ->ArgsProduct({bench::levels(), benchmark::CreateDenseRange(0, 11, 1)})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
// These row-loop runs have no MeasureProcessCPUTime, so their times are the benchmark thread's CPU
// time.
BENCHMARK(BM_SetAlpha)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlackOnTransparent)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BgrToBgra)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Silhouette)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageAlphaComp)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// The runs are named BM_MakeImageFrame/4 and BM_MakeImageFrame/32, the names report reads.
BENCHMARK(BM_MakeImageFrame)
    ->Arg(4)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void report(const bench::LeastTimeReporter& times) {
  times.print_against("BM_Memcpy");
  const double ours = times.time("BM_ImageAlphaComp"), vips = times.time("BM_VipsCompositeOver");
  // The line is left out when either side did not run, as when libvips is not built in.
  if (ours > 0 && vips > 0)
    std::printf("\nImageAlphaComp / libvips composite over: %.3f (target at most 1.0)\n",
                ours / vips);
  const double frame4 = times.time("BM_MakeImageFrame/4"),
               frame32 = times.time("BM_MakeImageFrame/32");
  if (frame4 > 0 && frame32 > 0)
    std::printf("MakeImageFrame margin 32 / margin 4: %.3f (target at most 1.3)\n",
                frame32 / frame4);
  // Names in operation-code order, so kOperations[op] labels the runs with argument 1 equal to op.
  static const char* const kOperations[12] = {
      "over",        "in",        "out",        "atop",        "xor",        "plus",
      "over premul", "in premul", "out premul", "atop premul", "xor premul", "plus premul"};
  // Each row's names are the prefix followed by the level number, with nothing after it.
  times.print_levels({{"over in place", "BM_AlphaCompOver/", ""},
                      {"set alpha", "BM_SetAlpha/", ""},
                      {"black on transparent", "BM_BlackOnTransparent/", ""},
                      {"bgr to bgra", "BM_BgrToBgra/", ""},
                      {"silhouette", "BM_Silhouette/", ""},
                      {"paint", "BM_Paint/", ""}});
  // One call per operation, so each of the twelve prints its own header line before its row.
  for (int op = 0; op < 12; ++op)
    times.print_levels(
        {{kOperations[op], "BM_AlphaComp/", std::string("/").append(std::to_string(op))}});
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QOR_HAVE_VIPS
  // libvips is initialised before any benchmark runs; if that fails the program returns 1 without
  // running any.
  if (VIPS_INIT(argv[0]) != 0) return 1;
  // One libvips thread, so its figures compare with the single-threaded kernels here.
  vips_concurrency_set(1);
#endif
  return bench::run(argc, argv, report);
}
