/*
 * Tests the morphology exports on testkit bitmaps: quiet refusals of bad arguments, the sizes and
 * written regions of dilation and erosion, the single-pass functions as the steps of the
 * multi-pass ones, MorphImage's operation codes, and one object passed as both destination and
 * source. Each test seeds its own generator, so the random fixtures repeat from run to run.
 * LogCapture collects report lines, which lets a test tell a quiet refusal from a reported
 * primitive failure.
 */
#include "ops/morphology/morphology_ops.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

using testkit::Bitmap;
using testkit::LogCapture;

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Null, pixel-less and 24-bit objects fail the checks on either side, as do a null destination and
// negative counts; none of them writes the destination or logs a line, unlike the primitive
// failures tested further down.
TEST(MorphologyOps, FailedChecksReturnZeroAndLogNothing) {
  std::mt19937 rng(1);
  Bitmap src, dst, empty, rgb24;
  testkit::fill_random(src, rng, 6, 5);
  testkit::fill_random(dst, rng, 6, 5);
  ImageAllocate(rgb24.get(), 6, 5, 24);
  const std::vector<uint32_t> before = dst.pixels();
  LogCapture log;
  for (void* bad : {static_cast<void*>(nullptr), empty.get(), rgb24.get()}) {
    EXPECT_EQ(DilateImage(dst.get(), bad, 1), 0);
    EXPECT_EQ(ErodeImage(dst.get(), bad, 1), 0);
    EXPECT_EQ(ErodeImage(bad, src.get(), 1), 0);
    EXPECT_EQ(MorphImage(dst.get(), bad, 0), 0);
    EXPECT_EQ(MorphImage(bad, src.get(), 0), 0);
    EXPECT_EQ(DilateImageI(bad, 1), 0);
    EXPECT_EQ(DilateImageOne(dst.get(), bad, 1), 0);
    EXPECT_EQ(ErodeImageOne(bad, src.get()), 0);
  }
  EXPECT_EQ(DilateImage(nullptr, src.get(), 1), 0);
  EXPECT_EQ(DilateImage(dst.get(), src.get(), -1), 0);
  EXPECT_EQ(ErodeImage(dst.get(), src.get(), -1), 0);
  EXPECT_EQ(dst.pixels(), before);
  EXPECT_TRUE(log.lines().empty());
}

TEST(MorphologyOps, DilateImageGrowsOnACanvas) {
  // r = 2 on one white pixel: a 5 x 5 canvas whose inner 3 x 3 is white; the outer frame is
  // never written (the canvas starts transparent black). r = 3: 7 x 7, inner 5 x 5 white.
  for (const int r : {2, 3}) {
    Bitmap src(1, 1, {kWhite});
    Bitmap dst;
    // The empty destination is made by the export, 1 + 2r on each side for a 1 x 1 source (5 for r
    // = 2, 7 for r = 3), the same W + 2r rule as the 7 x 6 to 9 x 8 case below.
    ASSERT_EQ(DilateImage(dst.get(), src.get(), r), 1) << r;
    const int side = 2 * r + 1;
    ASSERT_EQ(dst.width(), side);
    ASSERT_EQ(dst.height(), side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const bool frame = x == 0 || y == 0 || x == side - 1 || y == side - 1;
        EXPECT_EQ(dst.pixel(x, y), frame ? 0u : kWhite) << "r " << r << " at " << x << "," << y;
      }
  }
  // r = 0 copies into a destination without pixels made at the source's size.
  std::mt19937 rng(2);
  Bitmap src;
  testkit::fill_random(src, rng, 4, 3);
  Bitmap copy;
  // With r = 0 the empty destination gets the source's size and every pixel copied.
  ASSERT_EQ(DilateImage(copy.get(), src.get(), 0), 1);
  EXPECT_EQ(copy.pixels(), src.pixels());
}

TEST(MorphologyOps, DilateImageOneMatchesAWindowMaximum) {
  std::mt19937 rng(3);
  Bitmap src;
  testkit::fill_random(src, rng, 7, 6);
  Bitmap dst;
  ASSERT_EQ(DilateImage(dst.get(), src.get(), 1), 1);
  // Made at (W + 2) x (H + 2); only memory (1, 1) .. (W - 2, H - 2) is written.
  ASSERT_EQ(dst.width(), 9);
  ASSERT_EQ(dst.height(), 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x) {
      // Fixture pixel (x, y) is memory row (height - 1 - y): compare in memory coordinates.
      const int my = 7 - y;
      // Per-channel maximum over the 3 x 3 window at the same memory position of the source, alpha
      // byte included; positions outside columns 1..5 and memory rows 1..4 expect 0, e.g. memory
      // (6, 2) past source column 5.
      uint32_t want = 0;
      if (x >= 1 && x <= 5 && my >= 1 && my <= 4) {
        for (int shift = 0; shift < 32; shift += 8) {
          uint32_t best = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              best = std::max(best, (src.pixel(x + dx, 5 - (my + dy)) >> shift) & 0xFF);
          want |= best << shift;
        }
      }
      EXPECT_EQ(dst.pixel(x, y), want) << x << "," << my;
    }
}

TEST(MorphologyOps, ErodeImageKeepsTheFrame) {
  std::mt19937 rng(4);
  Bitmap src;
  testkit::fill_random(src, rng, 6, 5);
  Bitmap dst;
  testkit::fill_random(dst, rng, 6, 5);
  const std::vector<uint32_t> canvas = dst.pixels();
  ASSERT_EQ(ErodeImage(dst.get(), src.get(), 0), 1);
  EXPECT_EQ(dst.pixels(), src.pixels());
  Bitmap one;
  testkit::fill_random(one, rng, 6, 5);
  const std::vector<uint32_t> caller = one.pixels();
  // One pass must leave the destination's whole one-pixel frame as it was before the call.
  ASSERT_EQ(ErodeImage(one.get(), src.get(), 1), 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      if (x == 0 || y == 0 || x == 5 || y == 4) {
        EXPECT_EQ(one.pixel(x, y), caller[y * 6 + x]);
      }
  // n = 2: pass 1 writes the destination's inner region (its frame is the caller's), pass 2
  // erodes that, frame included, back into the temporary (whose frame is the source's).
  Bitmap two;
  testkit::fill_random(two, rng, 6, 5);
  // first starts as the caller's destination and second as the source, so the two hand passes
  // rebuild the frames the export uses, and its result must equal the second pass.
  Bitmap first(6, 5, two.pixels());
  ASSERT_EQ(ErodeImage(two.get(), src.get(), 2), 1);
  ASSERT_EQ(ErodeImageOne(first.get(), src.get()), 1);
  Bitmap second(6, 5, src.pixels());
  ASSERT_EQ(ErodeImageOne(second.get(), first.get()), 1);
  EXPECT_EQ(two.pixels(), second.pixels());
}

TEST(MorphologyOps, MorphImageOperationsAndReports) {
  std::mt19937 rng(5);
  Bitmap src;
  testkit::fill_random(src, rng, 8, 6);
  // Codes 0 through 4 all succeed without a log line; code 2 takes every pixel's alpha from the
  // source, the other codes leave the frame as it was, and codes 3 and 4 also keep the
  // destination's interior alpha.
  for (int code = 0; code <= 4; ++code) {
    Bitmap dst;
    testkit::fill_random(dst, rng, 8, 6);
    const std::vector<uint32_t> before = dst.pixels();
    LogCapture log;
    ASSERT_EQ(MorphImage(dst.get(), src.get(), code), 1) << code;
    EXPECT_TRUE(log.lines().empty());
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool frame = x == 0 || y == 0 || x == 7 || y == 5;
        const uint32_t got = dst.pixel(x, y);
        if (code == 2) {
          EXPECT_EQ(got >> 24, src.pixel(x, y) >> 24) << "alpha restored everywhere";
        } else if (frame) {
          EXPECT_EQ(got, before[y * 8 + x]) << "frame never written, code " << code;
        }
        if (code >= 3 && !frame) {
          EXPECT_EQ(got >> 24, before[y * 8 + x] >> 24) << "AC4 keeps alpha";
        }
      }
  }
  // The gradient of an opaque constant image: colour 0, alpha opaque.
  Bitmap flat(5, 5, std::vector<uint32_t>(25, 0xFF336699u));
  Bitmap gradient;
  testkit::fill_random(gradient, rng, 5, 5);
  // A constant colour gives 0 in bytes 0..2 at the centre, with alpha 0xFF from the opaque source
  // as for code 2.
  ASSERT_EQ(MorphImage(gradient.get(), flat.get(), 2), 1);
  EXPECT_EQ(gradient.pixel(2, 2), 0xFF000000u);

  struct Failure {
    int width, code;
    const char* line;
  };
  // Codes 5 and -1 lie outside 0..4 and fail with the unknown-error status; width 2 leaves no
  // inset region and fails with the size status. Each returns 0 and logs exactly one line naming
  // MorphImage.
  const Failure failures[] = {
      {8, 5, "ImageIpp(1687)_MorphImage()_ippStsErr: Unknown/unspecified error, -2.\r\n"},
      {8, -1, "ImageIpp(1687)_MorphImage()_ippStsErr: Unknown/unspecified error, -2.\r\n"},
      {2, 0, "ImageIpp(1660)_MorphImage()_ippStsSizeErr: Incorrect value for data size.\r\n"},
      {2, 3, "ImageIpp(1687)_MorphImage()_ippStsSizeErr: Incorrect value for data size.\r\n"},
  };
  for (const Failure& f : failures) {
    Bitmap small_src, dst;
    testkit::fill_random(small_src, rng, f.width, 2);
    testkit::fill_random(dst, rng, f.width, 2);
    LogCapture log;
    EXPECT_EQ(MorphImage(dst.get(), small_src.get(), f.code), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], f.line);
  }
}

TEST(MorphologyOps, SinglePassFailuresReportTheirLine) {
  // A 2 x 2 source has no pixel inset by one on every side, so the single-pass primitive refuses
  // it and the log line names DilateImageOne or ErodeImageOne, not the export that called it.
  Bitmap tiny(2, 2, std::vector<uint32_t>(4, kWhite));
  {
    LogCapture log;
    Bitmap dst;
    EXPECT_EQ(DilateImage(dst.get(), tiny.get(), 1), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "ImageIpp(1291)_DilateImageOne()_ippStsSizeErr: Incorrect value for data size.\r\n");
  }
  {
    LogCapture log;
    Bitmap dst(2, 2, std::vector<uint32_t>(4, 0));
    // Three passes are asked for but one line is logged, so the export stops at the first failing
    // pass.
    EXPECT_EQ(ErodeImage(dst.get(), tiny.get(), 3), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "ImageIpp(1550)_ErodeImageOne()_ippStsSizeErr: Incorrect value for data size.\r\n");
  }
  {
    LogCapture log;
    Bitmap dst(2, 2, std::vector<uint32_t>(4, 0));
    // A negative inset passes the object checks and reaches the primitive, which reports once; the
    // text is not pinned here.
    EXPECT_EQ(DilateImageOne(dst.get(), tiny.get(), -1), 0);
    ASSERT_EQ(log.lines().size(), 1u);
  }
}

TEST(MorphologyOps, DilateImageIInPlace) {
  std::mt19937 rng(6);
  Bitmap image;
  testkit::fill_random(image, rng, 6, 5);
  const std::vector<uint32_t> before = image.pixels();
  EXPECT_EQ(DilateImageI(image.get(), 0), 1);
  EXPECT_EQ(DilateImageI(image.get(), -3), 1);
  EXPECT_EQ(image.pixels(), before);
  // Two passes in place equal two single dilations.
  Bitmap a(6, 5, before), b(6, 5, before);
  ASSERT_EQ(DilateImageOne(b.get(), a.get(), 1), 1);
  Bitmap c(6, 5, b.pixels());
  ASSERT_EQ(DilateImageOne(c.get(), b.get(), 1), 1);
  ASSERT_EQ(DilateImageI(image.get(), 2), 1);
  EXPECT_EQ(image.pixels(), c.pixels());
  Bitmap tiny(2, 2, std::vector<uint32_t>(4, 0));
  LogCapture log;
  // Unlike DilateImage on a 2 x 2 source, the in-place export returns 0 here with no log line.
  EXPECT_EQ(DilateImageI(tiny.get(), 1), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST(MorphologyOps, OneObjectAsDestinationAndSource) {
  std::mt19937 rng(8);
  Bitmap src;
  testkit::fill_random(src, rng, 9, 7);
  // Both bitmaps start with the source's pixels, so the runs differ only in same being passed as
  // both arguments.
  const auto same_as_separate = [&](const char* what, auto run) {
    Bitmap separate(9, 7, src.pixels()), same(9, 7, src.pixels());
    ASSERT_EQ(run(separate.get(), src.get()), 1) << what;
    ASSERT_EQ(run(same.get(), same.get()), 1) << what;
    EXPECT_EQ(same.pixels(), separate.pixels()) << what;
  };
  for (int code = 0; code <= 4; ++code)
    same_as_separate("MorphImage", [code](void* d, void* s) { return MorphImage(d, s, code); });
  for (int n = 0; n <= 3; ++n)
    same_as_separate("ErodeImage", [n](void* d, void* s) { return ErodeImage(d, s, n); });
  for (int r = 0; r <= 1; ++r)
    same_as_separate("DilateImage", [r](void* d, void* s) { return DilateImage(d, s, r); });
  // r >= 2 re-makes the destination: one object for both is refused, untouched.
  Bitmap same(9, 7, src.pixels());
  EXPECT_EQ(DilateImage(same.get(), same.get(), 2), 0);
  EXPECT_EQ(same.pixels(), src.pixels());
}

// An 8 x 8 source into a 4 x 4 destination is refused for every export and count tried, quietly
// and with no pixel written.
TEST(MorphologyOps, SmallerDestinationsAreRefusedUnwritten) {
  std::mt19937 rng(7);
  Bitmap src, small;
  testkit::fill_random(src, rng, 8, 8);
  testkit::fill_random(small, rng, 4, 4);
  const std::vector<uint32_t> before = small.pixels();
  LogCapture log;
  EXPECT_EQ(DilateImage(small.get(), src.get(), 0), 0);
  EXPECT_EQ(DilateImage(small.get(), src.get(), 1), 0);
  for (int n : {0, 1, 2})
    EXPECT_EQ(ErodeImage(small.get(), src.get(), n), 0);
  for (int code : {0, 2, 3})
    EXPECT_EQ(MorphImage(small.get(), src.get(), code), 0);
  EXPECT_EQ(small.pixels(), before);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace qor
