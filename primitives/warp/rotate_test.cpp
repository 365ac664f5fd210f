// Rotation: the bound query, the exact right-angle path and its pixel model, the fallback to
// the matrix warp, and the mirror.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "primitives/warp/warp.h"
#include "tests/testkit/testkit.h"

namespace {

// This value is passed as the interpolation argument of every rotation. The exact right-angle path
// does not use it.
constexpr unsigned kLinearSmooth = 0x80000002u;

// Packs the four bytes of a pixel into one word, byte 0 lowest, so a single comparison checks a
// whole pixel.
uint32_t pixel(const testkit::Image& image, int x, int y) {
  const uint8_t* p = image.at(x, y);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Corners are pixel centres 0..99 by 0..49. At 90 the matrix maps (x, y) to (y, -x), which gives x
// in 0..49 and y in -99..0. The angles -270 and 450 normalise to 90.
TEST(RotateGetBound, CornerPixelCentres) {
  struct Case {
    double angle;
    double want[4];
  };
  const Case cases[] = {{0, {0, 0, 99, 49}},     {90, {0, -99, 49, 0}},  {-270, {0, -99, 49, 0}},
                        {180, {-99, -49, 0, 0}}, {270, {-49, 0, 0, 99}}, {450, {0, -99, 49, 0}}};
  for (const Case& c : cases) {
    double bound[2][2];
    ASSERT_EQ(ippiRotateGetBound({0, 0, 100, 50}, bound, c.angle, 0, 0), ippStsNoErr);
    EXPECT_EQ(bound[0][0], c.want[0]) << c.angle;
    EXPECT_EQ(bound[0][1], c.want[1]) << c.angle;
    EXPECT_EQ(bound[1][0], c.want[2]) << c.angle;
    EXPECT_EQ(bound[1][1], c.want[3]) << c.angle;
  }
  double bound[2][2];
  // A zero width fails the size check, which comes before the null-pointer check on bound.
  EXPECT_EQ(ippiRotateGetBound({0, 0, 0, 50}, bound, 0, 0, 0), ippStsSizeErr);
  EXPECT_EQ(ippiRotateGetBound({0, 0, 1, 1}, nullptr, 0, 0, 0), ippStsNullPtrErr);
}

// The pixel model written in warp.h, for every right angle, on awkward sizes and rectangles.
TEST(RotateShift, RightAnglesMoveWholePixels) {
  // With quarter = 1 + seed % 3, each quarter is tested 20 times. Odd seeds subtract 360, so
  // negative angles such as -270 also take the exact path.
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize size{testkit::uniform(rng, 1, 13), testkit::uniform(rng, 1, 11)};
    const testkit::Image src = testkit::random_image(rng, size, 0);
    const int quarter = 1 + static_cast<int>(seed % 3);
    const IppiSize out{quarter == 2 ? size.width : size.height,
                       quarter == 2 ? size.height : size.width};
    // The shifts place the turned image exactly on the destination. At 90, source (x, y) goes to
    // (y + sx, sy - x), and sy = width - 1 maps x from width - 1 down to 0 onto rows 0 up to width
    // - 1.
    const int sx = quarter == 1 ? 0 : quarter == 2 ? size.width - 1 : size.height - 1;
    const int sy = quarter == 1 ? size.width - 1 : quarter == 2 ? size.height - 1 : 0;
    testkit::Image dst = testkit::random_image(rng, out, 0);
    ASSERT_EQ(ippiRotateShift_8u_C4R(src.origin(), size, src.step, {0, 0, size.width, size.height},
                                     dst.origin(), dst.step, {0, 0, out.width, out.height},
                                     90.0 * quarter - 360.0 * (seed % 2), sx, sy, kLinearSmooth),
              ippStsNoErr);
    for (int Y = 0; Y < out.height; ++Y)
      for (int X = 0; X < out.width; ++X) {
        // This is the inverse of the rotate_exact mapping: destination (X, Y) reads source (sy -
        // Y, X - sx) at 90, (sx - X, sy - Y) at 180 and (Y - sy, sx - X) at 270.
        const int x = quarter == 1 ? sy - Y : quarter == 2 ? sx - X : Y - sy;
        const int y = quarter == 1 ? X - sx : quarter == 2 ? sy - Y : sx - X;
        ASSERT_EQ(pixel(dst, X, Y), pixel(src, x, y)) << quarter << " at " << X << "," << Y;
      }
  }
}

TEST(RotateShift, PartialCoverWritesOnlyTheLandingPixels) {
  std::mt19937 rng(4);
  const testkit::Image src = testkit::random_image(rng, {5, 3}, 0);
  // A random canvas makes any stray write outside the landing area show up as a mismatch.
  const testkit::Image canvas = testkit::random_image(rng, {6, 6}, 0);
  testkit::Image dst = canvas;
  // 90 with shifts (2, 3): source (x, y) lands on (y + 2, 3 - x); rows 0..3 and columns 2..4.
  ASSERT_EQ(ippiRotateShift_8u_C4R(src.origin(), {5, 3}, src.step, {0, 0, 5, 3}, dst.origin(),
                                   dst.step, {0, 0, 6, 6}, 90, 2, 3, kLinearSmooth),
            ippStsNoErr);
  for (int Y = 0; Y < 6; ++Y)
    for (int X = 0; X < 6; ++X) {
      // This inverts (y + 2, 3 - x). For example, Y = 0 and X = 2 read source (3, 0).
      const int x = 3 - Y, y = X - 2;
      const bool lands = x >= 0 && x < 5 && y >= 0 && y < 3;
      EXPECT_EQ(pixel(dst, X, Y), lands ? pixel(src, x, y) : pixel(canvas, X, Y)) << X << "," << Y;
    }
  // Entirely outside the destination rectangle.
  dst = canvas;
  // A shift of 20 puts the lowest landing column at 20, beyond the last destination column 5, so
  // the status is returned before any pixel is written.
  EXPECT_EQ(ippiRotateShift_8u_C4R(src.origin(), {5, 3}, src.step, {0, 0, 5, 3}, dst.origin(),
                                   dst.step, {0, 0, 6, 6}, 90, 20, 3, kLinearSmooth),
            ippStsWrongIntersectROI);
  EXPECT_EQ(dst.bytes, canvas.bytes);
}

TEST(RotateShift, StatusesAndTheInterpolatingPath) {
  std::mt19937 rng(8);
  const testkit::Image src = testkit::random_image(rng, {6, 6}, 0);
  const testkit::Image canvas = testkit::filled_image({8, 8}, 0, 4, 3);
  testkit::Image dst = canvas;
  // A non-finite angle is rejected before the pointers or rectangles are checked.
  EXPECT_EQ(ippiRotateShift_8u_C4R(src.origin(), {6, 6}, src.step, {0, 0, 6, 6}, dst.origin(),
                                   dst.step, {0, 0, 8, 8}, NAN, 0, 5, kLinearSmooth),
            ippStsOutOfRangeErr);
  EXPECT_EQ(ippiRotateShift_8u_C4R(src.origin(), {6, 6}, src.step, {0, 0, 6, 6}, dst.origin(),
                                   dst.step, {0, 0, 8, 8}, INFINITY, 0, 5, kLinearSmooth),
            ippStsOutOfRangeErr);
  EXPECT_EQ(ippiRotateShift_8u_C4R(nullptr, {6, 6}, src.step, {0, 0, 6, 6}, dst.origin(), dst.step,
                                   {0, 0, 8, 8}, 90, 0, 5, kLinearSmooth),
            ippStsNullPtrErr);
  // A source rectangle that starts at column 6 of a 6-wide image has no pixel inside it.
  EXPECT_EQ(ippiRotateShift_8u_C4R(src.origin(), {6, 6}, src.step, {6, 0, 6, 6}, dst.origin(),
                                   dst.step, {0, 0, 8, 8}, 180, 5, 5, kLinearSmooth),
            ippStsWrongIntersectROI);
  // A one-row source cannot be warped (a rectangle below 2 rows).
  EXPECT_EQ(ippiRotateShift_8u_C4R(src.origin(), {6, 1}, src.step, {0, 0, 6, 1}, dst.origin(),
                                   dst.step, {0, 0, 8, 8}, 30, 0, 5, kLinearSmooth),
            ippStsRectErr);
  // A NaN shift fails the whole-shift test, so the call goes to the matrix warp, which rejects the
  // coefficients.
  EXPECT_EQ(ippiRotateShift_8u_C4R(src.origin(), {6, 6}, src.step, {0, 0, 6, 6}, dst.origin(),
                                   dst.step, {0, 0, 8, 8}, 30, NAN, 5, kLinearSmooth),
            ippStsCoeffErr);
  // None of the failed calls above touched the destination.
  EXPECT_EQ(dst.bytes, canvas.bytes);

  // A half-pixel shift at 90 interpolates: neighbours are averaged.
  const testkit::Image ramp = testkit::filled_image({6, 6}, 0, 4, 0);
  testkit::Image ramp_src = ramp;
  // Every channel of row y holds 10 y, so rows 0 to 5 hold 0, 10, ..., 50.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 4; ++c)
        ramp_src.at(x, y)[c] = static_cast<uint8_t>(10 * y);
  dst = canvas;
  // The shift 0.5 is not whole, so 90 degrees takes the interpolating matrix warp.
  ASSERT_EQ(ippiRotateShift_8u_C4R(ramp_src.origin(), {6, 6}, ramp_src.step, {0, 0, 6, 6},
                                   dst.origin(), dst.step, {0, 0, 8, 8}, 90, 0.5, 5, kLinearSmooth),
            ippStsNoErr);
  // Destination (X, Y) takes source row X - 0.5: X = 2 gives rows 1 and 2 averaged, 15.
  EXPECT_EQ(dst.at(2, 2)[0], 15);
}

TEST(Flip, EveryAxisCopyingAndInPlace) {
  for (uint32_t seed = 1; seed <= 90; ++seed) {
    std::mt19937 rng(seed);
    // Both sides are at least 2, so every axis passes the size checks. Each seed checks the
    // copying path and the in-place path against the same model.
    const IppiSize size{testkit::uniform(rng, 2, 21), testkit::uniform(rng, 2, 7)};
    const int axis = static_cast<int>(seed % 3);
    const testkit::Image src = testkit::random_image(rng, size, 0);
    testkit::Image dst = testkit::random_image(rng, size, 0);
    ASSERT_EQ(ippiFlip_8u_C4R(src.origin(), src.step, dst.origin(), dst.step, size, axis),
              ippStsNoErr);
    testkit::Image in_place = src;
    ASSERT_EQ(ippiFlip_8u_C4R(in_place.origin(), in_place.step, in_place.origin(), in_place.step,
                              size, axis),
              ippStsNoErr);
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        // Axis 0 keeps the column and mirrors the row. Axis 1 keeps the row and mirrors the
        // column. Axis 2 mirrors both.
        const int sx = axis == 0 ? x : size.width - 1 - x;
        const int sy = axis == 1 ? y : size.height - 1 - y;
        ASSERT_EQ(pixel(dst, x, y), pixel(src, sx, sy)) << axis;
        ASSERT_EQ(pixel(in_place, x, y), pixel(src, sx, sy)) << axis << " in place";
      }
  }
}

TEST(Flip, ChecksInOrder) {
  const testkit::Image src = testkit::filled_image({3, 3}, 0, 4, 1);
  testkit::Image dst = testkit::filled_image({3, 3}, 0, 4, 2);
  const testkit::Image before = dst;
  struct Case {
    bool null;
    IppiSize size;
    int axis;
    IppStatus want;
  };
  // A null pointer wins over a zero width and a bad axis, and a size error wins over a bad axis. A
  // 1-wide image fails axes 1 and 2, and a 1-high image fails axes 0 and 2.
  const Case cases[] = {
      {true, {0, 3}, 7, ippStsNullPtrErr},     {false, {0, 3}, 7, ippStsSizeErr},
      {false, {3, 3}, 3, ippStsMirrorFlipErr}, {false, {3, 3}, -1, ippStsMirrorFlipErr},
      {false, {1, 3}, 1, ippStsSizeErr},       {false, {3, 1}, 0, ippStsSizeErr},
      {false, {1, 3}, 2, ippStsSizeErr},       {false, {3, 1}, 2, ippStsSizeErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ippiFlip_8u_C4R(c.null ? nullptr : src.origin(), src.step, dst.origin(), dst.step,
                              c.size, c.axis),
              c.want);
    // The destination is unchanged after every rejected call.
    EXPECT_EQ(dst.bytes, before.bytes);
  }
  // Mirroring along the long side of a one-pixel strip is fine.
  EXPECT_EQ(ippiFlip_8u_C4R(src.origin(), src.step, dst.origin(), dst.step, {1, 3}, 0),
            ippStsNoErr);
}

}  // namespace
