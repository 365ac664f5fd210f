/*
 * Checks HarfMergeImage in two steps: half_quadrangle's vertices against worked cases, compared
 * exactly, then a real draw of solid bitmaps, sampled inside and outside each placed band. It also
 * checks which half's warp result the export passes on when an image is missing or null.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ops/compose/half_placement.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// Worked case three: 400x100 into the left half of 200x100 gives aspect 4 and fitted 400, capped
// to 100. So a = 50, b = 12.5, centre 50, which spans x 0..100 and y 37.5..62.5.
TEST(HarfMergeImage, PlacesEachHalfKeepingItsAspect) {
  struct Case {
    int dst_w, dst_h, w, h, half;
    double want[4][2];
  };
  // clang-format off
  const Case cases[] = {
      {200, 100, 100, 100, 0, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
      {200, 100, 100, 100, 1, {{100, 0}, {200, 0}, {200, 100}, {100, 100}}},
      {200, 100, 400, 100, 0, {{0, 37.5}, {100, 37.5}, {100, 62.5}, {0, 62.5}}},
      {200, 100, 50, 100, 1, {{125, 0}, {175, 0}, {175, 100}, {125, 100}}},
      // 1/3 is not exact in single precision: b = a / aspect is a hair above 50.
      {301, 100, 100, 300, 0, {{58.58333206176758, -3.814697265625e-06},
                               {91.91667175292969, -3.814697265625e-06},
                               {91.91667175292969, 100}, {58.58333206176758, 100}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    double quad[4][2];
    // Exact EXPECT_EQ holds because the corners are computed in float and only then widened to
    // double, so each expected value is a representable float.
    qor::half_quadrangle(c.dst_w, c.dst_h, c.w, c.h, c.half, quad);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 2; ++j)
        EXPECT_EQ(quad[i][j], c.want[i][j])
            << c.w << "x" << c.h << " half " << c.half << ", vertex " << i << "." << j;
  }
}

TEST(HarfMergeImage, DrawsBothHalvesAndPassesOnTheRightResult) {
  testkit::Bitmap left(400, 100, std::vector<uint32_t>(400 * 100, 0xFFFF0000));
  testkit::Bitmap right(100, 100, std::vector<uint32_t>(100 * 100, 0xFF0000FF));
  testkit::Bitmap destination(200, 100, std::vector<uint32_t>(200 * 100, 0x11111111));
  // The right image, 100x100, fills x 100..200 at full height and its warp returns 1, which the
  // export passes on.
  EXPECT_EQ(HarfMergeImage(destination.get(), left.get(), right.get()), 1);
  // The left image lands in the band y 37.5..62.5 (case three above), so row 50 is red and rows 10
  // and 90 keep the 0x11111111 fill.
  EXPECT_EQ(destination.pixel(50, 50), 0xFFFF0000u) << "left, inside its band";
  EXPECT_EQ(destination.pixel(50, 10), 0x11111111u) << "left, above its band";
  EXPECT_EQ(destination.pixel(50, 90), 0x11111111u) << "left, below its band";
  EXPECT_EQ(destination.pixel(150, 5), 0xFF0000FFu) << "right fills its half";
  EXPECT_EQ(destination.pixel(150, 95), 0xFF0000FFu);

  // A missing left half is not passed on; a missing right half is.
  testkit::Bitmap empty;
  testkit::LogCapture log;
  // The left warp's failure is dropped, so the right warp's 1 comes back; an empty right image
  // gives 0 even though the left one drew.
  EXPECT_EQ(HarfMergeImage(destination.get(), empty.get(), right.get()), 1);
  EXPECT_EQ(HarfMergeImage(destination.get(), left.get(), empty.get()), 0);
  EXPECT_EQ(HarfMergeImage(destination.get(), nullptr, nullptr), 0);
  EXPECT_TRUE(log.lines().empty()) << "the warp's own checks write no report";
}

}  // namespace
