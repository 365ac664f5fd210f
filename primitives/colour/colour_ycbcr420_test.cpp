/*
 * Tests the BGR to YCbCr 4:2:0 conversion and its inverse. Every distinct variant must reproduce
 * the generic kernel's bytes over 300 seeded random sizes, walking rows both down and up. Fixed
 * colours pin the reference values, and the public entry points are checked for the order of their
 * argument checks and for how they handle odd and tiny sizes. Planes holds three random images
 * plus the pointer and step arrays the kernels take, so each variant writes into its own copy of
 * identical starting bytes.
 */
#include <algorithm>
#include <iterator>
#include <random>

#include "primitives/colour/colour.h"
#include "primitives/colour/colour_test_util.h"
#include "primitives/colour/colour_variants.h"

namespace qor {
namespace {

struct Planes {
  testkit::Image y, cb, cr;
  uint8_t* ptr[3];
  int step[3];
  // Chroma planes get (width + 1) / 2 by (height + 1) / 2 samples, so an odd width or height
  // leaves a column or row the converter must not touch; comparing whole planes catches a write
  // there.
  Planes(std::mt19937& rng, IppiSize roi)
      : y(testkit::random_image(rng, roi, 1, 1)),
        cb(testkit::random_image(rng, {(roi.width + 1) / 2, (roi.height + 1) / 2}, 1, 1)),
        cr(testkit::random_image(rng, {(roi.width + 1) / 2, (roi.height + 1) / 2}, 1, 1)) {
    bind();
  }
  // bind() is required here: the copied ptr array would still point into other's images, so a
  // variant would write into the shared canvas instead of its own copy.
  Planes(const Planes& other) : y(other.y), cb(other.cb), cr(other.cr) { bind(); }
  void bind() {
    ptr[0] = y.origin(), ptr[1] = cb.origin(), ptr[2] = cr.origin();
    step[0] = y.step, step[1] = cb.step, step[2] = cr.step;
  }
  bool operator==(const Planes& o) const {
    return y.bytes == o.y.bytes && cb.bytes == o.cb.bytes && cr.bytes == o.cr.bytes;
  }
};

// Seeds 1 to 70 give widths 1 to 71, so every remainder of an eight-block vector step and widths
// below one block all occur. For example, seed 17 gives width 18: nine blocks, eight vectorised
// and one left to the reference. Later seeds take random widths, and heights from 2 up make odd
// heights common.
IppiSize awkward_size(std::mt19937& rng, uint32_t seed) {
  return {seed <= 70 ? static_cast<int>(seed) + 1 : testkit::uniform(rng, 2, 90),
          testkit::uniform(rng, 2, 7)};
}

TEST(BGRToYCbCr420, EveryVariantGivesTheReferenceBytes) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize roi = awkward_size(rng, seed);
    const testkit::Image src = testkit::random_image(rng, roi, 1, 4);
    // Odd seeds walk the rows upward from the last one.
    const bool upward = seed & 1;
    // For upward runs the start is the last row and the step is negated, so kernels must handle
    // negative source strides.
    const uint8_t* start = upward ? src.at(0, roi.height - 1) : src.origin();
    const int step = upward ? -src.step : src.step;
    const Planes canvas(rng, roi);
    Planes want = canvas;
    // The generic kernel's output is the expected result for every other variant.
    kColourKernels[kGeneric].bgr_to_ycbcr420(start, step, want.ptr, want.step, roi);
    for (int variant : test::distinct_variants(&ColourKernels::bgr_to_ycbcr420)) {
      Planes got = canvas;
      kColourKernels[variant].bgr_to_ycbcr420(start, step, got.ptr, got.step, roi);
      ASSERT_TRUE(got == want) << "variant " << variant << ", seed " << seed << ", " << roi.width
                               << "x" << roi.height;
    }
  }
}

TEST(YCbCr420ToBGR, EveryVariantGivesTheReferenceBytes) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize roi = awkward_size(rng, seed);
    const Planes planes(rng, roi);
    const testkit::Image canvas = testkit::random_image(rng, roi, 1, 4);
    const bool upward = seed & 1;
    // The product is truncated to a byte, so the alpha value changes from seed to seed.
    const uint8_t alpha = static_cast<uint8_t>(seed * 37);
    testkit::Image want = canvas;
    auto run = [&](int variant, testkit::Image& out) {
      // Each run writes upward or downward exactly as the generic run did, so only the variant
      // differs.
      uint8_t* start = upward ? out.at(0, roi.height - 1) : out.origin();
      kColourKernels[variant].ycbcr420_to_bgr(planes.ptr, planes.step, start,
                                              upward ? -out.step : out.step, roi, alpha);
    };
    run(kGeneric, want);
    for (int variant : test::distinct_variants(&ColourKernels::ycbcr420_to_bgr)) {
      testkit::Image got = canvas;
      run(variant, got);
      ASSERT_EQ(got.bytes, want.bytes)
          << "variant " << variant << ", seed " << seed << ", " << roi.width << "x" << roi.height;
    }
  }
}

// Every block of one colour: the four Y samples, Cb and Cr.
TEST(BGRToYCbCr420, ReferenceColours) {
  struct Case {
    uint8_t b, g, r;
    uint8_t y, cb, cr;
  };
  const Case cases[] = {{0, 0, 0, 16, 128, 128},
                        {255, 255, 255, 235, 128, 128},
                        {255, 0, 0, 41, 240, 110},
                        {0, 0, 255, 82, 90, 240},
                        {0, 255, 0, 145, 53, 34}};
  for (const Case& c : cases) {
    // One 2 x 2 block of a single colour with row step 8. The fourth bytes differ (1 to 4), yet
    // all four Y samples must match, so that byte must not reach the result.
    uint8_t src[2][8] = {{c.b, c.g, c.r, 1, c.b, c.g, c.r, 2},
                         {c.b, c.g, c.r, 3, c.b, c.g, c.r, 4}};
    uint8_t y[4] = {}, cb = 0, cr = 0;
    uint8_t* planes[3] = {y, &cb, &cr};
    const int steps[3] = {2, 1, 1};
    ASSERT_EQ(ippiBGRToYCbCr420_8u_AC4P3R(&src[0][0], 8, planes, steps, {2, 2}), ippStsNoErr);
    for (uint8_t sample : y)
      EXPECT_EQ(sample, c.y);
    EXPECT_EQ(cb, c.cb) << int{c.b} << "," << int{c.g} << "," << int{c.r};
    EXPECT_EQ(cr, c.cr) << int{c.b} << "," << int{c.g} << "," << int{c.r};
  }
}

TEST(BGRToYCbCr420, OddSizeConvertsTheEvenPartAndWarns) {
  std::mt19937 rng(5);
  const testkit::Image src = testkit::random_image(rng, {3, 3}, 0, 4);
  testkit::Image y = testkit::filled_image({3, 3}, 0, 1, 0xEE);
  testkit::Image cb = testkit::filled_image({2, 2}, 0, 1, 0xEE);
  testkit::Image cr = testkit::filled_image({2, 2}, 0, 1, 0xEE);
  uint8_t* planes[3] = {y.origin(), cb.origin(), cr.origin()};
  const int steps[3] = {y.step, cb.step, cr.step};
  // A 3 x 3 image converts only its even 2 x 2 part and returns the ippStsDoubleSize warning
  // instead of an error.
  ASSERT_EQ(ippiBGRToYCbCr420_8u_AC4P3R(src.origin(), src.step, planes, steps, {3, 3}),
            ippStsDoubleSize);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(*y.at(c, r) == 0xEE, r == 2 || c == 2) << c << "," << r;
  EXPECT_NE(*cb.at(0, 0), 0xEE);
  EXPECT_EQ(*cb.at(1, 0), 0xEE);
  EXPECT_EQ(*cb.at(0, 1), 0xEE);
  EXPECT_NE(*cr.at(0, 0), 0xEE);
  EXPECT_EQ(*cr.at(1, 1), 0xEE);
}

TEST(BGRToYCbCr420, ChecksInOrder) {
  uint8_t px[64] = {}, y[16] = {}, cb[4] = {}, cr[4] = {};
  uint8_t* planes[3] = {y, cb, cr};
  uint8_t* no_cr[3] = {y, cb, nullptr};
  const int steps[3] = {4, 2, 2};
  // Width 1 is an invalid size, yet a null source still reports ippStsNullPtrErr, so pointer
  // checks, including each plane (next lines), come before the size check.
  EXPECT_EQ(ippiBGRToYCbCr420_8u_AC4P3R(nullptr, 16, planes, steps, {1, 4}), ippStsNullPtrErr);
  EXPECT_EQ(ippiBGRToYCbCr420_8u_AC4P3R(px, 16, nullptr, steps, {4, 4}), ippStsNullPtrErr);
  EXPECT_EQ(ippiBGRToYCbCr420_8u_AC4P3R(px, 16, planes, nullptr, {4, 4}), ippStsNullPtrErr);
  EXPECT_EQ(ippiBGRToYCbCr420_8u_AC4P3R(px, 16, no_cr, steps, {1, 4}), ippStsNullPtrErr);
  // A side below 2 cannot hold a block, so this converter reports ippStsSizeErr, unlike the 3 x 3
  // warning.
  EXPECT_EQ(ippiBGRToYCbCr420_8u_AC4P3R(px, 16, planes, steps, {1, 4}), ippStsSizeErr);
  EXPECT_EQ(ippiBGRToYCbCr420_8u_AC4P3R(px, 16, planes, steps, {4, 1}), ippStsSizeErr);
  EXPECT_EQ(ippiBGRToYCbCr420_8u_AC4P3R(px, 16, planes, steps, {4, 4}), ippStsNoErr);
}

TEST(YCbCr420ToBGR, LimitsOfTheRange) {
  struct Case {
    uint8_t y, cb, cr;
    uint8_t b, g, r;
  };
  // With neutral chroma, Y below 16 and above 235 clamp to 0 and 255. For Y = Cb = Cr = 0, green
  // is (-16 x 76284 + 128 x 53281 + 128 x 25690 + 32768) >> 16 = 8920512 >> 16 = 136.
  const Case cases[] = {{16, 128, 128, 0, 0, 0},   {235, 128, 128, 255, 255, 255},
                        {0, 128, 128, 0, 0, 0},    {255, 128, 128, 255, 255, 255},
                        {41, 240, 110, 255, 0, 0}, {82, 90, 240, 0, 1, 255},
                        {0, 0, 0, 0, 136, 0},      {255, 255, 255, 255, 125, 255}};
  for (const Case& c : cases) {
    const uint8_t y[4] = {c.y, c.y, c.y, c.y};
    const uint8_t* planes[3] = {y, &c.cb, &c.cr};
    const int steps[3] = {2, 1, 1};
    uint8_t out[16] = {};
    // Every output pixel's fourth byte must be the alpha argument 0x5A.
    ASSERT_EQ(ippiYCbCr420ToBGR_8u_P3C4R(planes, steps, out, 8, {2, 2}, 0x5A), ippStsNoErr);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(out[4 * p + 0], c.b) << int{c.y} << "," << int{c.cb} << "," << int{c.cr};
      EXPECT_EQ(out[4 * p + 1], c.g) << int{c.y} << "," << int{c.cb} << "," << int{c.cr};
      EXPECT_EQ(out[4 * p + 2], c.r) << int{c.y} << "," << int{c.cb} << "," << int{c.cr};
      EXPECT_EQ(out[4 * p + 3], 0x5A);
    }
  }
}

TEST(YCbCr420ToBGR, ChecksInOrderAndTinySizes) {
  const uint8_t y[16] = {}, cb[4] = {}, cr[4] = {};
  const uint8_t* planes[3] = {y, cb, cr};
  const uint8_t* no_y[3] = {nullptr, cb, cr};
  const int steps[3] = {4, 2, 2};
  uint8_t out[64];
  std::fill(std::begin(out), std::end(out), 0xEE);
  EXPECT_EQ(ippiYCbCr420ToBGR_8u_P3C4R(nullptr, steps, out, 16, {4, 4}, 0), ippStsNullPtrErr);
  EXPECT_EQ(ippiYCbCr420ToBGR_8u_P3C4R(planes, nullptr, out, 16, {4, 4}, 0), ippStsNullPtrErr);
  EXPECT_EQ(ippiYCbCr420ToBGR_8u_P3C4R(planes, steps, nullptr, 16, {4, 4}, 0), ippStsNullPtrErr);
  // The size is checked before the planes themselves.
  EXPECT_EQ(ippiYCbCr420ToBGR_8u_P3C4R(no_y, steps, out, 16, {0, 4}, 0), ippStsSizeErr);
  EXPECT_EQ(ippiYCbCr420ToBGR_8u_P3C4R(no_y, steps, out, 16, {4, 4}, 0), ippStsNullPtrErr);
  // Too small for a block: a warning for the odd side, nothing written.
  EXPECT_EQ(ippiYCbCr420ToBGR_8u_P3C4R(planes, steps, out, 16, {5, 1}, 0), ippStsDoubleSize);
  EXPECT_EQ(ippiYCbCr420ToBGR_8u_P3C4R(planes, steps, out, 16, {1, 1}, 0), ippStsDoubleSize);
  EXPECT_EQ(ippiYCbCr420ToBGR_8u_P3C4R(planes, steps, out, 16, {1, 2}, 0), ippStsDoubleSize);
  for (uint8_t byte : out)
    ASSERT_EQ(byte, 0xEE);
}

}  // namespace
}  // namespace qor
