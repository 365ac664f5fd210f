/*
 * Tests the white-balance operations, which shift each colour channel by a fixed offset so that a
 * reference colour becomes grey. The reference is either given by the caller, the channel means of
 * the source, or the means of near-white pixels when they show a clear cast. The tests build small
 * BGRA bitmaps with known pixels and compare exact results. Channels clamp to 0..255, alpha is
 * copied unchanged, and failing calls return 0, leave the destination as it was and log nothing.
 */
#include <climits>
#include <random>
#include <vector>

#include "ops/tone/tone_ops.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// Packs one pixel as a 32-bit word with alpha in the top byte and blue in the low byte, the layout
// the bitmaps' pixels are compared in.
uint32_t bgra(int b, int g, int r, int a) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

TEST(WhiteBalance, ReferenceColourBecomesGrey) {
  testkit::Bitmap src(2, 1, {bgra(10, 20, 30, 40), bgra(200, 100, 250, 7)});
  testkit::Bitmap dst(2, 1, {});
  const int neutral[3] = {100, 100, 100};
  ASSERT_EQ(WhiteBalance(dst.get(), src.get(), neutral), 1);
  // A grey reference gives zero offsets, so the result equals the source.
  EXPECT_EQ(dst.pixels(), src.pixels());
  // Grey of (0, 0, 255) is 76: offsets (76, 76, -179).
  const int red[3] = {0, 0, 255};
  ASSERT_EQ(WhiteBalance(dst.get(), src.get(), red), 1);
  // Worked example: (10, 20, 30) plus (76, 76, -179) gives (86, 96, -149), and red clamps to 0;
  // alpha 40 passes through.
  EXPECT_EQ(dst.pixel(0, 0), bgra(86, 96, 0, 40));
  EXPECT_EQ(dst.pixel(1, 0), bgra(255, 176, 71, 7));
  // Extreme references saturate without overflow.
  const int extreme[3] = {INT_MIN, INT_MAX, 12345678};
  // Only success is checked here; the call must not overflow on extreme inputs.
  EXPECT_EQ(WhiteBalance(dst.get(), src.get(), extreme), 1);
}

TEST(WhiteBalance, FailedChecksAndMissingReference) {
  std::mt19937 rng(1);
  testkit::Bitmap src, dst, small, deep24;
  testkit::fill_random(src, rng, 4, 4);
  testkit::fill_random(dst, rng, 4, 4);
  testkit::fill_random(small, rng, 4, 3);
  ImageAllocate(deep24.get(), 4, 4, 24);
  const std::vector<uint32_t> before = dst.pixels();
  const int reference[3] = {1, 2, 3};
  testkit::LogCapture log;
  // Each of these calls fails its checks: a null reference, a null destination, a 24-bit picture,
  // mismatched sizes, or a null source.
  EXPECT_EQ(WhiteBalance(dst.get(), src.get(), nullptr), 0);
  EXPECT_EQ(WhiteBalance(nullptr, src.get(), reference), 0);
  EXPECT_EQ(WhiteBalance(dst.get(), deep24.get(), reference), 0);
  EXPECT_EQ(WhiteBalance(small.get(), src.get(), reference), 0);
  EXPECT_EQ(AutoWhiteBalance(dst.get(), nullptr), 0);
  EXPECT_EQ(AutoWhiteBalance(small.get(), src.get()), 0);
  EXPECT_EQ(qor::WhiteBalanceEx(deep24.get(), src.get()), 0);
  // Failed calls must leave the destination untouched.
  EXPECT_EQ(dst.pixels(), before);
  EXPECT_TRUE(log.lines().empty());
}

TEST(WhiteBalanceEx, ChannelMeansBecomeGrey) {
  // Means (100, 150, 200): grey 159.5, offsets (59, 9, -40).
  testkit::Bitmap src(2, 2,
                      {bgra(90, 140, 190, 1), bgra(110, 160, 210, 2), bgra(100, 150, 200, 3),
                       bgra(100, 150, 200, 4)});
  testkit::Bitmap dst(2, 2, {});
  ASSERT_EQ(qor::WhiteBalanceEx(dst.get(), src.get()), 1);
  // (90 + 59, 140 + 9, 190 - 40) gives (149, 149, 150).
  EXPECT_EQ(dst.pixel(0, 0), bgra(149, 149, 150, 1));
  EXPECT_EQ(dst.pixel(1, 0), bgra(169, 169, 170, 2));
  EXPECT_EQ(dst.pixel(0, 1), bgra(159, 159, 160, 3));
}

TEST(AutoWhiteBalance, CorrectsOnlyAClearCastOfNearWhitePixels) {
  struct Case {
    const char* name;
    uint32_t pixel;
    uint32_t result;
  };
  const Case cases[] = {
      {"dark: no luma above 120", bgra(100, 110, 120, 9), bgra(100, 110, 120, 9)},
      {"pure white: no cast", bgra(255, 255, 255, 9), bgra(255, 255, 255, 9)},
      // Y 234, Cb 11, Cr -6: cast 17; means (225, 235, 255) give offsets (14, 4, -15).
      {"bluish white", bgra(225, 235, 255, 9), bgra(239, 239, 240, 9)},
      {"Y 198 - 13 - 23 = 162: not near-white", bgra(180, 200, 240, 9), bgra(180, 200, 240, 9)},
      {"Y - |Cr| - |Cb| = 180: not near-white", bgra(168, 227, 207, 9), bgra(168, 227, 207, 9)},
      // 181 is near-white (cast 27): grey 215.51 of the means, offsets (46, -12, 7).
      {"Y - |Cr| - |Cb| = 181", bgra(169, 228, 208, 9), bgra(215, 216, 215, 9)},
  };
  for (const Case& c : cases) {
    // A uniform 3 x 2 picture, so the channel means equal the pixel itself.
    testkit::Bitmap src(3, 2, std::vector<uint32_t>(6, c.pixel));
    testkit::Bitmap dst(3, 2, {});
    testkit::LogCapture log;
    ASSERT_EQ(AutoWhiteBalance(dst.get(), src.get()), 1) << c.name;
    EXPECT_EQ(dst.pixels(), std::vector<uint32_t>(6, c.result)) << c.name;
    EXPECT_TRUE(log.lines().empty());
  }
}

}  // namespace
