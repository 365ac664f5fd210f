/*
 * Tests for the smoothing operations, SmoothImage and the BlurImage and BlurImageEx exports. Most
 * tests run every entry of kOperations and compare pixels against a freshly randomised
 * destination, so a match shows that each pixel was written. The reference results come from
 * calling the primitives directly on a scratch image with a replicated border. LogCapture records
 * the failure reports, so a test can expect either no lines or exactly one exact line per failed
 * primitive.
 */
#include "ops/filter/filter_ops.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "primitives/border/border.h"
#include "primitives/filter/filter.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

using testkit::Bitmap;
using testkit::LogCapture;

// Every operation of this family, as (dst, src, parameter).
struct Operation {
  // Label streamed into each expectation, so a failure names the operation it came from.
  const char* name;
  // Every entry shares the (dst, src, parameter) shape, so each loop can call any of them the same
  // way.
  int (*run)(void*, void*, int);
};
// Wraps SmoothImage mode 1, which SmoothImageModesSelectTheirOperation shows runs FilterMedian, so
// the export's own checks go through the same loops as the internal operations.
int smooth_median(void* dst, void* src, int n) {
  return SmoothImage(dst, src, 1, n);
}
// Besides the six operations declared in filter_ops.h, the table holds FilterSharpen and the
// SmoothImage wrapper, so every check in the loops covers eight entry points.
const Operation kOperations[] = {
    {"FilterBox", FilterBox},
    {"FilterMedian", FilterMedian},
    {"FilterGauss", FilterGauss},
    {"FilterMediaHorz", FilterMediaHorz},
    {"FilterMediaVert", FilterMediaVert},
    {"FilterMediaCross", FilterMediaCross},
    {"FilterSharpen", FilterSharpen},
    {"SmoothImage", smooth_median},
};

TEST(FilterOps, FailedChecksReturnZeroTouchNothingAndLogNothing) {
  std::mt19937 rng(1);
  Bitmap src, dst, empty, rgb24;
  // src and dst are 6 x 5 random images, empty holds no pixels, and rgb24 gets 24-bit pixels,
  // which the 32-bit check refuses.
  testkit::fill_random(src, rng, 6, 5);
  testkit::fill_random(dst, rng, 6, 5);
  ImageAllocate(rgb24.get(), 6, 5, 24);
  const std::vector<uint32_t> before = dst.pixels();
  LogCapture log;
  for (const Operation& op : kOperations) {
    EXPECT_EQ(op.run(dst.get(), nullptr, 1), 0) << op.name;
    EXPECT_EQ(op.run(nullptr, src.get(), 1), 0) << op.name;
    EXPECT_EQ(op.run(dst.get(), empty.get(), 1), 0) << op.name;
    EXPECT_EQ(op.run(empty.get(), src.get(), 1), 0) << op.name;
    EXPECT_EQ(op.run(dst.get(), rgb24.get(), 1), 0) << op.name;
    // FilterBox is left out of the negative-parameter check; every other entry must refuse -1
    // without a report.
    if (op.run != FilterBox) {
      EXPECT_EQ(op.run(dst.get(), src.get(), -1), 0) << op.name;
    }
  }
  // A negative count is refused whatever the mode: 0 selects FilterBox, and 7 falls through to
  // FilterMedian.
  EXPECT_EQ(SmoothImage(dst.get(), src.get(), 0, -1), 0);
  EXPECT_EQ(SmoothImage(dst.get(), src.get(), 7, -1), 0);
  // The blur exports are not given an empty destination, because they build their own destination;
  // every other blur call in these tests passes one that holds nothing yet.
  for (auto* blur : {BlurImage, BlurImageEx}) {
    EXPECT_EQ(blur(dst.get(), nullptr, 1), 0);
    EXPECT_EQ(blur(nullptr, src.get(), 1), 0);
    EXPECT_EQ(blur(dst.get(), empty.get(), 1), 0);
    EXPECT_EQ(blur(dst.get(), rgb24.get(), 1), 0);
  }
  // None of the refused calls may write to the destination or produce a report.
  EXPECT_EQ(dst.pixels(), before);
  EXPECT_TRUE(log.lines().empty());
}

TEST(FilterOps, ZeroRadiusOrPassesCopyTheSource) {
  std::mt19937 rng(2);
  Bitmap src;
  testkit::fill_random(src, rng, 7, 3);
  for (const Operation& op : kOperations) {
    Bitmap dst;
    testkit::fill_random(dst, rng, 7, 3);
    // A parameter of 0 must still succeed, for radii and for pass counts alike.
    ASSERT_EQ(op.run(dst.get(), src.get(), 0), 1) << op.name;
    // FilterMediaCross fills the destination opaque black, but the final copy moves all four
    // bytes of the scratch image, whose alpha the passes never change.
    EXPECT_EQ(dst.pixels(), src.pixels()) << op.name;
  }
  for (auto* blur : {BlurImage, BlurImageEx}) {
    Bitmap dst;
    // With radius 0 the blur adds no margin: the 7 x 3 source gives a 7-wide result equal to it.
    ASSERT_EQ(blur(dst.get(), src.get(), 0), 1);
    EXPECT_EQ(dst.width(), 7);
    EXPECT_EQ(dst.pixels(), src.pixels());
  }
}

TEST(FilterOps, SmoothImageModesSelectTheirOperation) {
  std::mt19937 rng(3);
  Bitmap src;
  testkit::fill_random(src, rng, 9, 8);
  using Internal = int (*)(void*, void*, int);
  // Modes 0 to 5 each pick one operation; 6, 7, -1 and 1 << 30 all fall back to FilterMedian.
  const std::pair<int, Internal> modes[] = {
      {0, FilterBox},        {1, FilterMedian},      {2, FilterMediaHorz}, {3, FilterMediaVert},
      {4, FilterMediaCross}, {5, FilterGauss},       {6, FilterMedian},    {7, FilterMedian},
      {-1, FilterMedian},    {1 << 30, FilterMedian}};
  for (const auto& [mode, internal] : modes) {
    Bitmap got, want;
    testkit::fill_random(got, rng, 9, 8);
    testkit::fill_random(want, rng, 9, 8);
    // got and want start with different random bytes, so equal results mean every pixel was
    // written by the same operation.
    ASSERT_EQ(SmoothImage(got.get(), src.get(), mode, 2), 1) << mode;
    ASSERT_EQ(internal(want.get(), src.get(), 2), 1) << mode;
    EXPECT_EQ(got.pixels(), want.pixels()) << "mode " << mode;
  }
}

TEST(FilterOps, BlurImageExFadesOverTheGrownCanvas) {
  // 4 x 4 opaque white, r = 2: 8 x 8; memory pixel (0, 0) sees 9 white pixels of 25 -> 91 in
  // every channel; the last two memory columns and rows are 0. Memory row 0 is the picture's
  // bottom row, so memory (x, y) is fixture pixel (x, 7 - y).
  Bitmap src(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  Bitmap dst;
  // The canvas grows by 2r in each direction: 4 + 2 * 2 = 8.
  ASSERT_EQ(BlurImageEx(dst.get(), src.get(), 2), 1);
  ASSERT_EQ(dst.width(), 8);
  ASSERT_EQ(dst.height(), 8);
  // Fixture row 7 is memory row 0, so this is memory pixel (0, 0), the corner the comment above
  // traces.
  EXPECT_EQ(dst.pixel(0, 7), 0x5B5B5B5Bu);
  for (int k = 0; k < 8; ++k)
    for (int edge : {6, 7}) {
      // Columns 6 and 7, and fixture rows 1 and 0 (memory rows 6 and 7), must all be zero.
      EXPECT_EQ(dst.pixel(edge, k), 0u) << "column " << edge;
      EXPECT_EQ(dst.pixel(k, 7 - edge), 0u) << "memory row " << edge;
    }
  // BlurImage replicates first: a constant source stays constant where windows stay inside the
  // replicated margin (the centre), and fades only at the outer ring.
  Bitmap blurred;
  ASSERT_EQ(BlurImage(blurred.get(), src.get(), 2), 1);
  ASSERT_EQ(blurred.width(), 8);
  // Fixture (3, 3) is memory row 4, whose 5 x 5 window stays within the replicated copy.
  EXPECT_EQ(blurred.pixel(3, 3), 0xFFFFFFFFu);
  // Fixture (0, 0) is memory (0, 7), the far corner, which fades to the same value as the
  // BlurImageEx corner.
  EXPECT_EQ(blurred.pixel(0, 0), 0x5B5B5B5Bu);
}

TEST(FilterOps, PrimitiveFailuresWriteOneExactLine) {
  Bitmap src(4, 4, std::vector<uint32_t>(16, 0xFF102030u));
  struct Case {
    int (*blur)(void*, void*, int);
    int radius;
    const char* line;
  };
  // A radius of -1 gives ippStsSizeErr, while -2 and 1 << 30 both give ippStsErr with the status
  // number -2 in the text. Each line ends in CRLF.
  const Case cases[] = {
      {BlurImage, -1,
       "ImageIpp(865)_BlurImage()_ippStsSizeErr: Incorrect value for data size.\r\n"},
      {BlurImageEx, -1,
       "ImageIpp(911)_BlurImageEx()_ippStsSizeErr: Incorrect value for data size.\r\n"},
      {BlurImage, -2, "ImageIpp(865)_BlurImage()_ippStsErr: Unknown/unspecified error, -2.\r\n"},
      {BlurImage, 1 << 30,
       "ImageIpp(865)_BlurImage()_ippStsErr: Unknown/unspecified error, -2.\r\n"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Bitmap dst;
    EXPECT_EQ(c.blur(dst.get(), src.get(), c.radius), 0) << c.radius;
    // A failed primitive writes exactly one line, whether or not the destination was re-made.
    ASSERT_EQ(log.lines().size(), 1u) << c.radius;
    EXPECT_EQ(log.lines()[0], c.line);
  }
}

TEST(FilterOps, IteratedPassesSeeTheBorderReplicatedOnce) {
  // The reference road: one replicated border, n in-place passes, the region copied out. A
  // border re-replicated before every pass gives other bytes on this image.
  std::mt19937 rng(4);
  Bitmap src;
  testkit::fill_random(src, rng, 6, 5);
  const int w = 6, h = 5;
  // Builds the expected FilterGauss result by hand. With reborder true it replicates the border
  // again before every pass after the first, which is the alternative the test rules out.
  const auto road = [&](bool reborder) {
    std::vector<uint8_t> image(static_cast<size_t>(w + 2) * (h + 2) * 4);
    const int step = (w + 2) * 4;
    // Skips one row and one pixel of the scratch image, so region points at the first inner pixel
    // and a one-pixel border surrounds it.
    uint8_t* region = image.data() + step + 4;
    ippiCopyReplicateBorder_8u_C4R(static_cast<uint8_t*>(ImageGetBits(src.get())),
                                   ImageGetPitch(src.get()), {w, h}, image.data(), step,
                                   {w + 2, h + 2}, 1, 1);
    for (int pass = 0; pass < 3; ++pass) {
      if (reborder && pass > 0)
        ippiCopyReplicateBorder_8u_C4R(region, step, {w, h}, region, step, {w + 2, h + 2}, 1, 1);
      // Each pass writes in place, so pass k reads pass k-1's interior next to the unchanged
      // border from the first replication.
      ippiFilterGauss_8u_C4R(region, step, region, step, {w, h}, ippMskSize3x3);
    }
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
      out.insert(out.end(), region + y * step, region + y * step + 4 * w);
    return out;
  };
  Bitmap dst;
  testkit::fill_random(dst, rng, w, h);
  ASSERT_EQ(FilterGauss(dst.get(), src.get(), 3), 1);
  std::vector<uint8_t> got;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row =
        static_cast<uint8_t*>(ImageGetBits(dst.get())) + y * ImageGetPitch(dst.get());
    got.insert(got.end(), row, row + 4 * w);
  }
  EXPECT_EQ(got, road(false));
  // Shows that the image is sensitive to the border order, so the first expectation rules
  // something out.
  EXPECT_NE(got, road(true));
}

// The operations read bordered images where they lie; the bytes must equal the road of a
// bordered scratch image, the primitive, and the copy back.
TEST(FilterOps, ResultsEqualTheBorderedScratchRoad) {
  std::mt19937 rng(8);
  for (int round = 0; round < 12; ++round) {
    const int w = testkit::uniform(rng, 1, 19), h = testkit::uniform(rng, 1, 7);
    Bitmap src;
    testkit::fill_random(src, rng, w, h);
    auto* bits = static_cast<uint8_t*>(ImageGetBits(src.get()));
    const int pitch = ImageGetPitch(src.get());
    // Scratch image of (w + 2r) x (h + 2r) four-channel pixels, filled with 0 and then given a
    // border of r replicated on every side.
    const auto bordered = [&](int r) {
      testkit::Image image = testkit::filled_image({w + 2 * r, h + 2 * r}, 0, 4, 0);
      ippiCopyReplicateBorder_8u_C4R(bits, pitch, {w, h}, image.origin(), image.step, image.size(),
                                     r, r);
      return image;
    };
    // Packs width x height pixels starting at (r, r), row by row, without padding; want is read
    // with r = 0.
    const auto memory_pixels = [](const testkit::Image& image, int r, int width, int height) {
      std::vector<uint8_t> out;
      for (int y = 0; y < height; ++y)
        out.insert(out.end(), image.at(r, r + y), image.at(r, r + y) + 4 * width);
      return out;
    };
    // Packs the bitmap's rows by its own pitch, so bitmaps with padded rows still compare byte for
    // byte.
    const auto object_pixels = [](const Bitmap& object) {
      std::vector<uint8_t> out;
      auto* p = static_cast<uint8_t*>(ImageGetBits(object.get()));
      for (int y = 0; y < object.height(); ++y)
        out.insert(out.end(), p + y * ImageGetPitch(object.get()),
                   p + y * ImageGetPitch(object.get()) + 4 * object.width());
      return out;
    };
    for (int r = 0; r <= 3; ++r) {
      for (const bool median : {false, true}) {
        testkit::Image image = bordered(r);
        testkit::Image want = testkit::filled_image({w, h}, 0, 4, 0);
        (median ? ippiFilterMedian_8u_C4R : ippiFilterBox_8u_C4R)(image.at(r, r), image.step,
                                                                  want.origin(), want.step, {w, h},
                                                                  {2 * r + 1, 2 * r + 1}, {r, r});
        Bitmap dst;
        testkit::fill_random(dst, rng, w, h);
        ASSERT_EQ((median ? FilterMedian : FilterBox)(dst.get(), src.get(), r), 1);
        EXPECT_EQ(object_pixels(dst), memory_pixels(want, 0, w, h))
            << (median ? "median" : "box") << " r " << r << ", " << w << "x" << h;
      }
    }
    // FilterGauss and FilterSharpen both work in place on one scratch image whose border of 1 is
    // replicated once before the passes.
    for (int n = 1; n <= 2; ++n)
      for (const bool gauss : {true, false}) {
        testkit::Image image = bordered(1);
        for (int pass = 0; pass < n; ++pass)
          gauss ? ippiFilterGauss_8u_C4R(image.at(1, 1), image.step, image.at(1, 1), image.step,
                                         {w, h}, ippMskSize3x3)
                : ippiFilterSharpen_8u_C4R(image.at(1, 1), image.step, image.at(1, 1), image.step,
                                           {w, h});
        Bitmap dst;
        testkit::fill_random(dst, rng, w, h);
        ASSERT_EQ((gauss ? FilterGauss : FilterSharpen)(dst.get(), src.get(), n), 1);
        EXPECT_EQ(object_pixels(dst), memory_pixels(image, 1, w, h))
            << (gauss ? "gauss" : "sharpen") << " n " << n;
      }
  }
}

TEST(FilterOps, RadiiBeyondAnyBorderedImageFailFast) {
  Bitmap src(3, 2, std::vector<uint32_t>(6, 0xFF808080u));
  Bitmap dst(3, 2, std::vector<uint32_t>(6, 0));
  LogCapture log;
  // With w = 3 the bordered width would be 3 + 80000000 = 80000003; each mode fails with one
  // report.
  EXPECT_EQ(SmoothImage(dst.get(), src.get(), 0, 40000000), 0);
  EXPECT_EQ(SmoothImage(dst.get(), src.get(), 1, 40000000), 0);
  ASSERT_EQ(log.lines().size(), 2u);
  // The report names the internal operation SmoothImage selected, not SmoothImage itself.
  EXPECT_EQ(log.lines()[0],
            "ImageIpp(954)_FilterBox()_ippStsErr: Unknown/unspecified error, -2.\r\n");
  EXPECT_EQ(log.lines()[1],
            "ImageIpp(998)_FilterMedian()_ippStsErr: Unknown/unspecified error, -2.\r\n");
}

// The host may pass one object as destination and source: the result is the one a separate
// destination gets. The exports that re-make their destination refuse it (that would free the
// source's pixels) and leave it untouched.
TEST(FilterOps, OneObjectAsDestinationAndSource) {
  std::mt19937 rng(9);
  Bitmap src;
  testkit::fill_random(src, rng, 13, 6);
  for (int mode = 0; mode <= 5; ++mode)
    for (int n : {1, 2}) {
      Bitmap separate, same(13, 6, src.pixels());
      testkit::fill_random(separate, rng, 13, 6);
      ASSERT_EQ(SmoothImage(separate.get(), src.get(), mode, n), 1);
      // Passing one object as both arguments must give the bytes a separate destination gets, for
      // each mode and for FilterSharpen.
      ASSERT_EQ(SmoothImage(same.get(), same.get(), mode, n), 1);
      EXPECT_EQ(same.pixels(), separate.pixels()) << "mode " << mode << ", n " << n;
    }
  for (int n : {1, 2}) {
    Bitmap separate, same(13, 6, src.pixels());
    testkit::fill_random(separate, rng, 13, 6);
    ASSERT_EQ(FilterSharpen(separate.get(), src.get(), n), 1);
    ASSERT_EQ(FilterSharpen(same.get(), same.get(), n), 1);
    EXPECT_EQ(same.pixels(), separate.pixels()) << "sharpen n " << n;
  }
  LogCapture log;
  for (auto* blur : {BlurImage, BlurImageEx}) {
    Bitmap same(13, 6, src.pixels());
    // The blur exports refuse the aliased call, return 0, leave the pixels as they were and report
    // nothing.
    EXPECT_EQ(blur(same.get(), same.get(), 2), 0);
    EXPECT_EQ(same.pixels(), src.pixels());
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(FilterOps, UnsafeSizesAreRefusedWithoutAReport) {
  std::mt19937 rng(5);
  Bitmap small, large;
  testkit::fill_random(small, rng, 3, 3);
  testkit::fill_random(large, rng, 5, 4);
  const std::vector<uint32_t> small_before = small.pixels();
  const std::vector<uint32_t> large_before = large.pixels();
  LogCapture log;
  // The window filters would read past a scratch image of the smaller source.
  EXPECT_EQ(FilterBox(large.get(), small.get(), 1), 0);
  EXPECT_EQ(FilterMedian(large.get(), small.get(), 1), 0);
  // The iterated filters would copy the larger source past the smaller destination.
  for (const Operation& op : kOperations)
    if (op.run != FilterBox && op.run != FilterMedian && op.run != smooth_median) {
      EXPECT_EQ(op.run(small.get(), large.get(), 1), 0) << op.name;
    }
  EXPECT_EQ(small.pixels(), small_before);
  EXPECT_EQ(large.pixels(), large_before);
  EXPECT_TRUE(log.lines().empty());
  // A smaller destination of a window filter takes the top-left (memory) part.
  Bitmap part;
  testkit::fill_random(part, rng, 3, 3);
  // The reverse case for FilterBox, a 3 x 3 destination with a 5 x 4 source, is accepted.
  EXPECT_EQ(FilterBox(part.get(), large.get(), 1), 1);
}

TEST(FilterOps, TinyImagesAndLargeWindowsAreDefined) {
  std::mt19937 rng(6);
  for (const auto& [w, h] : {std::pair{1, 1}, {2, 2}, {1, 5}, {5, 1}}) {
    Bitmap src;
    testkit::fill_random(src, rng, w, h);
    for (const Operation& op : kOperations) {
      Bitmap dst;
      testkit::fill_random(dst, rng, w, h);
      // A parameter of 4 must succeed even on 1 x 1, 2 x 2 and single-row or single-column images,
      // for every entry.
      EXPECT_EQ(op.run(dst.get(), src.get(), 4), 1) << op.name << " " << w << "x" << h;
    }
    for (int mode = 0; mode <= 5; ++mode) {
      Bitmap dst;
      testkit::fill_random(dst, rng, w, h);
      EXPECT_EQ(SmoothImage(dst.get(), src.get(), mode, 3), 1);
    }
    Bitmap blurred;
    EXPECT_EQ(BlurImage(blurred.get(), src.get(), 3), 1);
    // A radius of 3 adds 3 columns on each side: w + 6.
    EXPECT_EQ(blurred.width(), w + 6);
  }
  // A constant image stays constant under the median and box of a window larger than it.
  Bitmap flat(2, 2, std::vector<uint32_t>(4, 0x80402010u));
  Bitmap out;
  testkit::fill_random(out, rng, 2, 2);
  // A radius of 3 gives a 7 x 7 window over a 2 x 2 image, so every window is mostly replicated
  // border.
  ASSERT_EQ(FilterMedian(out.get(), flat.get(), 3), 1);
  EXPECT_EQ(out.pixels(), flat.pixels());
  ASSERT_EQ(FilterBox(out.get(), flat.get(), 3), 1);
  EXPECT_EQ(out.pixels(), flat.pixels());
}

}  // namespace
}  // namespace qor
