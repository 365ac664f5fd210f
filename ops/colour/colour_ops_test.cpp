/*
 * Tests the colour exports from outside: the HLS and HSV pixel exports (checked against their
 * primitives and against convert_image directly), the YUV 4:2:0 plane conversions in both
 * directions, and the grey conversions. Where possible, the expected output comes from running the
 * same primitive on copied memory. The checks therefore cover framing rather than colour maths:
 * region size, row order, alpha handling, and when a failure is logged. Each failure case expects
 * a 0 return, untouched output bytes, and either no log line or exactly one report line, captured
 * by testkit::LogCapture.
 */
#include "ops/colour/colour_ops.h"

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "primitives/colour/colour.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

// The public declarations are the ones the exports were written to.
static_assert(
    std::is_same_v<decltype(&RGBToYUV420Ex),
                   int (*)(uint8_t*, int, uint8_t*, int, uint8_t*, int, const void*, const void*)>);
static_assert(
    std::is_same_v<decltype(&YUV420ToARGB),
                   int (*)(void*, const uint8_t*, int, const uint8_t*, int, const uint8_t*, int)>);
static_assert(std::is_same_v<decltype(&RGBToGray), void* (*)(void*)>);
static_assert(
    std::is_same_v<decltype(&RGB32ToGrayEx), int (*)(uint8_t*, const uint8_t*, int, int)>);

namespace {

// Every size-error report line built below ends with this text, preceded by "ImageIpp(n)_Name()_"
// and followed by "\r\n".
const char kSizeErrText[] = "ippStsSizeErr: Incorrect value for data size.";

// Copies pitch × height bytes from the image's bits, so any row padding is compared too and the
// order is memory order, not picture order.
std::vector<uint8_t> memory_of(void* image) {
  const auto* bits = static_cast<const uint8_t*>(ImageGetBits(image));
  return std::vector<uint8_t>(
      bits, bits + static_cast<std::size_t>(ImageGetPitch(image)) * ImageGetHeight(image));
}

// Each entry pairs an export with the primitive it is expected to run and whether it fills opaque
// black first, so every pixel test loops over all four exports.
struct PixelExport {
  const char* name;
  int (*run)(void*, void*);
  qor::PixelPrimitive* primitive;
  bool opaque_black_first;
};
const PixelExport kPixelExports[] = {
    {"RGBToHLS", RGBToHLS, ippiBGRToHLS_8u_AC4R, false},
    {"HLSToRGB", HLSToRGB, ippiHLSToRGB_8u_AC4R, false},
    {"RGBToHSV", RGBToHSV, ippiRGBToHSV_8u_AC4R, true},
    {"HSVToRGB", HSVToRGB, ippiHSVToRGB_8u_AC4R, true},
};

// The source is always 5x3; the 7x4 destination shows what happens outside the source region, and
// the 5x3 one checks that the fill survives only in the alpha bytes.
TEST(PixelExports, ConvertTheSourceRegionInMemoryOrder) {
  // A destination larger than the source, and one of its size (whose fill leaves only alpha).
  for (const IppiSize size : {IppiSize{7, 4}, IppiSize{5, 3}})
    for (const PixelExport& e : kPixelExports) {
      // Reseeding inside the loop gives every export the same source and destination bytes, so the
      // runs differ only by export.
      std::mt19937 rng(7);
      testkit::Bitmap src, dst;
      testkit::fill_random(src, rng, 5, 3);
      testkit::fill_random(dst, rng, size.width, size.height);
      std::vector<uint8_t> want = memory_of(dst.get());
      // Each 4-byte pixel becomes 00 00 00 FF, which is 0xFF000000 read as a little-endian word,
      // matching the fill convert_image does.
      if (e.opaque_black_first)
        for (std::size_t i = 0; i < want.size(); i += 4)
          std::memcpy(&want[i], "\0\0\0\xFF", 4);
      const std::vector<uint8_t> source = memory_of(src.get());
      // The expected output is produced in place in `want` using the destination's pitch and only
      // the 5x3 source size. Bytes outside that region therefore keep the old destination value,
      // or the fill for HSV.
      e.primitive(source.data(), ImageGetPitch(src.get()), want.data(), ImageGetPitch(dst.get()),
                  {5, 3});
      // Capture starts only after setup, so only lines written by the export itself are counted.
      testkit::LogCapture log;
      ASSERT_EQ(e.run(dst.get(), src.get()), 1) << e.name;
      EXPECT_EQ(memory_of(dst.get()), want)
          << e.name << " into " << size.width << "x" << size.height;
      EXPECT_TRUE(log.lines().empty()) << e.name;
    }
}

TEST(PixelExports, HSVLeavesOpaqueBlackOutsideTheSourceAndHLSKeepsAlpha) {
  // A 1x1 source in a 2x2 destination: the single converted pixel lands at memory row 0, and the
  // other three pixels show the fill.
  testkit::Bitmap src(1, 1, {0x00FF0000});  // alpha 0
  testkit::Bitmap dst(2, 2, {0x12345678, 0x12345678, 0x12345678, 0x12345678});
  ASSERT_EQ(RGBToHSV(dst.get(), src.get()), 1);
  // The source is memory row 0, the bottom of the picture; (x, y) count from the top.
  EXPECT_EQ(dst.pixel(0, 1), 0xFFFFFFAAu);  // bytes (0, 0, 255) read as R, G, B: hue 170
  EXPECT_EQ(dst.pixel(1, 1), 0xFF000000u);
  EXPECT_EQ(dst.pixel(0, 0), 0xFF000000u);
  // The destination alpha 0x7F appears unchanged in the result, which shows that RGBToHLS keeps
  // the destination's alpha while RGBToHSV replaces it with 0xFF.
  testkit::Bitmap hls(1, 1, {0x7F000000});
  ASSERT_EQ(RGBToHLS(hls.get(), src.get()), 1);
  EXPECT_EQ(hls.pixel(0, 0), 0x7FFF8000u);  // red: hue 0, lightness 128, saturation 255
}

// None of the refused inputs below is a primitive failure, so each is expected to return 0 without
// writing any report.
TEST(PixelExports, FailedChecksTouchNothingAndLogNothing) {
  std::mt19937 rng(3);
  testkit::Bitmap src, dst, small, deep24, empty;
  testkit::fill_random(src, rng, 4, 4);
  testkit::fill_random(dst, rng, 4, 4);
  // `small` is one row shorter than the 4x4 source; `empty` is never allocated.
  testkit::fill_random(small, rng, 4, 3);
  // Allocated with 24 bits per pixel so that only the 32-bit check fails.
  ImageAllocate(deep24.get(), 4, 4, 24);
  const std::vector<uint8_t> before = memory_of(dst.get());
  const std::vector<uint8_t> small_before = memory_of(small.get());
  testkit::LogCapture log;
  for (const PixelExport& e : kPixelExports) {
    EXPECT_EQ(e.run(dst.get(), nullptr), 0) << e.name;
    EXPECT_EQ(e.run(nullptr, src.get()), 0) << e.name;
    EXPECT_EQ(e.run(dst.get(), empty.get()), 0) << e.name;
    EXPECT_EQ(e.run(empty.get(), src.get()), 0) << e.name;
    EXPECT_EQ(e.run(dst.get(), deep24.get()), 0) << e.name;
    EXPECT_EQ(e.run(deep24.get(), src.get()), 0) << e.name;
    // A destination smaller than the source is refused, never written past.
    EXPECT_EQ(e.run(small.get(), src.get()), 0) << e.name;
  }
  // Both images that could have been written must still hold their original bytes after all 28
  // refused calls.
  EXPECT_EQ(memory_of(dst.get()), before);
  EXPECT_EQ(memory_of(small.get()), small_before);
  EXPECT_TRUE(log.lines().empty());
}

TEST(PixelExports, PrimitiveFailureWritesOneReport) {
  std::mt19937 rng(4);
  testkit::Bitmap src, dst;
  testkit::fill_random(src, rng, 2, 2);
  testkit::fill_random(dst, rng, 2, 2);
  testkit::LogCapture log;
  // A lambda without captures converts to PixelPrimitive*, which lets convert_image run a
  // primitive that always fails.
  auto failing = [](const uint8_t*, int, uint8_t*, int, IppiSize) {
    return IppStatus{ippStsSizeErr};
  };
  // Calling convert_image directly with the HSVToRGB site and the fill enabled checks that the
  // report text is taken from `site`.
  EXPECT_EQ(qor::convert_image(dst.get(), src.get(), qor::kReportHSVToRGB, failing, true), 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], std::string("ImageIpp(417)_HSVToRGB()_") + kSizeErrText + "\r\n");
  // The fill already happened: partial output is opaque black.
  EXPECT_EQ(dst.pixel(0, 0), 0xFF000000u);
}

// The expected result comes from converting an unchanged copy into a separate image, then
// converting `copy` onto itself. The two must match, so the in-place run must read each source
// pixel before it is overwritten.
TEST(PixelExports, InPlaceHSVConvertsTheOriginalPixels) {
  std::mt19937 rng(11);
  testkit::Bitmap image, copy;
  testkit::fill_random(image, rng, 9, 3);
  ImageAllocate(copy.get(), 9, 3, 32);
  for (const PixelExport& e : kPixelExports) {
    // Restores `copy` from `image` for each export, because the previous in-place run overwrote
    // it.
    std::memcpy(ImageGetBits(copy.get()), ImageGetBits(image.get()), memory_of(image.get()).size());
    testkit::Bitmap want;
    testkit::fill_random(want, rng, 9, 3);
    ASSERT_EQ(e.run(want.get(), copy.get()), 1);
    ASSERT_EQ(e.run(copy.get(), copy.get()), 1) << e.name;
    std::vector<uint8_t> expected = memory_of(want.get());
    const std::vector<uint8_t> original = memory_of(image.get());
    // `want` started with random alpha bytes, but in place the destination's alpha is the
    // source's, so those bytes are taken from `original`.
    if (!e.opaque_black_first)  // HLS keeps the destination's (here: the source's) alpha
      for (std::size_t i = 3; i < expected.size(); i += 4)
        expected[i] = original[i];
    EXPECT_EQ(memory_of(copy.get()), expected) << e.name;
  }
}

// ---- YUV 4:2:0 ----

struct Planes {
  // Plane buffers sized for 4:2:0: Y is w × h, and U and V are each ceil(w/2) × ceil(h/2). For
  // example, 5x4 gives 20 Y bytes and 3 × 2 = 6 bytes per chroma plane. The fill byte, 0xEE by
  // default, marks bytes the export never wrote.
  int width, height;
  std::vector<uint8_t> y, u, v;
  Planes(int w, int h, uint8_t fill = 0xEE)
      : width(w),
        height(h),
        y(static_cast<std::size_t>(w) * h, fill),
        u(static_cast<std::size_t>((w + 1) / 2) * ((h + 1) / 2), fill),
        v(u.size(), fill) {}
  int y_step() const { return width; }
  int c_step() const { return (width + 1) / 2; }
};

// Expected Y for one pixel: a 16-bit fixed-point weighted sum of the low three bytes with an added
// rounding constant. The top byte is ignored.
uint8_t luma_of(uint32_t argb) {
  const int b = argb & 0xFF, g = (argb >> 8) & 0xFF, r = (argb >> 16) & 0xFF;
  return static_cast<uint8_t>((6423 * b + 33030 * g + 16843 * r + 1081344) >> 16);
}

// Plane row y is compared with picture row y counted from the top, so plane row 0 must come from
// the picture's top row.
TEST(RGBToYUV420, PlaneRowZeroIsThePictureTop) {
  std::mt19937 rng(21);
  testkit::Bitmap src;
  testkit::fill_random(src, rng, 4, 2);
  Planes planes(4, 2);
  ASSERT_EQ(RGBToYUV420(planes.y.data(), 4, planes.u.data(), 2, planes.v.data(), 2, src.get()), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(planes.y[4 * y + x], luma_of(src.pixel(x, y))) << x << "," << y;
  // Checks that the chroma planes were written as well as Y.
  EXPECT_NE(planes.u[0], 0xEE);
}

// With width 5 only the even width 4 is converted. Y column 4 and the third chroma column keep the
// 0xEE fill, yet the call still returns 1 without a report.
TEST(RGBToYUV420, OddWidthLeavesTheLastColumnOut) {
  std::mt19937 rng(22);
  testkit::Bitmap src;
  testkit::fill_random(src, rng, 5, 4);
  Planes planes(5, 4);
  testkit::LogCapture log;
  ASSERT_EQ(RGBToYUV420(planes.y.data(), 5, planes.u.data(), 3, planes.v.data(), 3, src.get()), 1);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(planes.y[5 * y + 4], 0xEE) << y;
    EXPECT_EQ(planes.y[5 * y + 3], luma_of(src.pixel(3, y))) << y;
  }
  EXPECT_EQ(planes.u[2], 0xEE);
  EXPECT_TRUE(log.lines().empty());
}

// A 1x1 picture is too small for the conversion: it returns 0, writes one size-error report, and
// leaves Y untouched.
TEST(RGBToYUV420, TinyImageReportsTheSizeError) {
  testkit::Bitmap src(1, 1, {0xFFFFFFFF});
  Planes planes(1, 1);
  testkit::LogCapture log;
  EXPECT_EQ(RGBToYUV420(planes.y.data(), 1, planes.u.data(), 1, planes.v.data(), 1, src.get()), 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], std::string("ImageIpp(535)_RGBToYUV420()_") + kSizeErrText + "\r\n");
  EXPECT_EQ(planes.y[0], 0xEE);
}

// Null planes, a null or empty image, negative steps and a 24-bit image are all refused without a
// report and without touching Y.
TEST(RGBToYUV420, FailedChecks) {
  testkit::Bitmap src(2, 2, {}), deep24, empty;
  ImageAllocate(deep24.get(), 2, 2, 24);
  Planes p(2, 2);
  testkit::LogCapture log;
  EXPECT_EQ(RGBToYUV420(nullptr, 2, p.u.data(), 1, p.v.data(), 1, src.get()), 0);
  EXPECT_EQ(RGBToYUV420(p.y.data(), 2, nullptr, 1, p.v.data(), 1, src.get()), 0);
  EXPECT_EQ(RGBToYUV420(p.y.data(), 2, p.u.data(), 1, nullptr, 1, src.get()), 0);
  EXPECT_EQ(RGBToYUV420(p.y.data(), 2, p.u.data(), 1, p.v.data(), 1, nullptr), 0);
  EXPECT_EQ(RGBToYUV420(p.y.data(), 2, p.u.data(), 1, p.v.data(), 1, empty.get()), 0);
  EXPECT_EQ(RGBToYUV420(p.y.data(), -2, p.u.data(), 1, p.v.data(), 1, src.get()), 0);
  EXPECT_EQ(RGBToYUV420(p.y.data(), 2, p.u.data(), -1, p.v.data(), 1, src.get()), 0);
  EXPECT_EQ(RGBToYUV420(p.y.data(), 2, p.u.data(), 1, p.v.data(), -1, src.get()), 0);
  EXPECT_EQ(RGBToYUV420(p.y.data(), 2, p.u.data(), 1, p.v.data(), 1, deep24.get()), 0);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(p.y, std::vector<uint8_t>(4, 0xEE));
}

// A 40-byte bitmap information header.
std::vector<uint8_t> info_header(int32_t width, int32_t height, uint16_t bit_count) {
  // Only size, width, height and bit count are set, at offsets 0, 4, 8 and 14 and in host byte
  // order; every other header byte is 0.
  std::vector<uint8_t> header(40, 0);
  const uint32_t size = 40;
  std::memcpy(&header[0], &size, 4);
  std::memcpy(&header[4], &width, 4);
  std::memcpy(&header[8], &height, 4);
  std::memcpy(&header[14], &bit_count, 2);
  return header;
}

// 32-bit rows need no padding, so the image's memory can serve directly as the raw pixel buffer. A
// positive height must therefore give exactly the planes the image export produced.
TEST(RGBToYUV420Ex, RawBitmapGivesTheSamePlanesAsTheImage) {
  std::mt19937 rng(23);
  testkit::Bitmap src;
  testkit::fill_random(src, rng, 6, 5);
  const std::vector<uint8_t> pixels = memory_of(src.get());  // 32-bit rows: packed already
  Planes want(6, 5), got(6, 5);
  ASSERT_EQ(RGBToYUV420(want.y.data(), 6, want.u.data(), 3, want.v.data(), 3, src.get()), 1);
  const std::vector<uint8_t> header = info_header(6, 5, 32);
  ASSERT_EQ(RGBToYUV420Ex(got.y.data(), 6, got.u.data(), 3, got.v.data(), 3, header.data(),
                          pixels.data()),
            1);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.u, want.u);
  EXPECT_EQ(got.v, want.v);
}

TEST(RGBToYUV420Ex, BadHeadersAreRefusedOrReported) {
  const std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
  Planes p(4, 4);
  struct Case {
    int32_t width, height;
    uint16_t bit_count;
    int result;
    bool reported;
  };
  // A depth other than 32 is refused silently. Widths or heights below 2, zero sizes and negative
  // sizes are reported as size errors. Only 4x4x32 succeeds.
  const Case cases[] = {
      {4, 4, 24, 0, false},  // rows of another depth would be read past the buffer
      {4, 4, 8, 0, false},  {4, 4, 0, 0, false},  {4, 1, 32, 0, true},  {1, 4, 32, 0, true},
      {0, 0, 32, 0, true},  {4, -4, 32, 0, true}, {-4, 4, 32, 0, true}, {4, 4, 32, 1, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> header = info_header(c.width, c.height, c.bit_count);
    testkit::LogCapture log;
    EXPECT_EQ(
        RGBToYUV420Ex(p.y.data(), 4, p.u.data(), 2, p.v.data(), 2, header.data(), pixels.data()),
        c.result)
        << c.width << "x" << c.height << "x" << c.bit_count;
    // ASSERT stops at the first case whose report count is wrong, before the line check indexes
    // into the log.
    ASSERT_EQ(log.lines().size(), c.reported ? 1u : 0u) << c.width << "x" << c.height;
    if (c.reported) {
      EXPECT_EQ(log.lines()[0],
                std::string("ImageIpp(567)_RGBToYUV420Ex()_") + kSizeErrText + "\r\n");
    }
  }
  const std::vector<uint8_t> header = info_header(4, 4, 32);
  testkit::LogCapture log;
  // A null header, null pixels or a negative Y step are refused before anything is logged.
  EXPECT_EQ(RGBToYUV420Ex(p.y.data(), 4, p.u.data(), 2, p.v.data(), 2, nullptr, pixels.data()), 0);
  EXPECT_EQ(RGBToYUV420Ex(p.y.data(), 4, p.u.data(), 2, p.v.data(), 2, header.data(), nullptr), 0);
  EXPECT_EQ(
      RGBToYUV420Ex(p.y.data(), -4, p.u.data(), 2, p.v.data(), 2, header.data(), pixels.data()), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST(YUV420ToRGB, BothExportsGiveTheSamePicture) {
  std::mt19937 rng(24);
  Planes p(6, 4);
  for (auto* plane : {&p.y, &p.u, &p.v})
    for (uint8_t& s : *plane)
      s = static_cast<uint8_t>(rng());
  testkit::Bitmap a, b;
  testkit::fill_random(a, rng, 6, 4);
  testkit::fill_random(b, rng, 6, 4);
  // Both exports must give byte-identical pictures, checked by the next comparison.
  ASSERT_EQ(YUV420ToRGB(a.get(), p.y.data(), 6, p.u.data(), 3, p.v.data(), 3), 1);
  ASSERT_EQ(YUV420ToARGB(b.get(), p.y.data(), 6, p.u.data(), 3, p.v.data(), 3), 1);
  EXPECT_EQ(a.pixels(), b.pixels());
  // Plane row 0 is the picture's top row; alpha is 255.
  const uint8_t* want =
      static_cast<const uint8_t*>(ImageGetBits(a.get())) + 3 * ImageGetPitch(a.get());
  const uint8_t* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
  const int steps[3] = {6, 3, 3};
  uint8_t top[48];  // two rows: the conversion works on whole 2 x 2 blocks
  // Runs the primitive on the top two plane rows with a 24-byte step (6 pixels × 4 bytes) and
  // alpha 255; only the first output row is compared.
  ASSERT_EQ(ippiYCbCr420ToBGR_8u_P3C4R(planes, steps, top, 24, {6, 2}, 255), ippStsNoErr);
  EXPECT_EQ(0, std::memcmp(top, want, 24));
}

// Unlike RGBToYUV420, a 1x1 input here returns 1, logs nothing and leaves the pixel as it was.
TEST(YUV420ToRGB, OnePixelImageIsLeftAsItWas) {
  testkit::Bitmap image(1, 1, {0x11223344});
  Planes p(1, 1, 200);
  testkit::LogCapture log;
  EXPECT_EQ(YUV420ToRGB(image.get(), p.y.data(), 1, p.u.data(), 1, p.v.data(), 1), 1);
  EXPECT_EQ(image.pixel(0, 0), 0x11223344u);
  EXPECT_TRUE(log.lines().empty());
}

TEST(YUV420ToRGB, FailedChecks) {
  testkit::Bitmap image(2, 2, {1, 2, 3, 4}), deep24, empty;
  ImageAllocate(deep24.get(), 2, 2, 24);
  Planes p(2, 2);
  testkit::LogCapture log;
  // Both exports share one signature, so the same failure list can be run on each of them.
  for (auto* run : {YUV420ToRGB, YUV420ToARGB}) {
    EXPECT_EQ(run(nullptr, p.y.data(), 2, p.u.data(), 1, p.v.data(), 1), 0);
    EXPECT_EQ(run(empty.get(), p.y.data(), 2, p.u.data(), 1, p.v.data(), 1), 0);
    EXPECT_EQ(run(image.get(), nullptr, 2, p.u.data(), 1, p.v.data(), 1), 0);
    EXPECT_EQ(run(image.get(), p.y.data(), 2, nullptr, 1, p.v.data(), 1), 0);
    EXPECT_EQ(run(image.get(), p.y.data(), 2, p.u.data(), 1, nullptr, 1), 0);
    EXPECT_EQ(run(deep24.get(), p.y.data(), 2, p.u.data(), 1, p.v.data(), 1), 0);
    EXPECT_EQ(run(image.get(), p.y.data(), 2, p.u.data(), 1, p.v.data(), -1), 0);
    EXPECT_EQ(run(image.get(), p.y.data(), -2, p.u.data(), 1, p.v.data(), 1), 0);
  }
  // After all 16 refused calls the four pixels still hold 1, 2, 3, 4.
  EXPECT_EQ(image.pixels(), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(log.lines().empty());
}

// ---- Grey ----

TEST(RGBToGray, NewImageOfGreyPixels) {
  // The first pixel is 0x000000FF, so its byte 0 is 255 and its other bytes are 0. The alpha bytes
  // vary, and each result pixel is 0xFF in the top byte.
  testkit::Bitmap src(3, 1, {0x00000000 | 0x0000FF, 0x7FFF0000, 0x12FFFFFF});
  void* grey = RGBToGray(src.get());
  ASSERT_NE(grey, nullptr);
  ASSERT_EQ(ImageGetWidth(grey), 3);
  ASSERT_EQ(ImageGetHeight(grey), 1);
  ASSERT_EQ(ImageGetBitCount(grey), 32);
  const auto* px = static_cast<const uint32_t*>(ImageGetBits(grey));
  // Byte 0 (blue) carries 0.299, byte 2 (red) 0.114.
  EXPECT_EQ(px[0], 0xFF4C4C4Cu);  // 76
  EXPECT_EQ(px[1], 0xFF1D1D1Du);  // 29
  EXPECT_EQ(px[2], 0xFFFFFFFFu);
  // RGBToGray returns a new image that the caller must destroy.
  ImageDestroy(grey);
}

// Refused inputs give null and write no report.
TEST(RGBToGray, FailedChecksGiveNull) {
  testkit::Bitmap deep24, empty;
  ImageAllocate(deep24.get(), 2, 2, 24);
  testkit::LogCapture log;
  EXPECT_EQ(RGBToGray(nullptr), nullptr);
  EXPECT_EQ(RGBToGray(empty.get()), nullptr);
  EXPECT_EQ(RGBToGray(deep24.get()), nullptr);
  EXPECT_TRUE(log.lines().empty());
}

TEST(RGB32ToGrayEx, RawBuffersAndTheirFailures) {
  // Four packed pixels, 2x2, whose fourth bytes are 1 to 4; those bytes do not affect the output,
  // which is one grey byte per pixel.
  const uint8_t src[16] = {255, 0, 0, 1, 0, 0, 255, 2, 255, 255, 255, 3, 0, 0, 0, 4};
  uint8_t grey[4] = {9, 9, 9, 9};
  testkit::LogCapture log;
  ASSERT_EQ(RGB32ToGrayEx(grey, src, 2, 2), 1);
  EXPECT_EQ((std::vector<int>(grey, grey + 4)), (std::vector<int>{76, 29, 255, 0}));
  // Null buffers are refused silently, whereas the size errors below each write one report line.
  EXPECT_EQ(RGB32ToGrayEx(nullptr, src, 2, 2), 0);
  EXPECT_EQ(RGB32ToGrayEx(grey, nullptr, 2, 2), 0);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(RGB32ToGrayEx(grey, src, 0, 2), 0);
  EXPECT_EQ(RGB32ToGrayEx(grey, src, 2, -1), 0);
  // 4 × 2^30 bytes per row is past the int range, so this width counts as a size error.
  EXPECT_EQ(RGB32ToGrayEx(grey, src, 1 << 30, 1), 0);  // a row beyond a 32-bit step
  ASSERT_EQ(log.lines().size(), 3u);
  for (const std::string& line : log.lines())
    EXPECT_EQ(line, std::string("ImageIpp(634)_RGB32ToGrayEx()_") + kSizeErrText + "\r\n");
}

// Widths whose byte count 4 x width falls below the int range are size errors, like those above
// it: nothing is computed from them.
TEST(RGB32ToGrayEx, Regression_Issue15_VeryNegativeWidthsAreSizeErrors) {
  // Covers widths from INT_MIN to -1, including -536870912, whose 4 × width equals INT_MIN
  // exactly, and -536870913, just below it. Each width must give one report and leave `grey`
  // untouched.
  const uint8_t src[16] = {};
  uint8_t grey[4] = {9, 9, 9, 9};
  testkit::LogCapture log;
  for (const int width : {INT_MIN, INT_MIN + 1, -536870913, -536870912, -1})
    EXPECT_EQ(RGB32ToGrayEx(grey, src, width, 1), 0) << width;
  EXPECT_EQ(log.lines().size(), 5u);
  EXPECT_EQ((std::vector<int>(grey, grey + 4)), (std::vector<int>{9, 9, 9, 9}));
}

}  // namespace
