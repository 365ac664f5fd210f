// Resize exports end to end on image objects: stretch, letter-box and scale, their checks, the
// log lines they write (and those they must not), and the bytes they leave alone.
#include "ops/geometry/resize_ops.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "primitives/resize/resize.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

using testkit::Bitmap;

// Opaque grey: alpha 0xFF, with the level repeated in the three low bytes. For example, grey(40)
// is 0xFF282828.
uint32_t grey(uint32_t level) {
  return 0xFF000000u | level * 0x010101u;
}

// An image object of one colour.
void fill(Bitmap& bitmap, uint32_t value) {
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x)
      bitmap.set_pixel(x, y, value);
}

// Modes other than 0 and 1 return 0 from the switch's default, before any report scope exists, so
// nothing is logged.
TEST(IppResize, UnknownModesFailSilently) {
  Bitmap src(4, 4, {});
  Bitmap dst(4, 4, {});
  testkit::LogCapture log;
  for (int mode : {2, -1, 100})
    EXPECT_EQ(ippResize(src.get(), dst.get(), mode), 0) << mode;
  EXPECT_TRUE(log.lines().empty());
}

TEST(IppResizeEx, InvalidObjectsAreLoggedAsEinval) {
  Bitmap good(4, 4, {});
  Bitmap empty;  // no bitmap at all
  Bitmap deep24;
  ImageAllocate(deep24.get(), 4, 4, 24);
  Bitmap no_width;
  ImageAllocate(no_width.get(), 0, 4, 32);
  struct Case {
    void* src;
    void* dst;
  };
  // Covers a null source or destination, a 24-bit object on either side, a destination with no
  // pixels, and a destination of width 0. Each must write the same single EINVAL line.
  const Case cases[] = {{nullptr, good.get()},      {good.get(), nullptr},
                        {deep24.get(), good.get()}, {good.get(), deep24.get()},
                        {good.get(), empty.get()},  {good.get(), no_width.get()}};
  for (const Case& c : cases) {
    // A fresh capture per case, so each case must produce exactly one line by itself.
    testkit::LogCapture log;
    EXPECT_EQ(ippResize(c.src, c.dst, 0), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "QorIpp(301)_ippResizeEx()_input EINVAL\r\n");
  }
}

TEST(IppResizeEx, AFailedSizeQueryLogsItsStatusAsANumber) {
  // Only the destination's width is checked up front, so this source passes the first test. The
  // buffer-size query then fails, and its status is printed with %d after a fixed prefix.
  Bitmap no_width;  // 32 bits per pixel but width 0: the query refuses it
  ImageAllocate(no_width.get(), 0, 4, 32);
  Bitmap dst(4, 4, {});
  testkit::LogCapture log;
  EXPECT_EQ(ippResize(no_width.get(), dst.get(), 0), 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "QorIpp(327)_ippResizeEx()_ippStsNoErr:-6\r\n");
}

TEST(IppResizeEx, EqualSizesStillFilter) {
  // Memory row 0 is the picture's bottom row, so each pixel averages itself, its right
  // neighbour and the picture row above it; the top row and right column repeat the edge.
  Bitmap src(2, 2,
             {grey(40), grey(80),      // top
              grey(120), grey(200)});  // bottom
  Bitmap dst(2, 2, {});
  // Equal sizes still go through the resampler with factors 1 and 1, so the output is filtered
  // rather than copied.
  ASSERT_EQ(ippResize(src.get(), dst.get(), 0), 1);
  EXPECT_EQ(dst.pixels(), (std::vector<uint32_t>{grey(60), grey(80),  // (40 + 80) / 2, 80
                                                 grey(110), grey(140)}));
}

TEST(IppResizeEx, StretchKeepsAUniformImageUniform) {
  // Downscaling, upscaling, a 1 × 1 source, and shrinking to 1 × 1. Averaging equal pixels must
  // give back the same value in every channel, alpha included.
  for (auto [sw, sh, dw, dh] : {std::array{40, 30, 7, 5}, std::array{3, 5, 17, 2},
                                std::array{1, 1, 9, 4}, std::array{64, 1, 1, 1}}) {
    Bitmap src(sw, sh, {});
    fill(src, 0x80C0FF20u);
    Bitmap dst(dw, dh, {});
    ASSERT_EQ(ippResize(src.get(), dst.get(), 0), 1) << sw << "x" << sh << " -> " << dw;
    for (uint32_t pixel : dst.pixels())
      ASSERT_EQ(pixel, 0x80C0FF20u);
  }
}

TEST(IppResizeEx, AWorkBufferOver100MiBIsReportedAndStillUsed) {
  // 4000 × 1000 down to 4000 × 1 needs a work buffer over 100 MiB. The call must log two warnings
  // and still succeed.
  Bitmap src(4000, 1000, {});
  fill(src, grey(99));
  Bitmap dst(4000, 1, {});
  testkit::LogCapture log;
  ASSERT_EQ(ippResize(src.get(), dst.get(), 0), 1);
  int size = 0;
  // Asks for the size of the same pair of rectangles, so the expected first line can carry the
  // exact number.
  ASSERT_EQ(ippiResizeGetBufferSize({0, 0, 4000, 1000}, {0, 0, 4000, 1}, 4, 0x20000002, &size), 0);
  ASSERT_GT(size, 104857600);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0], "QorIpp(333)_ippResizeEx()_QOR:Maybe invalid nWorkBufSize : " +
                                std::to_string(size) + " \r\n");
  // The message's own "\n" comes before the "\r\n" the report adds.
  EXPECT_EQ(log.lines()[1],
            "QorIpp(334)_ippResizeEx()_QOR:srcWidth:4000, srcHeight:1000, dstWidth:4000, "
            "dstHeight:1 \n\r\n");
  // A pixel from the middle of the row shows the large buffer was really used.
  EXPECT_EQ(dst.pixel(1234, 0), grey(99));
}

TEST(IppResizeEx, ConcurrentCallsOnDifferentImagesMatchSerialOnes) {
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<Bitmap>> sources, serial, parallel;
  std::mt19937 rng(11);
  for (int t = 0; t < kThreads; ++t) {
    sources.push_back(std::make_unique<Bitmap>());
    // Each thread gets its own source and destination of a different size: source 61 + 13t by 47 −
    // 5t, destination 29 + 7t by 83 − 9t. The serial result is made first, to compare against.
    testkit::fill_random(*sources.back(), rng, 61 + 13 * t, 47 - 5 * t);
    serial.push_back(std::make_unique<Bitmap>(29 + 7 * t, 83 - 9 * t, std::vector<uint32_t>{}));
    parallel.push_back(std::make_unique<Bitmap>(29 + 7 * t, 83 - 9 * t, std::vector<uint32_t>{}));
    ASSERT_EQ(ippResize(sources[t]->get(), serial[t]->get(), 0), 1);
  }
  std::vector<std::thread> threads;
  std::vector<int> results(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        results[t] += ippResize(sources[t]->get(), parallel[t]->get(), 0);
    });
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[t], 5);
    // Five concurrent rounds must give the same bytes as the single serial call.
    EXPECT_EQ(parallel[t]->pixels(), serial[t]->pixels()) << "thread " << t;
  }
}

// Letter-box: which columns x0 <= x < x1 and rows y0 <= y < y1 (memory rows) are written.
struct LetterBoxCase {
  int sw, sh, dw, dh;
  // x1 and y1 are exclusive.
  int x0, x1, y0, y1;
};

TEST(ResizeLetterBox, CentresTheScaledImageAndLeavesTheBars) {
  // For 3 × 3 into 10 × 5, the fits are 10/3 and 5/3, so the factor is 5/3 and the placed image is
  // 5 × 5 at x = (10 − 5) / 2 = 2. For 4 × 4 into 7 × 4, the offset is (7 − 4) / 2 = 1, leaving
  // columns 5 and 6 as the right bar.
  const LetterBoxCase cases[] = {
      {400, 200, 100, 100, 0, 100, 25, 75},  // f = 0.25: 100 x 50 at (0, 25)
      {3, 3, 10, 5, 2, 7, 0, 5},             // f = 5/3: 5 x 5 at (2, 0)
      {4, 4, 7, 4, 1, 5, 0, 4},              // odd remainder: the extra column on the right
      {5, 10, 5, 10, 0, 5, 0, 10},           // same size
  };
  for (const LetterBoxCase& c : cases) {
    Bitmap src(c.sw, c.sh, {});
    fill(src, grey(200));
    Bitmap dst(c.dw, c.dh, {});
    // The bars must keep this marker value exactly.
    fill(dst, 0x11223344u);
    testkit::LogCapture log;
    ASSERT_EQ(ippResize(src.get(), dst.get(), 1), 1);
    EXPECT_TRUE(log.lines().empty());
    // The case limits are memory rows, so raw memory is read rather than picture rows.
    const uint8_t* bits = static_cast<const uint8_t*>(ImageGetBits(dst.get()));
    const int pitch = ImageGetPitch(dst.get());
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        uint32_t value;
        std::memcpy(&value, bits + y * pitch + 4 * x, 4);
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(value, inside ? grey(200) : 0x11223344u)
            << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << x << "," << y;
      }
  }
}

TEST(ResizeLetterBox, ChecksFailSilentlyAndAnEmptyPlacementIsLogged) {
  Bitmap good(4, 4, {});
  Bitmap deep24;
  ImageAllocate(deep24.get(), 4, 4, 24);
  Bitmap empty;
  {
    testkit::LogCapture log;
    // These checks return 0 before a report scope is made, so they leave no log line.
    EXPECT_EQ(ippResize(nullptr, good.get(), 1), 0);
    EXPECT_EQ(ippResize(good.get(), empty.get(), 1), 0);
    EXPECT_EQ(ippResize(deep24.get(), good.get(), 1), 0);
    EXPECT_TRUE(log.lines().empty());
  }
  // 1000 x 10 into 1 x 100: f = 0.001, the placed height truncates to 0.
  Bitmap wide(1000, 10, {});
  Bitmap narrow(1, 100, {});
  testkit::LogCapture log;
  // The 1 × 0 placement is refused by the buffer-size query, and the failure is reported.
  EXPECT_EQ(ippResize(wide.get(), narrow.get(), 1), 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "QorIpp(269)_ResizeLetterBox()_ippStsSizeErr: Incorrect value for data size.\r\n");
}

TEST(IppResizeScale, SizesTheNewImageByTheRoundedFactors) {
  Bitmap src(5, 3, {});
  fill(src, grey(77));
  testkit::LogCapture log;
  // 5 × 0.5 = 2.5 and 3 × 0.5 = 1.5 round up to 3 × 2.
  void* half = ippResizeScale(src.get(), 0.5, 0.5);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(ImageGetWidth(half), 3);
  EXPECT_EQ(ImageGetHeight(half), 2);
  EXPECT_EQ(ImageGetBitCount(half), 32);
  const uint8_t* bits = static_cast<const uint8_t*>(ImageGetBits(half));
  // Byte 0 is the first pixel's low (grey) byte, and byte 3 its alpha.
  EXPECT_EQ(bits[0], 77);
  EXPECT_EQ(bits[3], 255);
  ImageDestroy(half);
  void* larger = ippResizeScale(src.get(), 2.5, 1);
  ASSERT_NE(larger, nullptr);
  EXPECT_EQ(ImageGetWidth(larger), 13);  // 12.5 + 0.5000000001
  EXPECT_EQ(ImageGetHeight(larger), 3);
  ImageDestroy(larger);
  EXPECT_TRUE(log.lines().empty());
}

TEST(IppResizeScale, RefusesWithNullAndNoLog) {
  Bitmap src(5, 3, {});
  Bitmap deep24;
  ImageAllocate(deep24.get(), 4, 4, 24);
  Bitmap tiny(1, 1, {});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    void* src;
    double fx, fy;
    const char* why;
  };
  // NaN fails the "> 0" test because every comparison with NaN is false. The infinite factor
  // passes that test and is refused later.
  const Case cases[] = {
      {src.get(), 0.1, 0.1, "height 0.3 truncates to 0"},
      {src.get(), 0, 1, "factor 0"},
      {src.get(), 1, -2, "negative factor"},
      {src.get(), nan, 1, "NaN factor"},
      {src.get(), 1, inf, "infinite factor"},
      {nullptr, 1, 1, "no source"},
      {deep24.get(), 1, 1, "24-bit source"},
      // 65536 x 65536 x 4 bytes overflow 32 bits: the new image gets no pixels, and the call
      // gives null rather than an image without pixels.
      {tiny.get(), 65536, 65536, "new image cannot be allocated"},
  };
  testkit::LogCapture log;
  // ippResizeScale makes no report on any path, so every refusal returns null silently.
  for (const Case& c : cases)
    EXPECT_EQ(ippResizeScale(c.src, c.fx, c.fy), nullptr) << c.why;
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
