/*
 * Tests saturated channel offsets and the colour histogram. Each runnable variant of add_offsets
 * must reproduce the generic kernel's destination bytes, for random and extreme offsets.
 * Hand-worked pixels check clamping and alpha copying. count_colour_8u_ac4 is compared with a
 * direct per-byte count on tiny regions and on sizes where pair counting can run.
 */
#include <climits>
#include <random>

#include "primitives/tone/tone.h"
#include "primitives/tone/tone_variants.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

TEST(AddOffsets, EveryVariantGivesTheReferenceBytes) {
  // Values sit on each side of the clamps: +-255 exactly, one past them, and the int limits. Both
  // kernels widen these to 64 bits before negating or adding.
  const int extremes[] = {INT_MIN, -256, -255, -1, 0, 1, 255, 256, INT_MAX};
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    int offset[3];
    for (int& k : offset)
      k = seed % 4 == 0 ? extremes[testkit::uniform(rng, 0, 8)] : testkit::uniform(rng, -300, 300);
    const IppiSize roi{seed <= 40 ? static_cast<int>(seed) : testkit::uniform(rng, 1, 90),
                       testkit::uniform(rng, 1, 4)};
    const testkit::Image src = testkit::random_image(rng, roi, 0, 4);
    const testkit::Image canvas = testkit::random_image(rng, roi, 1, 4);
    // want and got start as the same canvas and the whole buffers are compared, so any byte
    // written differently, or written only by one kernel, fails.
    testkit::Image want = canvas;
    kToneKernels[kGeneric].add_offsets(src.origin(), src.step, want.origin(), want.step, roi,
                                       offset);
    for (int variant : testkit::runnable_variants()) {
      testkit::Image got = canvas;
      kToneKernels[variant].add_offsets(src.origin(), src.step, got.origin(), got.step, roi,
                                        offset);
      ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed;
    }
  }
}

TEST(AddOffsets, SaturatesAndCopiesAlpha) {
  const uint8_t src[4] = {10, 20, 30, 40};
  uint8_t dst[4] = {};
  // 10 + 76 = 86 and 20 + 76 = 96, while 30 - 179 clamps to 0. Alpha 40 is copied.
  const int offset[3] = {76, 76, -179};
  add_offsets_8u_ac4(src, 4, dst, 4, {1, 1}, offset);
  EXPECT_EQ((std::vector<int>(dst, dst + 4)), (std::vector<int>{86, 96, 0, 40}));
  // INT_MAX clamps to 255, INT_MIN to 0, and 30 + 250 = 280 clamps to 255.
  const int huge[3] = {INT_MAX, INT_MIN, 250};
  add_offsets_8u_ac4(src, 4, dst, 4, {1, 1}, huge);
  EXPECT_EQ((std::vector<int>(dst, dst + 4)), (std::vector<int>{255, 0, 255, 40}));
}

TEST(CountColour, ThreeCountsPerPixel) {
  // Three rows of one pixel each: (0,0,255), (7,7,7) and (1,2,3), with alphas 9, 7 and 0.
  const uint8_t src[12] = {0, 0, 255, 9, 7, 7, 7, 7, 1, 2, 3, 0};
  uint64_t bins[256] = {};
  count_colour_8u_ac4(src, 4, {1, 3}, bins);  // rows of one pixel
  EXPECT_EQ(bins[0], 2u);
  EXPECT_EQ(bins[255], 1u);
  // Only the second pixel feeds this bin: its alpha, also 7, would make it 4.
  EXPECT_EQ(bins[7], 3u);
  EXPECT_EQ(bins[9], 0u);  // byte 3 is not counted
  EXPECT_EQ(bins[1] + bins[2] + bins[3], 3u);
}

// From kPairTablePixels on, bytes are counted in pairs: the same bins as one count per byte, for
// odd and even widths, rows of one pixel, and a few bins that collect most of the pixels.
TEST(CountColour, PairedCountsMatchOneCountPerByte) {
  // Width 1023 sends each row's last byte 2 to the single counts. Width 1 forms no pair of bytes 2
  // at all, and width 2 forms exactly one per row. The width-1 size holds exactly kPairTablePixels
  // pixels.
  const IppiSize sizes[] = {{1023, 257},
                            {1024, 256},
                            {1, static_cast<int>(kPairTablePixels)},
                            {2, static_cast<int>(kPairTablePixels / 2)},
                            {515, 600}};
  std::mt19937 rng(5);
  for (const IppiSize roi : sizes) {
    testkit::Image src = testkit::random_image(rng, roi, 0, 4);
    // Bytes below 200 become 7 and bytes from 200 to 229 become 8, so a few pair entries collect
    // most counts.
    if (roi.width == 515)  // mostly three values
      for (uint8_t& byte : src.bytes)
        byte = static_cast<uint8_t>(byte < 200 ? 7 : byte < 230 ? 8 : byte);
    uint64_t want[256] = {};
    // Counts bytes 0 to 2 of every pixel directly and leaves byte 3 out.
    for (int y = 0; y < roi.height; ++y)
      for (int x = 0; x < roi.width; ++x)
        for (int c = 0; c < 3; ++c)
          ++want[src.at(x, y)[c]];
    uint64_t got[256];
    for (uint64_t& bin : got)
      bin = 1;  // counts are added to what the bins hold
    count_colour_8u_ac4(src.origin(), src.step, roi, got);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(got[i], want[i] + 1) << "bin " << i << ", " << roi.width << "x" << roi.height;
  }
}

}  // namespace
}  // namespace qor
