/*
 * Compares MakeImageFrame with an integer model of its mask pipeline over random sources, then
 * checks hand-worked cases. These cover a single pixel, a deep interior, an all-transparent
 * source, the n = 0 copy and a destination that is the source. The last checks are early
 * rejections that log nothing and mask allocation failures that are logged.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// The frame computed directly, for n = 1 and 2: window sums taken in full and divided by the
// one-channel box filter's factors for 3 x 3 ((S x 3641) >> 15) and 5 x 5
// ((S x 20971 + 262144) >> 19). Pixels top row first, as 0xAARRGGBB.
std::vector<uint32_t> model_frame(const std::vector<uint32_t>& source, int width, int height, int n,
                                  const int colour[4]) {
  const int wp = width + 4 * n, hp = height + 4 * n;
  // The masks have the same 2n margin as the export's, held in ints so that window sums are never
  // clipped.
  std::vector<int> a(wp * hp, 0), b(wp * hp, 0);
  auto box = [&](const std::vector<int>& from, std::vector<int>& to, int x0, int y0, int w, int h,
                 int radius) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        int sum = 0;
        for (int dy = -radius; dy <= radius; ++dy)
          for (int dx = -radius; dx <= radius; ++dx)
            sum += from[(y + dy) * wp + x + dx];
        // Worked full windows: 9 x 255 x 3641 >> 15 gives 255, and (25 x 255 x 20971 + 262144) >>
        // 19 gives 255, so solid areas stay at 255.
        to[y * wp + x] = radius == 1 ? (sum * 3641) >> 15 : (sum * 20971 + 262144) >> 19;
      }
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((source[y * width + x] >> 24) > 50) a[(y + 2 * n) * wp + x + 2 * n] = 255;
  box(a, b, n, n, width + 2 * n, height + 2 * n, n);
  // Any nonzero box output marks a position the widening reached.
  for (int& v : b)
    v = v != 0 ? 255 : 0;
  box(b, a, n, n, width + 2 * n, height + 2 * n, n);
  // The majority rule: 128 or less drops the position.
  for (int& v : a)
    v = v > 128 ? 255 : 0;
  box(a, b, 1, 1, wp - 2, hp - 2, 1);
  std::vector<uint32_t> frame;
  for (int y = 0; y < height + 2 * n; ++y)
    for (int x = 0; x < width + 2 * n; ++x) {
      // Frame pixel (x, y) reads the soft mask at (x + n, y + n), where the painted region starts.
      const int m = b[(y + n) * wp + x + n];
      const uint32_t colour_bytes =
          (colour[2] & 0xFF) << 16 | (colour[1] & 0xFF) << 8 | (colour[0] & 0xFF);
      // A zero mask leaves the pixel 0; otherwise alpha is colour[3] x m / 255, truncated.
      frame.push_back(m == 0 ? 0u
                             : static_cast<uint32_t>(colour[3] * m / 255) << 24 | colour_bytes);
    }
  return frame;
}

TEST(MakeImageFrame, MatchesTheMaskPipeline) {
  struct Case {
    int width, height, n;
    int density;  // percent of opaque pixels
  };
  const Case cases[] = {{1, 1, 1, 100}, {7, 5, 1, 30}, {7, 5, 2, 30}, {10, 6, 2, 60},
                        {13, 9, 1, 80}, {3, 8, 2, 10}, {6, 6, 1, 0}};
  const int colour[4] = {0x10, 0x20, 0x30, 200};
  std::mt19937 rng(9);
  for (const Case& c : cases) {
    std::vector<uint32_t> pixels;
    for (int i = 0; i < c.width * c.height; ++i) {
      // Alphas of 50 and 51 on either side of the opacity threshold.
      const uint32_t alpha =
          testkit::uniform(rng, 0, 99) < c.density ? (rng() & 1 ? 51 : 255) : (rng() & 1 ? 50 : 0);
      pixels.push_back(alpha << 24 | (rng() & 0xFFFFFF));
    }
    testkit::Bitmap source(c.width, c.height, pixels);
    testkit::Bitmap frame;
    testkit::LogCapture log;
    ASSERT_EQ(MakeImageFrame(frame.get(), source.get(), colour, c.n), 1);
    ASSERT_EQ(frame.width(), c.width + 2 * c.n);
    ASSERT_EQ(frame.height(), c.height + 2 * c.n);
    EXPECT_EQ(frame.pixels(), model_frame(pixels, c.width, c.height, c.n, colour))
        << c.width << "x" << c.height << ", n " << c.n;
    // The source must come through unchanged.
    EXPECT_EQ(source.pixels(), pixels);
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST(MakeImageFrame, OnePixelBecomesASoftPlus) {
  testkit::Bitmap source(1, 1, {0xFF000000});
  testkit::Bitmap frame;
  const int colour[4] = {1, 2, 3, 255};
  // One pixel widens to a 3x3 square. For majority, the centre window covers 9 cells and the edge
  // windows 6, giving 170, above 128; corner windows cover 4, giving 113, so corners drop and a
  // plus remains. The 3x3 soft pass then gives 1275 -> 0x8D, 1020 -> 0x71 and 765 -> 0x55.
  ASSERT_EQ(MakeImageFrame(frame.get(), source.get(), colour, 1), 1);
  // The plus of five 255s under the 3 x 3 box: five in the centre window, four beside it,
  // three at the corners.
  EXPECT_EQ(frame.pixels(),
            (std::vector<uint32_t>{0x55030201, 0x71030201, 0x55030201, 0x71030201, 0x8D030201,
                                   0x71030201, 0x55030201, 0x71030201, 0x55030201}));
}

TEST(MakeImageFrame, DeepInsideIsTheFullColour) {
  testkit::Bitmap source(9, 9, std::vector<uint32_t>(81, 0xFFFFFFFF));
  testkit::Bitmap frame;
  const int colour[4] = {0x11, 0x22, 0x33, 0xC0};
  // The frame is 15x15, and frame (3, 3) is source pixel (0, 0), whose 7x7 and 3x3 windows lie
  // inside the widened square.
  ASSERT_EQ(MakeImageFrame(frame.get(), source.get(), colour, 3), 1);
  EXPECT_EQ(frame.pixel(7, 7), 0xC0332211u);
  EXPECT_EQ(frame.pixel(3, 3), 0xC0332211u);
}

TEST(MakeImageFrame, TransparentSourceWritesNothing) {
  testkit::Bitmap source(10, 6, std::vector<uint32_t>(60, 0x32FFFFFF));  // alpha 50
  testkit::Bitmap frame;
  const int colour[4] = {255, 255, 255, 255};
  // Alpha 50 is not above the threshold, so the mask stays empty and all 14 x 10 = 140 pixels are
  // 0.
  ASSERT_EQ(MakeImageFrame(frame.get(), source.get(), colour, 2), 1);
  EXPECT_EQ(frame.width(), 14);
  EXPECT_EQ(frame.height(), 10);
  EXPECT_EQ(frame.pixels(), std::vector<uint32_t>(140, 0));
}

TEST(MakeImageFrame, MarginZeroCopiesTheSource) {
  std::mt19937 rng(2);
  testkit::Bitmap source;
  testkit::fill_random(source, rng, 5, 3);
  // The 9x9 destination is re-made at the source's 5x3 size.
  testkit::Bitmap frame(9, 9, std::vector<uint32_t>(81, 7));
  const int colour[4] = {0, 0, 0, 255};
  ASSERT_EQ(MakeImageFrame(frame.get(), source.get(), colour, 0), 1);
  EXPECT_EQ(frame.pixels(), source.pixels());
  // The colour pointer is checked only after the n = 0 branch, so null is accepted here.
  EXPECT_EQ(MakeImageFrame(frame.get(), source.get(), nullptr, 0), 1) << "colour unused";
}

// A destination that is the source object is re-made only after the silhouette is read, so it
// gets the frame of the source it held (and with n = 0 stays as it is).
TEST(MakeImageFrame, DestinationMayBeTheSource) {
  std::mt19937 rng(4);
  testkit::Bitmap source;
  testkit::fill_random(source, rng, 6, 5);
  const std::vector<uint32_t> pixels = source.pixels();
  const int colour[4] = {9, 8, 7, 255};
  ASSERT_EQ(MakeImageFrame(source.get(), source.get(), colour, 0), 1);
  EXPECT_EQ(source.pixels(), pixels);
  testkit::Bitmap copy(6, 5, pixels), want;
  ASSERT_EQ(MakeImageFrame(want.get(), copy.get(), colour, 2), 1);
  // Framing the object onto itself must match framing a separate copy, because the silhouette is
  // read before the destination is re-made.
  ASSERT_EQ(MakeImageFrame(source.get(), source.get(), colour, 2), 1);
  EXPECT_EQ(source.pixels(), want.pixels());
}

TEST(MakeImageFrame, FailedChecksWriteNothingAndReportNothing) {
  testkit::Bitmap source(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF));
  testkit::Bitmap frame(1, 1, {0x12345678});
  testkit::Bitmap empty, rgb;
  ImageAllocate(rgb.get(), 2, 2, 24);
  const int colour[4] = {1, 2, 3, 4};
  testkit::LogCapture log;
  // Each call fails a check made before CallScope, so the frame keeps its pixel and nothing is
  // logged.
  EXPECT_EQ(MakeImageFrame(frame.get(), source.get(), colour, -1), 0);
  EXPECT_EQ(MakeImageFrame(frame.get(), nullptr, colour, 1), 0);
  EXPECT_EQ(MakeImageFrame(nullptr, source.get(), colour, 1), 0);
  EXPECT_EQ(MakeImageFrame(frame.get(), empty.get(), colour, 1), 0);
  EXPECT_EQ(MakeImageFrame(frame.get(), rgb.get(), colour, 1), 0);
  EXPECT_EQ(MakeImageFrame(frame.get(), source.get(), nullptr, 1), 0);
  EXPECT_EQ(frame.pixels(), std::vector<uint32_t>{0x12345678});
  EXPECT_TRUE(log.lines().empty());
}

TEST(MakeImageFrame, MasksThatCannotBeAllocatedAreReported) {
  testkit::Bitmap source(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF));
  testkit::Bitmap frame(1, 1, {0x12345678});
  const int colour[4] = {1, 2, 3, 4};
  testkit::LogCapture log;
  // With n = 2^28 the padded width 2^30 + 2 fits, but no height fits INT32_MAX / 2 / width. With
  // INT32_MAX the width passes INT32_MAX. Each gives an empty MaskPair and one ippStsErr line.
  EXPECT_EQ(MakeImageFrame(frame.get(), source.get(), colour, 1 << 28), 0);
  EXPECT_EQ(MakeImageFrame(frame.get(), source.get(), colour, INT32_MAX), 0);
  EXPECT_EQ(frame.pixels(), std::vector<uint32_t>{0x12345678});
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0],
            "ImageIpp(1459)_MakeImageFrame()_ippStsErr: Unknown/unspecified error, -2.\r\n");
}

}  // namespace
