// Geometry exports end to end on image objects, in memory coordinates (pixel (x, y) at
// bits + y x pitch + 4 x): checks, results, reports, and the three mended faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// Byte address of pixel (x, y), computed as bits + y × pitch + 4x. The row index is widened to
// ptrdiff_t before it is multiplied by the pitch, so a large y × pitch cannot overflow int.
uint8_t* address(void* image, int x, int y) {
  return static_cast<uint8_t*>(ImageGetBits(image)) +
         static_cast<std::ptrdiff_t>(y) * ImageGetPitch(image) + 4 * x;
}
uint32_t at(void* image, int x, int y) {
  uint32_t v;
  // memcpy reads the four bytes without assuming the address is aligned for uint32_t and without
  // breaking aliasing rules. put writes the same way.
  std::memcpy(&v, address(image, x, y), 4);
  return v;
}
void put(void* image, int x, int y, uint32_t v) {
  std::memcpy(address(image, x, y), &v, 4);
}

// A 32-bit object of random pixels.
void random_object(testkit::Bitmap& image, std::mt19937& rng, int width, int height) {
  // Each pixel gets a full 32-bit random value, alpha byte included, so a pixel that lands in the
  // wrong place almost surely shows up as a mismatch.
  ImageAllocate(image.get(), width, height, 32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      put(image.get(), x, y, static_cast<uint32_t>(rng()));
}
void filled_object(testkit::Bitmap& image, int width, int height, uint32_t value) {
  ImageAllocate(image.get(), width, height, 32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      put(image.get(), x, y, value);
}
std::vector<uint32_t> all(void* image) {
  std::vector<uint32_t> out;
  for (int y = 0; y < ImageGetHeight(image); ++y)
    for (int x = 0; x < ImageGetWidth(image); ++x)
      out.push_back(at(image, x, y));
  return out;
}
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Releases an object an export returned.
struct Owned {
  // The image an export returned. The destructor destroys it at scope end, even when an ASSERT
  // leaves the test early.
  void* object;
  ~Owned() { ImageDestroy(object); }
};

TEST(ImageGeometry, IdentityNinetyAndShift) {
  std::mt19937 rng(1);
  testkit::Bitmap src, dst;
  random_object(src, rng, 10, 10);
  filled_object(dst, 10, 10, 0);
  testkit::LogCapture log;
  // Angle 0, no shifts and both factors 1 must copy the source unchanged.
  ASSERT_EQ(ImageGeometry(dst.get(), src.get(), 0, 0, 0, 1, 1), 1);
  EXPECT_EQ(all(dst.get()), all(src.get()));

  // 90: the pixel 2 columns right of the centre (5, 5) lands 2 rows toward row 0, in the centre
  // column.
  ASSERT_EQ(ImageGeometry(dst.get(), src.get(), 90, 0, 0, 1, 1), 1);
  EXPECT_EQ(at(dst.get(), 5, 3), at(src.get(), 7, 5));

  // shiftY 10 on a 10 x 30 image moves the picture 10 rows toward row 0.
  testkit::Bitmap tall, moved;
  random_object(tall, rng, 10, 30);
  // The marker value shows which rows the shifted picture does not reach.
  filled_object(moved, 10, 30, 0x01020304);
  ASSERT_EQ(ImageGeometry(moved.get(), tall.get(), 0, 0, 10, 1, 1), 1);
  // Source rows 10..29 must appear at rows 0..19.
  for (int y = 10; y < 30; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(at(moved.get(), x, y - 10), at(tall.get(), x, y));
  // Rows 20..29 receive no source pixel. Row 25 is sampled to show the marker was kept.
  for (int x = 0; x < 10; ++x)
    EXPECT_EQ(at(moved.get(), x, 25), 0x01020304u);
  EXPECT_TRUE(log.lines().empty());
}

TEST(ImageGeometry, DegenerateScaleIsReported) {
  std::mt19937 rng(2);
  testkit::Bitmap src, dst;
  random_object(src, rng, 6, 6);
  filled_object(dst, 6, 6, 7);
  testkit::LogCapture log;
  // A factor of 0 makes the transform singular. That call, and the NaN angle on the next line,
  // must each be refused with one report.
  EXPECT_EQ(ImageGeometry(dst.get(), src.get(), 10, 0, 0, 0, 1), 0);
  EXPECT_EQ(ImageGeometry(dst.get(), src.get(), NAN, 0, 0, 1, 1), 0);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0],
            "ImageIpp(163)_ImageGeometry()_ippStsCoeffErr: Incorrect values for transformation "
            "coefficients.\r\n");
  // Refused calls write nothing: all 36 pixels keep the value 7.
  EXPECT_EQ(all(dst.get()), std::vector<uint32_t>(36, 7));
}

TEST(GeometryExports, FailedChecksReturnAtOnceWithoutReport) {
  std::mt19937 rng(3);
  testkit::Bitmap good, other, empty, rgb;
  random_object(good, rng, 4, 4);
  random_object(other, rng, 4, 4);
  // A 24-bit object. The 32-bit-only checks must turn it away.
  ImageAllocate(rgb.get(), 4, 4, 24);
  const std::vector<uint32_t> before = all(other.get());
  // The four corners of a 4 × 4 image, so only the bad objects can cause a refusal.
  const double quad[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  testkit::LogCapture log;
  // `empty` is never allocated. Each bad object is tried as source and as destination.
  void* const bad[] = {nullptr, empty.get(), rgb.get()};
  for (void* b : bad) {
    EXPECT_EQ(ImageGeometry(other.get(), b, 0, 0, 0, 1, 1), 0);
    EXPECT_EQ(ImageGeometry(b, good.get(), 0, 0, 0, 1, 1), 0);
    EXPECT_EQ(ImageWarpAffineQuad(other.get(), b, quad), 0);
    EXPECT_EQ(ImageWarpAffineQuadEx(b, good.get(), quad, quad), 0);
    EXPECT_EQ(ImageWarpPerspectQuad(other.get(), b, quad), 0);
    EXPECT_EQ(MakeBorder(other.get(), b, -1, -1, 0, 0), 0);
    EXPECT_EQ(ippRotate(b, 30), nullptr);
    EXPECT_EQ(ippMirror(b, 0), nullptr);
    EXPECT_EQ(ippMirrorEx(other.get(), b, 0), 0);
    EXPECT_EQ(ippMirrorEx(b, good.get(), 0), 0);
    EXPECT_EQ(ippCropRect(b, 0, 0, 1, 1), nullptr);
  }
  // Every refusal returns before writing `other` and before making any report (next line).
  EXPECT_EQ(all(other.get()), before);
  EXPECT_TRUE(log.lines().empty());
}

TEST(ImageWarpAffineQuad, CrossingReportedOffVertexAccepted) {
  std::mt19937 rng(4);
  testkit::Bitmap src, dst;
  random_object(src, rng, 8, 8);
  filled_object(dst, 16, 16, 0);
  testkit::LogCapture log;
  // Taken in order, the vertices make sides that cross, so the quadrangle cannot be the image of a
  // rectangle.
  const double crossing[4][2] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  EXPECT_EQ(ImageWarpAffineQuad(dst.get(), src.get(), crossing), 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(starts_with(log.lines()[0], "ImageIpp(201)_ImageWarpAffineQuad()_ippStsQuadErr: "))
      << log.lines()[0];
  // The refused warp leaves all 16 × 16 destination pixels at 0.
  EXPECT_EQ(all(dst.get()), std::vector<uint32_t>(256, 0));
  // A true parallelogram would need (0,0) + (12,10) − (10,0) = (2,10) as the last vertex. Here it
  // is (3,10), one pixel off, and the warp still accepts it without a report.
  const double off_by_one[4][2] = {{0, 0}, {10, 0}, {12, 10}, {3, 10}};
  EXPECT_EQ(ImageWarpAffineQuad(dst.get(), src.get(), off_by_one), 1);
  EXPECT_EQ(log.lines().size(), 1u);
  // The Ex variant refuses the crossing quadrangle too, and reports it under its own line.
  EXPECT_EQ(ImageWarpAffineQuadEx(dst.get(), src.get(), crossing, crossing), 0);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(starts_with(log.lines()[1], "ImageIpp(238)_ImageWarpAffineQuadEx()_ippStsQuadErr: "));
  // The perspective warp reports nothing.
  EXPECT_EQ(ImageWarpPerspectQuad(dst.get(), src.get(), crossing), 0);
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(ImageWarpAffineQuad, OnlyTheInnerSourceQuadrangleSmoothsEdges) {
  testkit::Bitmap src, plain, smooth;
  filled_object(src, 8, 8, 0xC8C8C8C8);
  // An exact parallelogram: (0,0) + (11,7) − (7,0) = (4,7). It shears the 8 × 8 source by 4
  // columns over 7 rows.
  const double to[4][2] = {{0, 0}, {7, 0}, {11, 7}, {4, 7}};
  const double inner[4][2] = {{0, 0}, {7, 0}, {7, 7}, {0, 7}};
  filled_object(plain, 12, 8, 0);
  filled_object(smooth, 12, 8, 0);
  ASSERT_EQ(ImageWarpAffineQuad(plain.get(), src.get(), to), 1);
  ASSERT_EQ(ImageWarpAffineQuadEx(smooth.get(), src.get(), to, inner), 1);
  // Counts pixels that are neither background 0 nor the source colour, which are edge pixels where
  // the two were mixed.
  int blended_plain = 0, blended_smooth = 0;
  for (uint32_t v : all(plain.get()))
    blended_plain += v != 0 && v != 0xC8C8C8C8;
  for (uint32_t v : all(smooth.get()))
    blended_smooth += v != 0 && v != 0xC8C8C8C8;
  // The plain affine warp leaves hard edges. With the whole source given as the inner quadrangle,
  // the Ex warp blends more than 4 pixels.
  EXPECT_EQ(blended_plain, 0);
  EXPECT_GT(blended_smooth, 4);
  // The perspective warp of a parallelogram writes the same picture as the affine one here.
  testkit::Bitmap perspective;
  filled_object(perspective, 12, 8, 0);
  ASSERT_EQ(ImageWarpPerspectQuad(perspective.get(), src.get(), to), 1);
  EXPECT_EQ(all(perspective.get()), all(plain.get()));
}

TEST(IppRotate, RightAnglesKeepEveryPixel) {
  std::mt19937 rng(5);
  testkit::Bitmap src;
  // A 7 × 4 source, so a quarter turn visibly swaps width and height.
  random_object(src, rng, 7, 4);
  for (double angle : {0.0, 90.0, 180.0, 270.0, -90.0}) {
    Owned turned{ippRotate(src.get(), angle)};
    ASSERT_NE(turned.object, nullptr) << angle;
    // Maps each angle to its quarter turn 0..3. For −90, fmod(270, 360) / 90 = 3, the same as 270.
    const int quarter = static_cast<int>(std::fmod(angle + 360, 360) / 90);
    ASSERT_EQ(ImageGetWidth(turned.object), quarter % 2 ? 4 : 7) << angle;
    ASSERT_EQ(ImageGetHeight(turned.object), quarter % 2 ? 7 : 4) << angle;
    for (int Y = 0; Y < ImageGetHeight(turned.object); ++Y)
      for (int X = 0; X < ImageGetWidth(turned.object); ++X) {
        // Traces each output pixel back to its source pixel. For 90 degrees the result is 4 × 7,
        // and output (X, Y) reads source (6 − Y, X). For example, (0, 0) comes from (6, 0).
        const int x = quarter == 0 ? X : quarter == 1 ? 6 - Y : quarter == 2 ? 6 - X : Y;
        const int y = quarter == 0 ? Y : quarter == 1 ? X : quarter == 2 ? 3 - Y : 3 - X;
        ASSERT_EQ(at(turned.object, X, Y), at(src.get(), x, y)) << angle << " " << X << "," << Y;
      }
  }
}

TEST(IppRotate, SlantedPictureLandsWhole) {
  testkit::Bitmap src;
  filled_object(src, 20, 10, 0xFFFFFFFF);
  Owned turned{ippRotate(src.get(), 30)};
  ASSERT_NE(turned.object, nullptr);
  // Box of the corner centres: 19 cos 30 + 9 sin 30 = 20.95 wide, 19 sin 30 + 9 cos 30 = 17.29.
  EXPECT_EQ(ImageGetWidth(turned.object), 22);
  EXPECT_EQ(ImageGetHeight(turned.object), 18);
  // The corners of the picture land inside: every row and column of the new image is touched.
  const int w = ImageGetWidth(turned.object), h = ImageGetHeight(turned.object);
  // Marks each row and column that got any nonzero pixel, and counts the pixels that stayed fully
  // white.
  std::vector<bool> row_hit(h), col_hit(w);
  int full = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (at(turned.object, x, y) != 0) {
        row_hit[y] = col_hit[x] = true;
        full += at(turned.object, x, y) == 0xFFFFFFFF;
      }
  // The last row and column are left out: the picture need not reach them.
  for (int y = 0; y < h - 1; ++y)
    EXPECT_TRUE(row_hit[y]) << y;
  for (int x = 0; x < w - 1; ++x)
    EXPECT_TRUE(col_hit[x]) << x;
  EXPECT_GT(full, 150);  // of 200 source pixels, the rest straddle the slanted edges
}

TEST(IppRotate, Regression_Issue5_RefusedRotationGivesNoImage) {
  testkit::Bitmap row, empty, nan_source;
  // A one-row source. The slanted warp refuses it, and the call must return null rather than an
  // image.
  filled_object(row, 8, 1, 0xFF0000FF);
  EXPECT_EQ(ippRotate(row.get(), 30), nullptr);  // the warp refuses a one-row source
  // A 0 × 0 image must give null even for a right angle.
  ImageAllocate(empty.get(), 0, 0, 32);
  EXPECT_EQ(ippRotate(empty.get(), 90), nullptr);
  filled_object(nan_source, 4, 4, 1);
  EXPECT_EQ(ippRotate(nan_source.get(), NAN), nullptr);
  EXPECT_EQ(ippRotate(nan_source.get(), INFINITY), nullptr);
  // The right-angle path moves a one-row image exactly.
  Owned turned{ippRotate(row.get(), 90)};
  ASSERT_NE(turned.object, nullptr);
  EXPECT_EQ(ImageGetWidth(turned.object), 1);
  EXPECT_EQ(ImageGetHeight(turned.object), 8);
}

TEST(IppMirror, ModesAndNewImage) {
  std::mt19937 rng(6);
  testkit::Bitmap src;
  random_object(src, rng, 5, 3);
  struct Case {
    int mode;
    bool columns, rows;
  };
  // Mode 0 flips columns and 1 flips rows. Mode 2 flips both. Modes 7 and −1 behave like 1.
  for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true},
                        Case{7, false, true}, Case{-1, false, true}}) {
    Owned mirrored{ippMirror(src.get(), c.mode)};
    ASSERT_NE(mirrored.object, nullptr);
    // Each mirrored pixel must come from the source pixel at 4 − x and/or 2 − y, as the case
    // selects.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        ASSERT_EQ(at(mirrored.object, x, y),
                  at(src.get(), c.columns ? 4 - x : x, c.rows ? 2 - y : y))
            << c.mode;
  }
  // One column cannot be mirrored left to right: the flip refuses it and no image comes back.
  testkit::Bitmap column;
  random_object(column, rng, 1, 3);
  EXPECT_EQ(ippMirror(column.get(), 0), nullptr);
}

TEST(IppMirrorEx, SizesInPlaceAndChecks) {
  std::mt19937 rng(7);
  testkit::Bitmap src, dst, narrow;
  random_object(src, rng, 5, 3);
  random_object(dst, rng, 5, 3);
  random_object(narrow, rng, 4, 3);
  const std::vector<uint32_t> narrow_before = all(narrow.get());
  // The destination is one column narrower than the source, so the call is refused and the
  // destination keeps its bytes.
  EXPECT_EQ(ippMirrorEx(narrow.get(), src.get(), 0), 0);
  EXPECT_EQ(all(narrow.get()), narrow_before);
  ASSERT_EQ(ippMirrorEx(dst.get(), src.get(), 2), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      ASSERT_EQ(at(dst.get(), x, y), at(src.get(), 4 - x, 2 - y));
  const std::vector<uint32_t> original = all(src.get());
  // Mirroring in place, with destination and source the same object. The expected value comes from
  // the copy taken before the call: original[y × 5 + 4 − x].
  ASSERT_EQ(ippMirrorEx(src.get(), src.get(), 0), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      ASSERT_EQ(at(src.get(), x, y), original[y * 5 + 4 - x]);
}

TEST(IppMirrorEx, Regression_Issue5_DepthAndPixelsAreChecked) {
  std::mt19937 rng(8);
  testkit::Bitmap dst, rgb, empty, empty_dst;
  random_object(dst, rng, 6, 4);
  ImageAllocate(rgb.get(), 6, 4, 24);
  const std::vector<uint32_t> before = all(dst.get());
  EXPECT_EQ(ippMirrorEx(dst.get(), rgb.get(), 0), 0);  // 24-bit rows are shorter than 6 x 4
  // A 24-bit destination is refused as well, and so is a source that was never allocated (next
  // line).
  EXPECT_EQ(ippMirrorEx(rgb.get(), dst.get(), 0), 0);
  EXPECT_EQ(ippMirrorEx(dst.get(), empty.get(), 0), 0);
  EXPECT_EQ(all(dst.get()), before);
}

TEST(IppCropRect, CopiesTheRectangle) {
  std::mt19937 rng(9);
  testkit::Bitmap src;
  random_object(src, rng, 9, 7);
  testkit::LogCapture log;
  // The arguments are x, y, width and height. Columns 2..8 reach the source's last column, and
  // rows 3..6 stay inside its 7 rows.
  Owned crop{ippCropRect(src.get(), 2, 3, 7, 4)};
  ASSERT_NE(crop.object, nullptr);
  ASSERT_EQ(ImageGetWidth(crop.object), 7);
  ASSERT_EQ(ImageGetHeight(crop.object), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x)
      ASSERT_EQ(at(crop.object, x, y), at(src.get(), x + 2, y + 3));
  EXPECT_TRUE(log.lines().empty());
  // An empty rectangle: the copy fails and is reported.
  EXPECT_EQ(ippCropRect(src.get(), 0, 0, 0, 3), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(starts_with(log.lines()[0], "QorIpp(386)_ippCropRect()_ippStsSizeErr: "))
      << log.lines()[0];
}

TEST(IppCropRect, Regression_Issue5_RectangleOutsideOrBadSourceGivesNull) {
  std::mt19937 rng(10);
  testkit::Bitmap src, rgb, empty;
  random_object(src, rng, 9, 7);
  ImageAllocate(rgb.get(), 9, 7, 24);
  testkit::LogCapture log;
  struct Case {
    int x, y, w, h;
  };
  // Rectangles that start before the image, run past its 9 × 7 edge, or whose x + width or y +
  // height overflows int. (9, 7) starts one past the last pixel. Each must give null with no
  // report.
  for (const Case& c :
       {Case{-1, 0, 2, 2}, Case{0, -1, 2, 2}, Case{8, 0, 2, 2}, Case{0, 6, 2, 2}, Case{0, 0, 10, 1},
        Case{5, 0, INT32_MAX, 1}, Case{0, 5, 1, INT32_MAX}, Case{9, 7, 1, 1}})
    EXPECT_EQ(ippCropRect(src.get(), c.x, c.y, c.w, c.h), nullptr) << c.x << "," << c.y;
  EXPECT_EQ(ippCropRect(rgb.get(), 0, 0, 2, 2), nullptr);
  EXPECT_EQ(ippCropRect(empty.get(), 0, 0, 2, 2), nullptr);
  EXPECT_TRUE(log.lines().empty());
  // The single last pixel (8, 6) is the largest start that still fits.
  Owned corner{ippCropRect(src.get(), 8, 6, 1, 1)};
  ASSERT_NE(corner.object, nullptr);
  EXPECT_EQ(at(corner.object, 0, 0), at(src.get(), 8, 6));
}

TEST(MakeBorder, ReplicatesAroundTheSourceAndReportsMisfits) {
  testkit::Bitmap src, dst;
  ImageAllocate(src.get(), 2, 2, 32);
  // A 2 × 2 source with the values 1, 2 on top and 3, 4 below, so each border pixel shows which
  // source pixel it repeats.
  put(src.get(), 0, 0, 1), put(src.get(), 1, 0, 2), put(src.get(), 0, 1, 3),
      put(src.get(), 1, 1, 4);
  filled_object(dst, 6, 5, 0);
  testkit::LogCapture log;
  // In the expected grid, the fifth argument acts as the bottom border (1 row) and the sixth as
  // the left border (2 columns). The top gets 5 − 2 − 1 = 2 rows, and the right gets 6 − 2 − 2 = 2
  // columns.
  ASSERT_EQ(MakeBorder(dst.get(), src.get(), -1, -1, 1, 2), 1);
  // Source at column 2, row 2; rows 0, 1 repeat row 2, row 4 repeats row 3.
  // clang-format off
  EXPECT_EQ(all(dst.get()), (std::vector<uint32_t>{
      1, 1, 1, 2, 2, 2,
      1, 1, 1, 2, 2, 2,
      1, 1, 1, 2, 2, 2,
      3, 3, 3, 4, 4, 4,
      3, 3, 3, 4, 4, 4}));
  // clang-format on
  // A region limited to 4 x 3: the top border still counts from the full height (5 - 2 - 2).
  filled_object(dst, 6, 5, 9);
  // Bottom 2 and left 1 give a top border of 5 − 2 − 2 = 1, so the source sits at column 1, rows
  // 1..2. Pixels outside the 4 × 3 region keep 9.
  ASSERT_EQ(MakeBorder(dst.get(), src.get(), 4, 3, 2, 1), 1);
  EXPECT_EQ(at(dst.get(), 0, 0), 1u);
  EXPECT_EQ(at(dst.get(), 1, 1), 1u);
  EXPECT_EQ(at(dst.get(), 3, 2), 4u);
  EXPECT_EQ(at(dst.get(), 4, 0), 9u);
  EXPECT_EQ(at(dst.get(), 0, 3), 9u);
  EXPECT_TRUE(log.lines().empty());
  // Borders that do not fit fail in the copy and are reported.
  EXPECT_EQ(MakeBorder(dst.get(), src.get(), 4, 3, 1, 1), 0);  // top 2 + 2 rows > 3
  // A bottom of 4 leaves a top of 5 − 2 − 4 = −1. A left border of 5 (next line) leaves no room
  // for 2 source columns in 6.
  EXPECT_EQ(MakeBorder(dst.get(), src.get(), -1, -1, 4, 0), 0);
  EXPECT_EQ(MakeBorder(dst.get(), src.get(), -1, -1, 0, 5), 0);
  // An extreme negative border must also end in a reported failure.
  EXPECT_EQ(MakeBorder(dst.get(), src.get(), -1, -1, INT32_MIN, 0), 0);
  ASSERT_EQ(log.lines().size(), 4u);
  EXPECT_EQ(log.lines()[0],
            "ImageIpp(309)_MakeBorder()_ippStsSizeErr: Incorrect value for data size.\r\n");
}

}  // namespace
