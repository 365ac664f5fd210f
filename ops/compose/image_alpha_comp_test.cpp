/*
 * Checks ImageAlphaComp and ImageAlphaCompEx against a per-pixel model built from the same
 * primitive, at placements clipped on every side and for op values 0 to 11. Placements with no
 * overlap, including int extremes, must log one size error and leave the background as it was. An
 * op outside the table logs an alpha-type error, ippAlphaIn is traced by hand, and rejected
 * objects must return 0 without writing or logging.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/compose/compose.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// The primitive on one pixel pair (A on top), as 0xAARRGGBB.
uint32_t compose_pixel(uint32_t a, uint32_t b, int op) {
  uint8_t pa[4], pb[4], out[4];
  std::memcpy(pa, &a, 4);
  std::memcpy(pb, &b, 4);
  // A 1x1 region with 4-byte steps runs the primitive on exactly one pixel pair.
  EXPECT_EQ(ippiAlphaComp_8u_C4R(pa, 4, pb, 4, out, 4, {1, 1}, op), ippStsNoErr);
  uint32_t result;
  std::memcpy(&result, out, 4);
  return result;
}

// Matches in_or_out in the implementation: for these ops the background pixel is passed as the
// upper operand.
bool exchanges_operands(int op) {
  return op == ippAlphaIn || op == ippAlphaOut || op == ippAlphaInPremul || op == ippAlphaOutPremul;
}

// Background pixel (X, Y), counted from the top as displayed, after composing the overlay whose
// top-left lies at (x, y): composed where the overlay covers it, unchanged elsewhere.
std::vector<uint32_t> expected_after(const testkit::Bitmap& background,
                                     const testkit::Bitmap& overlay, int x, int y, int op) {
  std::vector<uint32_t> want = background.pixels();
  for (int row = 0; row < background.height(); ++row)
    for (int col = 0; col < background.width(); ++col) {
      const int64_t ox = int64_t{col} - x, oy = int64_t{row} - y;
      // Works in displayed coordinates through pixel(), so the bottom-up row placement the export
      // computes is checked, not copied.
      if (ox < 0 || oy < 0 || ox >= overlay.width() || oy >= overlay.height()) continue;
      const uint32_t top = overlay.pixel(static_cast<int>(ox), static_cast<int>(oy));
      const uint32_t below = background.pixel(col, row);
      want[row * background.width() + col] =
          exchanges_operands(op) ? compose_pixel(below, top, op) : compose_pixel(top, below, op);
    }
  return want;
}

TEST(ImageAlphaComp, ComposesTheOverlapAtEveryPlacement) {
  struct Case {
    int bw, bh, ow, oh, x, y;
  };
  // clang-format off
  const Case cases[] = {
      {6, 5, 6, 5, 0, 0},    // equal sizes: the whole images
      {7, 6, 3, 2, 2, 1},    // inside, away from every edge
      {7, 6, 7, 2, -2, 0},   // equal widths, two left columns dropped
      {7, 6, 3, 4, 5, 4},    // past the right and bottom edges
      {7, 6, 3, 4, -1, -3},  // past the left and top edges
      {4, 3, 9, 8, -2, -2},  // overlay larger on every side
      {9, 1, 2, 1, 8, 0},    // one row, last column
  };
  // clang-format on
  std::mt19937 rng(11);
  for (const Case& c : cases)
    for (int op = 0; op < 12; ++op) {
      testkit::Bitmap background, overlay;
      testkit::fill_random(background, rng, c.bw, c.bh);
      testkit::fill_random(overlay, rng, c.ow, c.oh);
      const std::vector<uint32_t> want = expected_after(background, overlay, c.x, c.y, op);
      const std::vector<uint32_t> overlay_before = overlay.pixels();
      testkit::LogCapture log;
      // ippAlphaOver is the op ImageAlphaComp fixes, so it is tested through the plain export.
      const int result = op == ippAlphaOver
                             ? ImageAlphaComp(background.get(), overlay.get(), c.x, c.y)
                             : ImageAlphaCompEx(background.get(), overlay.get(), c.x, c.y, op);
      EXPECT_EQ(result, 1) << "op " << op << " at " << c.x << "," << c.y;
      EXPECT_EQ(background.pixels(), want) << "op " << op << " at " << c.x << "," << c.y;
      EXPECT_EQ(overlay.pixels(), overlay_before);
      EXPECT_TRUE(log.lines().empty());
    }
}

TEST(ImageAlphaComp, NoOverlapIsReportedAndLeavesTheBackground) {
  struct Case {
    int x, y;
  };
  // Extreme offsets are clipped in 64 bits to a zero length, so the primitive gets size {0,0} and
  // its size error is logged.
  const Case cases[] = {{5, 0},       {0, 4},       {-3, 0},
                        {0, -2},      {INT_MAX, 0}, {INT_MIN, INT_MIN},
                        {0, INT_MAX}, {INT_MIN, 0}};
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    testkit::Bitmap background, overlay;
    testkit::fill_random(background, rng, 5, 4);
    testkit::fill_random(overlay, rng, 3, 2);
    const std::vector<uint32_t> before = background.pixels();
    testkit::LogCapture log;
    EXPECT_EQ(ImageAlphaComp(background.get(), overlay.get(), c.x, c.y), 0);
    EXPECT_EQ(background.pixels(), before);
    ASSERT_EQ(log.lines().size(), 1u) << c.x << "," << c.y;
    EXPECT_EQ(log.lines()[0],
              "ImageIpp(56)_ImageAlphaComp()_ippStsSizeErr: Incorrect value for data size.\r\n");
  }
}

TEST(ImageAlphaCompEx, OperationOutsideTheTableIsReported) {
  // 12 is one past the last op tested above.
  for (int op : {12, -1, INT_MIN}) {
    testkit::Bitmap background(2, 2, {0xFF010203, 0x80040506, 0x00070809, 0x12345678});
    testkit::Bitmap overlay(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    const std::vector<uint32_t> before = background.pixels();
    testkit::LogCapture log;
    EXPECT_EQ(ImageAlphaCompEx(background.get(), overlay.get(), 0, 0, op), 0);
    EXPECT_EQ(background.pixels(), before);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "ImageIpp(115)_ImageAlphaCompEx()_ippStsAlphaTypeErr: Illegal type of image "
              "compositing operation.\r\n");
  }
}

TEST(ImageAlphaCompEx, InKeepsTheBackgroundInsideTheOverlaysCoverage) {
  const std::vector<uint32_t> background_pixels = {0xFF204060, 0x80FFFFFF, 0x00FFFFFF, 0x40808080};
  {
    testkit::Bitmap background(2, 2, background_pixels);
    testkit::Bitmap opaque(2, 2, {0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456});
    // Worked: 0x40808080 becomes 0x40202020, since 0x80 x 0x40 / 255 is about 32, which is 0x20.
    ASSERT_EQ(ImageAlphaCompEx(background.get(), opaque.get(), 0, 0, ippAlphaIn), 1);
    // The background premultiplied by its own alpha; the overlay's colour does not enter.
    EXPECT_EQ(background.pixels(),
              (std::vector<uint32_t>{0xFF204060, 0x80808080, 0x00000000, 0x40202020}));
  }
  {
    testkit::Bitmap background(2, 2, background_pixels);
    testkit::Bitmap clear(2, 2, {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF});
    // A zero-alpha overlay leaves no coverage, so every background pixel becomes 0.
    ASSERT_EQ(ImageAlphaCompEx(background.get(), clear.get(), 0, 0, ippAlphaIn), 1);
    EXPECT_EQ(background.pixels(), (std::vector<uint32_t>{0, 0, 0, 0}));
  }
}

TEST(ImageAlphaComp, FailedChecksWriteNothingAndReportNothing) {
  testkit::Bitmap good(2, 2, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
  testkit::Bitmap empty;  // no bitmap
  testkit::Bitmap grey;
  ImageAllocate(grey.get(), 2, 2, 8);
  testkit::Bitmap rgb;
  ImageAllocate(rgb.get(), 2, 2, 24);
  const std::vector<uint32_t> before = good.pixels();
  testkit::LogCapture log;
  // These objects fail the pixel or 32-bit checks, which run before any CallScope exists, so
  // nothing is logged.
  void* const bad[] = {nullptr, empty.get(), grey.get(), rgb.get()};
  for (void* object : bad) {
    EXPECT_EQ(ImageAlphaComp(object, good.get(), 0, 0), 0);
    EXPECT_EQ(ImageAlphaComp(good.get(), object, 0, 0), 0);
    EXPECT_EQ(ImageAlphaCompEx(object, good.get(), 0, 0, ippAlphaXor), 0);
    // Op 99 is never examined, because the object check returns first; that is why no alpha-type
    // report appears.
    EXPECT_EQ(ImageAlphaCompEx(good.get(), object, 0, 0, 99), 0);
  }
  EXPECT_EQ(good.pixels(), before);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
