/*
 * Checks the grey conversion: every distinct variant of both kernel slots must match the generic
 * kernel byte for byte, the four-channel output must be the one-byte grey in bytes 0 to 2 with 255
 * in byte 3, fixed pixels pin the weights, and the argument checks run in a set order.
 */
#include <random>
#include <utility>

#include "primitives/colour/colour.h"
#include "primitives/colour/colour_test_util.h"
#include "primitives/colour/colour_variants.h"

namespace qor {
namespace {

TEST(RGBToGray, EveryVariantGivesTheReferenceBytes) {
  // The grey as one byte a pixel, and spread back into four-channel pixels.
  const std::pair<GrayKernel * ColourKernels::*, int> outputs[] = {
      {&ColourKernels::rgb_to_gray, 1}, {&ColourKernels::rgb_to_gray_c4, 4}};
  // Each entry pairs a kernel slot with the channel count of the destination it writes.
  for (const auto& [kernel, channels] : outputs)
    for (uint32_t seed = 1; seed <= 300; ++seed) {
      std::mt19937 rng(seed);
      // Seeds 1 to 80 use widths 1 to 80, which meets every leftover after full vector steps;
      // later seeds draw widths up to 140.
      const IppiSize roi{seed <= 80 ? static_cast<int>(seed) : testkit::uniform(rng, 1, 140),
                         testkit::uniform(rng, 1, 5)};
      const testkit::Image src = testkit::random_image(rng, roi, 0, 4);
      // The destination starts as random bytes, and the reference and each variant start from the
      // same copy, so bytes a kernel leaves alone must match too.
      const testkit::Image canvas = testkit::random_image(rng, roi, 1, channels);
      testkit::Image want = canvas;
      (kColourKernels[kGeneric].*kernel)(src.origin(), src.step, want.origin(), want.step, roi);
      for (int variant : test::distinct_variants(kernel)) {
        testkit::Image got = canvas;
        (kColourKernels[variant].*kernel)(src.origin(), src.step, got.origin(), got.step, roi);
        ASSERT_EQ(got.bytes, want.bytes)
            << channels << " channels, variant " << variant << ", seed " << seed;
      }
    }
}

// The four-channel output is the one-byte grey spread over bytes 0, 1, 2, with 255 in byte 3.
TEST(RGBToGray, FourChannelOutputSpreadsTheGrey) {
  std::mt19937 rng(7);
  const IppiSize roi{37, 3};
  const testkit::Image src = testkit::random_image(rng, roi, 0, 4);
  testkit::Image grey = testkit::filled_image(roi, 0, 1, 0);
  testkit::Image bgra = testkit::filled_image(roi, 0, 4, 0);
  ASSERT_EQ(ippiRGBToGray_8u_AC4C1R(src.origin(), src.step, grey.origin(), grey.step, roi),
            ippStsNoErr);
  rgb_to_gray_8u_ac4c4(src.origin(), src.step, bgra.origin(), bgra.step, roi);
  for (int y = 0; y < roi.height; ++y)
    for (int x = 0; x < roi.width; ++x) {
      const uint8_t g = *grey.at(x, y), *px = bgra.at(x, y);
      ASSERT_TRUE(px[0] == g && px[1] == g && px[2] == g && px[3] == 0xFF) << x << "," << y;
    }
}

TEST(RGBToGray, WeightsFallOnBytesZeroOneTwo) {
  struct Case {
    uint8_t px[4];
    uint8_t grey;
  };
  // Byte 0 alone at 255 gives 76, byte 2 alone gives 29 and byte 1 alone gives 150; all three at
  // 255 give 255, and byte 3 (9 or 255 here) adds nothing.
  const Case cases[] = {{{255, 255, 255, 0}, 255}, {{255, 0, 0, 9}, 76}, {{0, 0, 255, 0}, 29},
                        {{0, 255, 0, 0}, 150},     {{0, 0, 0, 255}, 0},  {{1, 1, 1, 0}, 1}};
  for (const Case& c : cases) {
    // 0xAA is none of the expected values, so a call that writes nothing fails.
    uint8_t grey = 0xAA;
    ASSERT_EQ(ippiRGBToGray_8u_AC4C1R(c.px, 4, &grey, 1, {1, 1}), ippStsNoErr);
    EXPECT_EQ(grey, c.grey) << int{c.px[0]} << "," << int{c.px[1]} << "," << int{c.px[2]};
  }
}

TEST(RGBToGray, ChecksInOrder) {
  uint8_t px[4] = {}, grey = 7;
  // The null source wins over the empty size {0, 0}, because pointers are checked before sizes.
  EXPECT_EQ(ippiRGBToGray_8u_AC4C1R(nullptr, 4, &grey, 1, {0, 0}), ippStsNullPtrErr);
  EXPECT_EQ(ippiRGBToGray_8u_AC4C1R(px, 4, nullptr, 1, {1, 1}), ippStsNullPtrErr);
  EXPECT_EQ(ippiRGBToGray_8u_AC4C1R(px, 4, &grey, 1, {0, 1}), ippStsSizeErr);
  EXPECT_EQ(ippiRGBToGray_8u_AC4C1R(px, 4, &grey, 1, {1, -1}), ippStsSizeErr);
  // None of the failing calls may have written the destination.
  EXPECT_EQ(grey, 7);
}

}  // namespace
}  // namespace qor
