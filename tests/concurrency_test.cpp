// Exports called at once from several threads on different image objects give the bytes of a
// call made alone: nothing is shared between calls but the variant index fixed at load.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// Destinations start at the source's size; the exports that size their own re-make them.
struct Operation {
  const char* name;
  std::function<int(void* dst, void* src)> body;
  int run(void* dst, void* src) const {
    ImageAllocate(dst, ImageGetWidth(src), ImageGetHeight(src), 32);
    return body(dst, src);
  }
};

const std::vector<Operation>& operations() {
  static const std::vector<Operation> list = {
      {"BlurImage", [](void* d, void* s) { return BlurImage(d, s, 3); }},
      {"SmoothImage", [](void* d, void* s) { return SmoothImage(d, s, 1, 2); }},
      {"FilterSharpen", [](void* d, void* s) { return FilterSharpen(d, s, 2); }},
      {"DilateImage", [](void* d, void* s) { return DilateImage(d, s, 2); }},
      {"RGBToHSV", [](void* d, void* s) { return RGBToHSV(d, s); }},
      {"GammaCorrect", [](void* d, void* s) { return GammaCorrect(d, s); }},
      {"HistEqualization", [](void* d, void* s) { return HistEqualization(d, s); }},
      {"ippResize",
       [](void* d, void* s) {
         ImageAllocate(d, 37, 23, 32);
         return ippResize(s, d, 0);
       }},
      {"ImageAlphaComp", [](void* d, void* s) { return ImageAlphaComp(d, s, 5, -3); }},
      {"ImageGeometry",
       [](void* d, void* s) { return ImageGeometry(d, s, 17.0, 3, -2, 0.8, 1.1); }},
      {"ippMirrorEx", [](void* d, void* s) { return ippMirrorEx(d, s, 1); }},
  };
  return list;
}

std::vector<uint8_t> bytes_of(void* image) {
  const auto* bits = static_cast<const uint8_t*>(ImageGetBits(image));
  if (bits == nullptr) return {};
  return {bits, bits + static_cast<std::size_t>(ImageGetPitch(image)) * ImageGetHeight(image)};
}

TEST(Concurrency, ExportsOnDifferentImagesGiveTheBytesOfASingleCall) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 3;
  std::mt19937 rng(11);
  for (const Operation& op : operations()) {
    testkit::Bitmap source;
    testkit::fill_random(source, rng, 61, 45);
    testkit::Bitmap alone_out;
    ASSERT_EQ(op.run(alone_out.get(), source.get()), 1) << op.name;
    const std::vector<uint8_t> want = bytes_of(alone_out.get());

    std::vector<std::vector<uint8_t>> got(kThreads);
    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Each thread its own copy of the source and its own destination.
        testkit::Bitmap src(source.width(), source.height(), source.pixels());
        for (int round = 0; round < kRounds; ++round) {
          testkit::Bitmap dst;
          results[t] = op.run(dst.get(), src.get());
          got[t] = bytes_of(dst.get());
        }
      });
    for (std::thread& thread : threads)
      thread.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(results[t], 1) << op.name << ", thread " << t;
      EXPECT_EQ(got[t], want) << op.name << ", thread " << t;
    }
  }
}

}  // namespace
