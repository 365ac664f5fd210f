/*
 * Pins chosen entries of the gamma table and checks that it never decreases. Checks that the gamma
 * entry point maps bytes 0, 1 and 2 and leaves byte 3 of the destination alone. Checks that its
 * argument checks run in order and that failing calls write nothing. Compares the table remap of
 * every runnable variant with the generic one on random tables and regions, in place as well,
 * including regions large enough to take the byte-pair table.
 */
#include <random>

#include "primitives/tone/tone.h"
#include "primitives/tone/tone_variants.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

TEST(GammaTable, TellingRows) {
  // Entries 1 to 5 fall on the linear part of the curve. Entry 1 checks the 4 the table holds, not
  // the 4.5 the formula gives.
  const int rows[][2] = {{0, 0},   {1, 4},   {2, 9},     {3, 14},    {4, 18},   {5, 23},
                         {16, 55}, {32, 85}, {128, 180}, {254, 255}, {255, 255}};
  for (const auto& row : rows)
    EXPECT_EQ(kGammaTable[row[0]], row[1]) << "entry " << row[0];
  // Each entry is at least the one before it.
  for (int i = 1; i < 256; ++i)
    EXPECT_LE(kGammaTable[i - 1], kGammaTable[i]) << i;
}

TEST(GammaFwd, MapsColourBytesAndLeavesByteThree) {
  // Two pixels: 0, 1, 255 map to 0, 4, 255, and 128, 32, 16 map to 180, 85, 55. Source bytes 77
  // and 0 sit in byte 3 and must not reach the destination, which keeps 0xAB and 0xCD.
  const uint8_t src[8] = {0, 1, 255, 77, 128, 32, 16, 0};
  uint8_t dst[8] = {9, 9, 9, 0xAB, 9, 9, 9, 0xCD};
  ASSERT_EQ(ippiGammaFwd_8u_AC4R(src, 8, dst, 8, {2, 1}), ippStsNoErr);
  EXPECT_EQ((std::vector<int>(dst, dst + 8)),
            (std::vector<int>{0, 4, 255, 0xAB, 180, 85, 55, 0xCD}));
}

TEST(GammaFwd, ChecksInOrder) {
  uint8_t px[4] = {}, out[4] = {1, 2, 3, 4};
  // The null check comes first: an empty size and zero steps still give ippStsNullPtrErr.
  EXPECT_EQ(ippiGammaFwd_8u_AC4R(nullptr, 0, out, 0, {0, 0}), ippStsNullPtrErr);
  EXPECT_EQ(ippiGammaFwd_8u_AC4R(px, 4, nullptr, 4, {1, 1}), ippStsNullPtrErr);
  // A zero height with zero steps gives ippStsSizeErr, so size is checked before steps.
  EXPECT_EQ(ippiGammaFwd_8u_AC4R(px, 0, out, 0, {1, 0}), ippStsSizeErr);
  EXPECT_EQ(ippiGammaFwd_8u_AC4R(px, 0, out, 4, {1, 1}), ippStsStepErr);
  // A negative destination step is rejected like a zero one.
  EXPECT_EQ(ippiGammaFwd_8u_AC4R(px, 4, out, -4, {1, 1}), ippStsStepErr);
  // None of the failing calls touched the destination.
  EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{1, 2, 3, 4}));
}

TEST(RemapColour, EveryVariantGivesTheReferenceBytes) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    uint8_t table[256];
    for (uint8_t& entry : table)
      entry = static_cast<uint8_t>(rng());
    // Seeds 1 to 40 use widths 1 to 40, which covers every tail length of an 8-pixel step. Later
    // seeds draw widths from 1 to 90 and heights from 1 to 4.
    const IppiSize roi{seed <= 40 ? static_cast<int>(seed) : testkit::uniform(rng, 1, 90),
                       testkit::uniform(rng, 1, 4)};
    const testkit::Image src = testkit::random_image(rng, roi, 0, 4);
    const testkit::Image canvas = testkit::random_image(rng, roi, 1, 4);
    // Odd seeds copy the source's alpha and even seeds keep the destination's.
    const AlphaSource alpha = seed & 1 ? AlphaSource::kCopySource : AlphaSource::kKeepDestination;
    testkit::Image want = canvas;
    kToneKernels[kGeneric].remap_colour(src.origin(), src.step, want.origin(), want.step, roi,
                                        table, alpha);
    for (int variant : testkit::runnable_variants()) {
      testkit::Image got = canvas;
      kToneKernels[variant].remap_colour(src.origin(), src.step, got.origin(), got.step, roi, table,
                                         alpha);
      ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed;
    }
    // In place, over the source itself.
    testkit::Image in_place = src;
    // Only the last runnable variant runs in place. The expected bytes come from the reference
    // writing from src into a copy of src.
    kToneKernels[testkit::runnable_variants().back()].remap_colour(
        in_place.origin(), in_place.step, in_place.origin(), in_place.step, roi, table,
        AlphaSource::kCopySource);
    testkit::Image expected = src;
    ref::remap_colour_8u_ac4(src.origin(), src.step, expected.origin(), expected.step, roi, table,
                             AlphaSource::kCopySource);
    ASSERT_EQ(in_place.bytes, expected.bytes) << "in place, seed " << seed;
  }
}

// Regions from kPairTablePixels on take the byte-pair table: widths with no tail and with tails
// of 3 and 11 pixels, both alpha sources, and in place.
TEST(RemapColour, LargeRegionsGiveTheReferenceBytes) {
  std::mt19937 rng(77);
  uint8_t table[256];
  for (uint8_t& entry : table)
    entry = static_cast<uint8_t>(rng());
  // The height scales with kPairTablePixels / 1024, so widths of 1024 to 1035 bring the pixel
  // count to the pair-table threshold.
  const int height = static_cast<int>(kPairTablePixels / 1024);
  for (const int width : {1024, 1027, 1035}) {
    const IppiSize roi{width, height};
    const testkit::Image src = testkit::random_image(rng, roi, 0, 4);
    const testkit::Image canvas = testkit::random_image(rng, roi, 0, 4);
    for (const AlphaSource alpha : {AlphaSource::kKeepDestination, AlphaSource::kCopySource}) {
      testkit::Image want = canvas;
      kToneKernels[kGeneric].remap_colour(src.origin(), src.step, want.origin(), want.step, roi,
                                          table, alpha);
      testkit::Image in_place = src;
      // The reference writing from src onto a copy of src gives the bytes an in-place run must
      // produce.
      ref::remap_colour_8u_ac4(src.origin(), src.step, in_place.origin(), in_place.step, roi, table,
                               alpha);
      for (int variant : testkit::runnable_variants()) {
        // Variants that share the generic function are skipped, since they would only check the
        // reference against itself.
        if (kToneKernels[variant].remap_colour == kToneKernels[kGeneric].remap_colour) continue;
        testkit::Image got = canvas;
        kToneKernels[variant].remap_colour(src.origin(), src.step, got.origin(), got.step, roi,
                                           table, alpha);
        ASSERT_TRUE(got.bytes == want.bytes) << "variant " << variant << ", width " << width;
        // got is reset to the source so that the same variant can run over it in place.
        got = src;
        kToneKernels[variant].remap_colour(got.origin(), got.step, got.origin(), got.step, roi,
                                           table, alpha);
        ASSERT_TRUE(got.bytes == in_place.bytes)
            << "in place, variant " << variant << ", width " << width;
      }
    }
  }
}

}  // namespace
}  // namespace qor
