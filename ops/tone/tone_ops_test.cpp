/*
 * Tests the three tone exports: shared argument checks, the gamma table with alpha kept, histogram
 * equalisation and stretch on small fixtures whose histograms give predictable tables, and the
 * packed walk into a wider destination.
 */
#include <random>
#include <vector>

#include "primitives/tone/tone.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// Bytes 0, 1, 2 all hold value and byte 3 holds alpha, so each such pixel adds three counts to one
// histogram bin.
uint32_t grey_pixel(int value, uint32_t alpha) {
  return alpha << 24 | uint32_t(value) << 16 | uint32_t(value) << 8 | uint32_t(value);
}

// The colour byte c (0 = blue) of pixel value p.
int byte_of(uint32_t p, int c) {
  return (p >> (8 * c)) & 0xFF;
}

using ToneExport = int (*)(void*, void*);
// All three take (destination, source), so the failure checks loop over them.
const ToneExport kToneExports[] = {GammaCorrect, HistEqualization, HistogramStretch};

TEST(ToneExports, FailedChecksTouchNothingAndLogNothing) {
  std::mt19937 rng(1);
  testkit::Bitmap src, dst, small, deep24, empty;
  testkit::fill_random(src, rng, 4, 4);
  testkit::fill_random(dst, rng, 4, 4);
  testkit::fill_random(small, rng, 3, 4);
  ImageAllocate(deep24.get(), 4, 4, 24);
  const std::vector<uint32_t> before = dst.pixels(), small_before = small.pixels();
  testkit::LogCapture log;
  for (ToneExport run : kToneExports) {
    EXPECT_EQ(run(dst.get(), nullptr), 0);
    EXPECT_EQ(run(nullptr, src.get()), 0);
    EXPECT_EQ(run(dst.get(), empty.get()), 0);
    EXPECT_EQ(run(empty.get(), src.get()), 0);
    EXPECT_EQ(run(dst.get(), deep24.get()), 0);
    EXPECT_EQ(run(deep24.get(), src.get()), 0);
    // The 3-wide destination is narrower than the 4-wide source, which checked_pair refuses before
    // any write.
    EXPECT_EQ(run(small.get(), src.get()), 0);  // never written past
  }
  EXPECT_EQ(dst.pixels(), before);
  EXPECT_EQ(small.pixels(), small_before);
  EXPECT_TRUE(log.lines().empty());
}

TEST(GammaCorrect, MapsColourThroughTheTableAndKeepsAlpha) {
  std::mt19937 rng(2);
  testkit::Bitmap src, dst;
  testkit::fill_random(src, rng, 13, 3);
  src.set_pixel(0, 0, 0x40FF0100);  // bytes (0, 1, 255, 0x40)
  testkit::fill_random(dst, rng, 13, 3);
  testkit::LogCapture log;
  ASSERT_EQ(GammaCorrect(dst.get(), src.get()), 1);
  EXPECT_EQ(dst.pixel(0, 0), 0x40FF0400u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 13; ++x) {
      const uint32_t in = src.pixel(x, y), out = dst.pixel(x, y);
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(byte_of(out, c), qor::kGammaTable[byte_of(in, c)]);
      ASSERT_EQ(byte_of(out, 3), byte_of(in, 3));
    }
  EXPECT_TRUE(log.lines().empty());
  // In place gives the same picture.
  ASSERT_EQ(GammaCorrect(src.get(), src.get()), 1);
  EXPECT_EQ(src.pixels(), dst.pixels());
}

TEST(HistEqualization, TellingHistograms) {
  testkit::Bitmap flat(3, 2, std::vector<uint32_t>(6, grey_pixel(77, 0x12)));
  testkit::Bitmap out(3, 2, {});
  // All 18 samples fall in bin 77, where the cumulative share reaches 1.0: 1.0 x 255 + 0.5
  // truncates to 255, and alpha 0x12 comes from the source.
  ASSERT_EQ(HistEqualization(out.get(), flat.get()), 1);
  EXPECT_EQ(out.pixels(), std::vector<uint32_t>(6, grey_pixel(255, 0x12)));

  testkit::Bitmap two(2, 1, {grey_pixel(0, 0x01), grey_pixel(255, 0x02)});
  testkit::Bitmap out2(2, 1, {});
  // Three samples in bin 0 and three in bin 255: bin 0 gives 0.5 x 255 + 0.5 = 128, bin 255 gives
  // 255.
  ASSERT_EQ(HistEqualization(out2.get(), two.get()), 1);
  EXPECT_EQ(out2.pixels(), (std::vector<uint32_t>{grey_pixel(128, 0x01), grey_pixel(255, 0x02)}));
}

TEST(HistogramStretch, TellingHistograms) {
  struct Case {
    const char* name;
    std::vector<uint32_t> pixels;
    int probe;      // a colour value present in the image
    int stretched;  // what it becomes
  };
  std::vector<uint32_t> two_values, full_range, dominant_255;
  for (int i = 0; i < 8; ++i)
    two_values.push_back(grey_pixel(i % 2 ? 200 : 50, 0x33));
  // Bin 50 counts 16, bin 200 counts 13, bin 125 one; the peak 16 gives threshold 0.08, so the cut
  // points are 50 and 200 and the table is 255 x (i - 50) / 150.
  two_values.push_back(0x3332C87D);  // bytes (125, 200, 50): 125 lies between the cut points
  two_values.push_back(grey_pixel(50, 0x33));
  for (int i = 0; i < 4; ++i)
    full_range.push_back(grey_pixel(i % 2 ? 255 : 0, 0x44));
  // Bins 0 and 255 both exceed the threshold, so low = 0, high = 255 and the image is copied.
  full_range.push_back(grey_pixel(99, 0x44));
  // Bin 255 far above the others: the threshold follows bins 0..254 only, so the three counts
  // of 5 still exceed it and 100 stretches over 5..255.
  dominant_255.push_back(grey_pixel(5, 0x55));
  for (int i = 0; i < 100; ++i)
    dominant_255.push_back(grey_pixel(100, 0x55));
  for (int i = 0; i < 1000; ++i)
    dominant_255.push_back(grey_pixel(255, 0x55));
  // For dominant_255 the peak of bins 0..254 is 300, the threshold 1.5, so low = 5, high = 255 and
  // 100 maps to 96; the uniform case has low = high = 77 and is copied.
  const Case cases[] = {
      {"two values", two_values, 200, 255},
      {"full range is copied", full_range, 99, 99},
      {"uniform is copied", std::vector<uint32_t>(9, grey_pixel(77, 0x66)), 77, 77},
      {"bin 255 dominates", dominant_255, 100, 255 * 95 / 250},
  };
  for (const Case& c : cases) {
    const int width = static_cast<int>(c.pixels.size());
    testkit::Bitmap src(width, 1, c.pixels), dst(width, 1, {});
    ASSERT_EQ(HistogramStretch(dst.get(), src.get()), 1) << c.name;
    for (int x = 0; x < width; ++x) {
      const uint32_t in = src.pixel(x, 0), out = dst.pixel(x, 0);
      EXPECT_EQ(byte_of(out, 3), byte_of(in, 3)) << c.name;
      if (byte_of(in, 0) == c.probe) {
        EXPECT_EQ(byte_of(out, 0), c.stretched) << c.name;
      }
    }
  }
  // The two-value case in full: 50 -> 0, 200 -> 255, 125 -> 127.
  testkit::Bitmap src(10, 1, two_values), dst(10, 1, {});
  ASSERT_EQ(HistogramStretch(dst.get(), src.get()), 1);
  EXPECT_EQ(dst.pixel(0, 0), grey_pixel(0, 0x33));
  // 125 becomes 255 x 75 / 150 = 127.5, truncated to 127.
  EXPECT_EQ(dst.pixel(8, 0), 0x3300FF7Fu);  // bytes (127, 255, 0)
}

TEST(ToneExports, LargerDestinationTakesTheConsecutiveWalk) {
  // A 2 x 2 source into a 3 x 2 destination: the four pixels land in the first four places of
  // the destination's memory, the rest is untouched.
  testkit::Bitmap src(2, 2,
                      {grey_pixel(0, 1), grey_pixel(255, 2), grey_pixel(0, 3), grey_pixel(255, 4)});
  testkit::Bitmap dst(3, 2, std::vector<uint32_t>(6, 0xDEADBEEF));
  // The step is the source width times 4, 8 bytes, for both images; 6 of 12 samples are 0 and 6
  // are 255, giving 128 and 255.
  ASSERT_EQ(HistEqualization(dst.get(), src.get()), 1);
  const auto* memory = static_cast<const uint32_t*>(ImageGetBits(dst.get()));
  EXPECT_EQ(memory[0], grey_pixel(128, 3));  // memory row 0 is the picture's bottom row
  EXPECT_EQ(memory[1], grey_pixel(255, 4));
  EXPECT_EQ(memory[2], grey_pixel(128, 1));
  EXPECT_EQ(memory[3], grey_pixel(255, 2));
  EXPECT_EQ(memory[4], 0xDEADBEEFu);
  EXPECT_EQ(memory[5], 0xDEADBEEFu);
}

}  // namespace
