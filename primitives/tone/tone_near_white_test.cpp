/*
 * Tests the near-white scan against the generic kernel. Every colour goes to each runnable variant
 * whose function differs from the generic one, one row of 256 pixels at a time. Small seeded
 * regions of bright pixels exercise tails and several rows. Single pixels check counts and chroma
 * sums against hand-worked values, including both sides of the strict luma-minus-chroma limit.
 */
#include <random>
#include <vector>

#include "primitives/tone/tone.h"
#include "primitives/tone/tone_variants.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

// Equal only when the count and both wrapped chroma sums match bit for bit.
bool operator==(const NearWhiteSums& a, const NearWhiteSums& b) {
  return a.count == b.count && a.cb == b.cb && a.cr == b.cr;
}

// Every colour, a row of 256 at a time: each row's count and sums must match, so a single pixel
// judged differently shows.
TEST(NearWhite, EveryVariantJudgesEveryColourAsTheReference) {
  // Byte 0 runs through all 256 values along the row, and step 1024 is the row's own length.
  uint8_t row[256 * 4];
  std::vector<int> variants;
  // Variants that share the generic function are skipped, since they would only compare it with
  // itself across 65536 rows.
  for (int variant : testkit::runnable_variants())
    if (kToneKernels[variant].near_white_sums != kToneKernels[kGeneric].near_white_sums)
      variants.push_back(variant);
  for (int c2 = 0; c2 < 256; ++c2)
    for (int c1 = 0; c1 < 256; ++c1) {
      for (int c0 = 0; c0 < 256; ++c0) {
        row[4 * c0 + 0] = static_cast<uint8_t>(c0);
        row[4 * c0 + 1] = static_cast<uint8_t>(c1);
        row[4 * c0 + 2] = static_cast<uint8_t>(c2);
        // Byte 3 varies, wrapping at c0 x 7, so a kernel that let alpha affect its result would
        // show a difference.
        row[4 * c0 + 3] = static_cast<uint8_t>(c0 * 7);
      }
      NearWhiteSums want;
      kToneKernels[kGeneric].near_white_sums(row, 1024, {256, 1}, &want);
      for (int variant : variants) {
        NearWhiteSums got;
        kToneKernels[variant].near_white_sums(row, 1024, {256, 1}, &got);
        ASSERT_TRUE(got == want) << "variant " << variant << ", c1 " << c1 << ", c2 " << c2;
      }
    }
}

TEST(NearWhite, EveryVariantOnAwkwardRegions) {
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    std::mt19937 rng(seed);
    // Widths up to 40 leave SSE4.1 tails of 1 to 3 pixels on every row, and those tails go through
    // the reference scan.
    const IppiSize roi{testkit::uniform(rng, 1, 40), testkit::uniform(rng, 1, 4)};
    testkit::Image src = testkit::random_image(rng, roi, 0, 4);
    for (uint8_t& byte : src.bytes)
      byte = static_cast<uint8_t>(byte | 0xC0);  // mostly bright
    NearWhiteSums want;
    kToneKernels[kGeneric].near_white_sums(src.origin(), src.step, roi, &want);
    for (int variant : testkit::runnable_variants()) {
      NearWhiteSums got;
      kToneKernels[variant].near_white_sums(src.origin(), src.step, roi, &got);
      ASSERT_TRUE(got == want) << "variant " << variant << ", seed " << seed;
    }
  }
}

TEST(NearWhite, TellingPixels) {
  struct Case {
    uint8_t px[4];
    uint32_t count;
    int cb, cr;
  };
  // For 225,235,255: luma 234290/1000 = 234, cb 116870/10000 = 11, cr -66260/10000 = -6 truncated
  // toward zero, and 234 - 6 - 11 = 217 > 180. For 180,200,240: 198 - 13 - 23 = 162, rejected. For
  // 100,110,120: luma 108 is not above 120.
  const Case cases[] = {
      {{255, 255, 255, 0}, 1, 0, 0},   {{225, 235, 255, 0}, 1, 11, -6},
      {{180, 200, 240, 0}, 0, 0, 0},   {{168, 227, 207, 0}, 0, 0, 0},  // Y - |Cr| - |Cb| = 180
      {{169, 228, 208, 0}, 1, 0, -27},                                 // 181
      {{100, 110, 120, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    NearWhiteSums sums;
    near_white_sums_8u_ac4(c.px, 4, {1, 1}, &sums);
    EXPECT_EQ(sums.count, c.count) << int{c.px[0]} << "," << int{c.px[1]} << "," << int{c.px[2]};
    // The sums are unsigned and wrap, so casting back to int32 recovers negative totals such as
    // -6.
    EXPECT_EQ(static_cast<int32_t>(sums.cb), c.cb);
    EXPECT_EQ(static_cast<int32_t>(sums.cr), c.cr);
  }
}

}  // namespace
}  // namespace qor
