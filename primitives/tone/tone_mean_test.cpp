/*
 * Tests the mean of four-channel regions. Each runnable variant's row-sum kernel must give the
 * generic kernel's doubles exactly, over 200 seeded regions. A one-pixel and a three-pixel region
 * pin down the results of ippiMean_8u_AC4R, and invalid calls must return their status without
 * writing the output.
 */
#include <random>

#include "primitives/tone/tone.h"
#include "primitives/tone/tone_variants.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

TEST(Mean, EveryVariantGivesTheReferenceSums) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    // Seeds 1 to 40 give each width from 1 to 40, so every short tail after a vector loop runs.
    // Heights are 1 to 4.
    std::mt19937 rng(seed);
    // Widths past 8 x 256 pixels (4 x 256 for SSE4.1) cross the points where the 16-bit partial
    // sums are emptied.
    const IppiSize roi{seed <= 40   ? static_cast<int>(seed)
                       : seed <= 50 ? 2048 + testkit::uniform(rng, -9, 9)
                                    : testkit::uniform(rng, 1, 300),
                       testkit::uniform(rng, 1, 4)};
    testkit::Image src = testkit::random_image(rng, roi, 0, 4);
    // Every third seed fills the image with 255. In the SSE4.1 loop, 256 steps of 255 give 65280,
    // the closest a 16-bit half comes to wrapping.
    if (seed % 3 == 0)
      for (uint8_t& byte : src.bytes)
        byte = 255;  // the largest partial sums
    // Starts at zero because sum_rows adds to sums rather than overwriting them.
    double want[3] = {0, 0, 0};
    kToneKernels[kGeneric].sum_rows(src.origin(), src.step, roi, want);
    for (int variant : testkit::runnable_variants()) {
      double got[3] = {0, 0, 0};
      kToneKernels[variant].sum_rows(src.origin(), src.step, roi, got);
      // Exact double comparison holds because equal integer row sums convert to equal doubles.
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(got[c], want[c]) << "variant " << variant << ", seed " << seed << ", c " << c;
    }
  }
}

TEST(Mean, TellingRegions) {
  const uint8_t one[4] = {10, 20, 30, 40};
  double mean[3] = {-1, -1, -1};
  // Byte 3 (40) is ignored. The -1 sentinels show all three means are written.
  ASSERT_EQ(ippiMean_8u_AC4R(one, 4, {1, 1}, mean), ippStsNoErr);
  EXPECT_EQ(mean[0], 10.0);
  EXPECT_EQ(mean[1], 20.0);
  EXPECT_EQ(mean[2], 30.0);
  // A product with the reciprocal, not a division: 7 x (1/3).
  const uint8_t three[12] = {1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
  // With a step of 12 the three pixels form one row: channel 0 sums 1 + 2 + 4 = 7.
  ASSERT_EQ(ippiMean_8u_AC4R(three, 12, {3, 1}, mean), ippStsNoErr);
  EXPECT_EQ(mean[0], 7.0 * (1.0 / 3.0));
  EXPECT_EQ(mean[1], 0.0);
}

TEST(Mean, ChecksInOrderLeaveTheResult) {
  const uint8_t px[4] = {};
  double mean[3] = {5, 6, 7};
  // Null pointers are checked before the size: this call has a zero size too, yet gets the
  // null-pointer status.
  EXPECT_EQ(ippiMean_8u_AC4R(nullptr, 4, {0, 0}, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ippiMean_8u_AC4R(px, 4, {1, 1}, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ippiMean_8u_AC4R(nullptr, 4, {1, 1}, mean), ippStsNullPtrErr);
  EXPECT_EQ(ippiMean_8u_AC4R(px, 4, {0, 1}, mean), ippStsSizeErr);
  // A negative height with a negative step is still a size error.
  EXPECT_EQ(ippiMean_8u_AC4R(px, -4, {1, -2}, mean), ippStsSizeErr);
  // The preset 5, 6 and 7 survive, so no failing call wrote the mean.
  EXPECT_EQ(mean[0], 5);
  EXPECT_EQ(mean[1], 6);
  EXPECT_EQ(mean[2], 7);
}

}  // namespace
}  // namespace qor
