/*
 * Checks the box, Gaussian, sharpen and median filter primitives by comparing every runnable
 * kernel level with either the generic level or an oracle computed in the test, both in place and
 * out of place. Box tests build window sums directly and scale them with the same BoxScale, so
 * only the summing can differ. Median tests sort each window. Every random case comes from a
 * std::mt19937 seeded by the loop counter, and the failure messages print that seed so the exact
 * case can be rerun. The ChecksInOrder tests pin the order in which each entry point validates its
 * arguments.
 */
#include "primitives/filter/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "primitives/border/border.h"
#include "primitives/core/cpu_features.h"
#include "primitives/filter/filter_variants.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

using testkit::Image;

// Window sums taken directly, scaled by the box rule: the oracle for the column-sum driver.
Image brute_box(const Image& src, IppiSize mask, IppiPoint anchor, bool c1_out_of_place) {
  // No margin is needed on the output because every region pixel and channel is written below.
  Image out = testkit::filled_image(src.size(), 0, src.channels, 0);
  // Uses the same BoxScale the driver uses, so a mismatch points at the summing and not at the
  // scaling.
  const BoxScale scale = box_scale(mask, c1_out_of_place);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      for (int c = 0; c < src.channels; ++c) {
        // The sum can reach 255 x area and is then multiplied by a 32-bit multiplier, so it is
        // held in 64 bits, as box_scale_sum does.
        uint64_t sum = 0;
        // The window reaches up to anchor pixels before x and y and up to mask - 1 - anchor after
        // them. Callers must give src a margin at least that wide.
        for (int dy = 0; dy < mask.height; ++dy)
          for (int dx = 0; dx < mask.width; ++dx)
            sum += src.at(x - anchor.x + dx, y - anchor.y + dy)[c];
        // Worked example for 3 x 3 over a constant 100: the sum is 900, and (900 x 3641) >> 15 =
        // 3276900 >> 15 = 100.
        out.at(x, y)[c] = static_cast<uint8_t>(
            scale.floating
                ? static_cast<int>(static_cast<float>(sum) * scale.reciprocal + kBoxFloatBias)
                : (sum * scale.multiplier + scale.addend) >> scale.shift);
      }
  return out;
}

TEST(FilterBox, ScaleFactorsFollowTheRule) {
  struct Case {
    IppiSize mask;
    bool c1;
    uint32_t multiplier, addend;
    int shift;
  };
  // clang-format off
  const Case cases[] = {
      {{1, 1}, false, 256, 0, 8},     {{2, 1}, false, 4096, 0, 13}, {{1, 2}, true, 4096, 0, 13},
      {{3, 3}, false, 3641, 0, 15},   {{5, 5}, false, 2622, 0, 16},
      {{5, 5}, true, 20971, 262144, 19}, {{7, 7}, true, 5350, 131072, 18},
  };
  // clang-format on
  for (const Case& c : cases) {
    const BoxScale scale = box_scale(c.mask, c.c1);
    EXPECT_FALSE(scale.floating);
    EXPECT_EQ(scale.multiplier, c.multiplier) << c.mask.width << "x" << c.mask.height;
    EXPECT_EQ(scale.addend, c.addend) << c.mask.width << "x" << c.mask.height;
    EXPECT_EQ(scale.shift, c.shift) << c.mask.width << "x" << c.mask.height;
  }
  // Areas up to 8100 stay fixed point, and an area of 8101 switches to floating point, whatever
  // the window's shape.
  EXPECT_FALSE(box_scale({90, 90}, false).floating);  // 8100
  EXPECT_TRUE(box_scale({1, 8101}, false).floating);
}

TEST(FilterBox, EveryVariantMatchesDirectWindowSums) {
  // One seed in three runs one channel and the rest run four.
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const int channels = seed % 3 == 0 ? 1 : 4;
    const IppiSize roi{testkit::uniform(rng, 1, 37), testkit::uniform(rng, 1, 7)};
    IppiSize mask{testkit::uniform(rng, 1, 9), testkit::uniform(rng, 1, 9)};
    // Every 50th seed uses a window of 80 to 120 per side, an area of 6400 to 14400. That range
    // straddles the 8101 switch to floating point.
    if (seed % 50 == 0) mask = {testkit::uniform(rng, 80, 120), testkit::uniform(rng, 80, 120)};
    const IppiPoint anchor{testkit::uniform(rng, 0, mask.width - 1),
                           testkit::uniform(rng, 0, mask.height - 1)};
    // A margin of the larger mask side covers the farthest the window reaches on any side.
    const Image src = testkit::random_image(rng, roi, std::max(mask.width, mask.height), channels);
    // got is a separate buffer, so filter_box runs out of place and the one-channel oracle must
    // use the out-of-place factors.
    const Image want = brute_box(src, mask, anchor, channels == 1);
    for (int variant : testkit::runnable_variants()) {
      // Random destination bytes make any region pixel the driver leaves unwritten show up as a
      // mismatch.
      Image got = testkit::random_image(rng, roi, 0, channels);
      // The level's kernel table is passed in directly, so each level is tested regardless of
      // which one the CPU would load.
      ASSERT_EQ(filter_box(src.origin(), src.step, got.origin(), got.step, roi, mask, anchor,
                           channels, kFilterKernels[variant]),
                ippStsNoErr);
      ASSERT_TRUE(
          testkit::same_region(got.origin(), got.step, want.origin(), want.step, roi, channels))
          << "variant " << variant << ", seed " << seed << ", mask " << mask.width << "x"
          << mask.height;
    }
  }
}

TEST(FilterBox, InPlaceEqualsOutOfPlace) {
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize roi{testkit::uniform(rng, 1, 20), testkit::uniform(rng, 1, 8)};
    // Windows lower and higher than the region.
    const IppiSize mask{testkit::uniform(rng, 1, 7), testkit::uniform(rng, 1, 11)};
    const IppiPoint anchor{testkit::uniform(rng, 0, mask.width - 1),
                           testkit::uniform(rng, 0, mask.height - 1)};
    // A margin of 11 covers the farthest reach of an 11-row window with any anchor.
    Image image = testkit::random_image(rng, roi, 11);
    // The out-of-place result from the exported entry point serves as the reference.
    Image want = testkit::filled_image(roi, 0, 4, 0);
    ASSERT_EQ(ippiFilterBox_8u_C4R(image.origin(), image.step, want.origin(), want.step, roi, mask,
                                   anchor),
              ippStsNoErr);
    for (int variant : testkit::runnable_variants()) {
      // A fresh copy per level, so each level filters the same unfiltered source.
      Image got = image;
      ASSERT_EQ(filter_box(got.origin(), got.step, got.origin(), got.step, roi, mask, anchor, 4,
                           kFilterKernels[variant]),
                ippStsNoErr);
      ASSERT_TRUE(testkit::same_region(got.origin(), got.step, want.origin(), want.step, roi, 4))
          << "variant " << variant << ", seed " << seed;
    }
  }
}

// The row kernels on every scaling path, which small random windows reach unevenly: fixed point
// on 16-bit and on 32-bit sums, large fixed-point areas, floating point, and streaming stores.
TEST(FilterBox, RowKernelsMatchTheReferenceOnEveryScalePath) {
  // By area these are 1, 9, 25 and 49, then 4900 (fixed point with large products), 10000
  // (floating point), and a one-row 9 x 1.
  const IppiSize masks[] = {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {70, 70}, {100, 100}, {9, 1}};
  for (uint32_t seed = 1; seed <= 140; ++seed) {
    std::mt19937 rng(seed);
    const int channels = seed % 2 ? 4 : 1;
    const IppiSize mask = masks[seed % 7];
    BoxScale scale = box_scale(mask, channels == 1 && seed % 4 == 1);
    // Stream output is forced on every third seed so the streaming-store path runs even on these
    // narrow rows.
    scale.stream_output = seed % 3 == 0;
    const int width = testkit::uniform(rng, 1, 40);
    // Sums for width + mask.width - 1 pixels plus the one spare pixel the row kernel contract
    // requires: (width + mask.width) pixels of `channels` lanes.
    std::vector<uint32_t> colsum(static_cast<size_t>(width + mask.width) * channels, 0);
    // Stopping `channels` entries early leaves the spare pixel zero, as BoxRowKernel requires.
    for (size_t i = 0; i + channels < colsum.size(); ++i)  // the spare last pixel stays 0
      colsum[i] = static_cast<uint32_t>(testkit::uniform(rng, 0, 255 * mask.height));
    // A pointer to member picks the four- or one-channel row kernel, so one loop serves both.
    BoxRowKernel* FilterKernels::*const row =
        channels == 4 ? &FilterKernels::box_row_c4 : &FilterKernels::box_row_c1;
    // Sized for the largest width, 40 pixels of four bytes.
    alignas(64) uint8_t want[4 * 40], got[4 * 40];
    (kFilterKernels[kGeneric].*row)(colsum.data(), want, width, mask.width, scale);
    for (int variant : testkit::runnable_variants()) {
      // Clearing got first means the comparison of width x channels bytes only passes on bytes the
      // kernel actually wrote.
      std::fill(std::begin(got), std::end(got), uint8_t{0});
      (kFilterKernels[variant].*row)(colsum.data(), got, width, mask.width, scale);
      ASSERT_TRUE(std::equal(want, want + width * channels, got))
          << "variant " << variant << ", seed " << seed << ", mask " << mask.width << "x"
          << mask.height << ", channels " << channels;
    }
  }
}

// The split 16-bit column sums (four channels, windows up to kBoxSplitMaxHeight rows): random
// sums of awkward widths, each array ending at its last lane, on every scale path.
TEST(FilterBox, SplitKernelsMatchTheReference) {
  // Heights 31 and 64 are the tallest whose sums of four (two) column differences fit 16 bits.
  const IppiSize masks[] = {{1, 1},   {3, 3},   {11, 11}, {2, 1}, {41, 41}, {90, 90},
                            {95, 95}, {300, 7}, {5, 128}, {1, 5}, {9, 31},  {5, 64}};
  for (uint32_t seed = 1; seed <= 240; ++seed) {
    std::mt19937 rng(seed);
    // Twelve masks cycle with the seed. 90 x 90 (area 8100) is the largest fixed-point square, 95
    // x 95 goes floating point, and 5 x 128 reaches kBoxSplitMaxHeight.
    const IppiSize mask = masks[seed % 12];
    BoxScale scale = box_scale(mask, false);
    scale.stream_output = seed % 3 == 0;
    // Every fifth seed allows widths up to 300, so rows are long enough for the vector loops' main
    // bodies.
    const int width = testkit::uniform(rng, 1, seed % 5 == 0 ? 300 : 40);
    // The row kernel reads this many column sums for `width` outputs.
    const int columns = width + mask.width - 1;
    // Column sums of mask.height rows, a pixel before the first column included.
    std::vector<uint16_t> even(2 * static_cast<size_t>(columns + 1)), odd(even.size());
    for (size_t i = 0; i < even.size(); ++i) {
      // Values stay within 255 x height; with heights of at most 128 that is 32640, which fits the
      // lanes.
      even[i] = static_cast<uint16_t>(testkit::uniform(rng, 0, 255 * mask.height));
      odd[i] = static_cast<uint16_t>(testkit::uniform(rng, 0, 255 * mask.height));
    }
    std::vector<uint8_t> want(4 * static_cast<size_t>(width));
    // The generic level's output is the reference for this row of sums.
    kFilterKernels[kGeneric].box_split_row(even.data() + 2, odd.data() + 2, want.data(), width,
                                           mask.width, scale);
    // A row entering and one leaving, over the pixels after the first.
    const testkit::Image add = testkit::random_image(rng, {columns, 1}, 0);
    const testkit::Image sub = testkit::random_image(rng, {columns, 1}, 0);
    std::vector<uint16_t> want_even = even, want_odd = odd;
    // Odd seeds subtract a row and even seeds pass null, which exercises the add-only path.
    kFilterKernels[kGeneric].box_split_columns(want_even.data() + 2, want_odd.data() + 2,
                                               add.origin(), seed % 2 ? sub.origin() : nullptr,
                                               columns, nullptr);
    for (int variant : testkit::runnable_variants()) {
      std::vector<uint8_t> got(want.size());
      kFilterKernels[variant].box_split_row(even.data() + 2, odd.data() + 2, got.data(), width,
                                            mask.width, scale);
      ASSERT_EQ(got, want) << "variant " << variant << ", seed " << seed << ", mask " << mask.width
                           << "x" << mask.height << ", width " << width;
      // Copies of the original sums, so every level updates from the same starting state.
      std::vector<uint16_t> got_even = even, got_odd = odd;
      kFilterKernels[variant].box_split_columns(got_even.data() + 2, got_odd.data() + 2,
                                                add.origin(), seed % 2 ? sub.origin() : nullptr,
                                                columns, seed % 4 < 2 ? sub.origin() : nullptr);
      ASSERT_EQ(got_even, want_even) << "variant " << variant << ", seed " << seed;
      ASSERT_EQ(got_odd, want_odd) << "variant " << variant << ", seed " << seed;
    }
  }
}

// Every window sum a fixed-point window can have, through the split row kernels of every level:
// the vector multiply-and-shift gives the rule's byte for each. Column k holds k / w (rounded
// down, at most 255 x the height), so the window sum of pixel x is x. Every area up to 257 (sums
// in 16-bit lanes), every square window of the exports' fixed-point radii (0 to 44), and windows
// one to three columns wide (summed directly).
TEST(FilterBox, SplitRowsScaleEveryWindowSumExactly) {
  // Window sums of areas 1 to 257 come from single-row windows. The odd squares 1 x 1 to 89 x 89
  // and the narrow windows follow.
  std::vector<IppiSize> masks;
  for (int area = 1; area <= 257; ++area)
    masks.push_back({area, 1});
  for (int r = 0; r <= 44; ++r)
    masks.push_back({2 * r + 1, 2 * r + 1});
  for (const IppiSize narrow : {IppiSize{1, 2}, IppiSize{1, 5}, IppiSize{1, 128}, IppiSize{2, 3},
                                IppiSize{3, 85}})  // the narrow windows' direct sums
    masks.push_back(narrow);
  for (const IppiSize mask : masks) {
    const BoxScale scale = box_scale(mask, false);
    ASSERT_FALSE(scale.floating);
    // The row has 255 x area + 1 pixels, so pixel x's sum x runs over every value from 0 to 255 x
    // area, the full range of sums.
    const int area = mask.width * mask.height, width = 255 * area + 1;
    const int columns = width + mask.width - 1;
    std::vector<uint16_t> even(2 * static_cast<size_t>(columns + 1)), odd(even.size());
    // Worked example for width 3: pixel 1's window covers columns 1 to 3, which hold 0, 0 and 1,
    // giving a sum of 1. In general the floors k / w over w consecutive k add up to the first k.
    for (int k = 0; k < columns; ++k)
      for (int lane = 0; lane < 2; ++lane)
        even[2 * (k + 1) + lane] = odd[2 * (k + 1) + lane] = static_cast<uint16_t>(k / mask.width);
    // The last column holds (255 x area + w - 1) / w, which rounds down to 255 x height, so the
    // inputs stay real column sums.
    ASSERT_LE(even.back(), 255 * mask.height);
    std::vector<uint8_t> want(4 * static_cast<size_t>(width)), got(want.size());
    for (size_t i = 0; i < want.size(); ++i)
      want[i] = box_scale_sum(i / 4, scale);
    for (int variant : testkit::runnable_variants()) {
      kFilterKernels[variant].box_split_row(even.data() + 2, odd.data() + 2, got.data(), width,
                                            mask.width, scale);
      // The offset of the first differing byte; divided by 4 it gives the failing sum, and its
      // remainder gives the channel.
      const auto at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
      ASSERT_EQ(at, static_cast<std::ptrdiff_t>(got.size()))
          << "variant " << variant << ", mask " << mask.width << "x" << mask.height << ", sum "
          << at / 4 << ", channel " << at % 4;
    }
  }
}

TEST(FilterBox, TellingCases) {
  // A constant 255 stays 255 under 3 x 3.
  Image white = testkit::filled_image({5, 4}, 1, 4, 255);
  Image out = testkit::filled_image({5, 4}, 0, 4, 0);
  // Worked example: 9 x 255 = 2295, and (2295 x 3641) >> 15 = 8356095 >> 15 = 255, so rounding the
  // multiplier down never loses the top value.
  ASSERT_EQ(ippiFilterBox_8u_C4R(white.origin(), white.step, out.origin(), out.step, {5, 4}, {3, 3},
                                 {1, 1}),
            ippStsNoErr);
  EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.end(), [](uint8_t b) { return b == 255; }));
  // 2 x 2 on one channel over 0, 0, 0, 1 truncates to 0; over 1, 1, 1, 2 to 1.
  for (const uint8_t last : {1, 2}) {
    uint8_t src[4] = {static_cast<uint8_t>(last - 1), static_cast<uint8_t>(last - 1),
                      static_cast<uint8_t>(last - 1), last};
    uint8_t dst = 99;
    // Source step 2 makes the four bytes a 2 x 2 block. Anchor 0,0 places the single output at its
    // top-left, so the window is exactly those four bytes: sums 1 and 5, divided by 4.
    ASSERT_EQ(ippiFilterBox_8u_C1R(src, 2, &dst, 1, {1, 1}, {2, 2}, {0, 0}), ippStsNoErr);
    EXPECT_EQ(dst, last - 1);
  }
}

TEST(FilterBox, ChecksInOrder) {
  uint8_t src[64] = {}, dst[64] = {};
  struct Case {
    const uint8_t* src;
    int src_step;
    uint8_t* dst;
    IppiSize roi, mask;
    IppiPoint anchor;
    IppStatus want;
  };
  // Each case passes one more check than the one before, so the returned status shows the order of
  // checks: null, step, size, mask, then anchor. Note that step is checked before size here, so a
  // zero step beats an empty region.
  const Case cases[] = {
      {nullptr, 0, dst, {0, 0}, {0, 0}, {-1, -1}, ippStsNullPtrErr},
      {src, 0, dst, {0, 0}, {0, 0}, {-1, -1}, ippStsStepErr},
      {src, 16, dst, {0, 1}, {0, 0}, {-1, -1}, ippStsSizeErr},
      {src, 16, dst, {1, 1}, {1, 0}, {-1, -1}, ippStsMaskSizeErr},
      {src, 16, dst, {1, 1}, {2, 2}, {2, 0}, ippStsAnchorErr},
      {src, 16, dst, {1, 1}, {2, 2}, {0, -1}, ippStsAnchorErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ippiFilterBox_8u_C4R(c.src, c.src_step, c.dst, 16, c.roi, c.mask, c.anchor), c.want);
    EXPECT_EQ(ippiFilterBox_8u_C1R(c.src, c.src_step, c.dst, 16, c.roi, c.mask, c.anchor), c.want);
  }
  // No failing call may touch the destination.
  EXPECT_TRUE(std::all_of(dst, dst + 64, [](uint8_t b) { return b == 0; }));
}

// The canvas driver against the primitive on the bordered image the operations describe.
TEST(FilterBox, CanvasDriverEqualsFilteringACopiedBorder) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize size{testkit::uniform(rng, 1, seed % 4 == 0 ? 90 : 23),
                        testkit::uniform(rng, 1, 9)};
    const int r = testkit::uniform(rng, 0, seed % 10 == 0 ? 50 : 6);
    const Image src = testkit::random_image(rng, size, 0);
    // Kind 0 outputs the source's own size. Kinds 1 and 2 output an image r larger on each side,
    // with canvas and origin differing as set below.
    const int kind = static_cast<int>(seed % 3);  // 0 replicate only, 1 BlurImage, 2 BlurImageEx
    // The bordered image: for kinds 0 and 1 the source with r repeated pixels; kind 1 and 2 in
    // zeros r (or 3r beyond the source) wide.
    const IppiSize out = kind == 0 ? size : IppiSize{size.width + 2 * r, size.height + 2 * r};
    // Another r on each side holds the reach of the 2r + 1 window, so the reference filter only
    // reads inside padded.
    const IppiSize bordered{out.width + 2 * r, out.height + 2 * r};
    Image padded = testkit::filled_image(bordered, 0, 4, 0);
    const uint8_t zero[4] = {};
    if (kind == 2) {
      // Kind 2 places the source at (r, r) of the bordered image and fills the rest with zeros,
      // which leaves 3r of zeros after the source.
      ippiCopyConstBorder_8u_C4R(src.origin(), src.step, size, padded.origin(), padded.step,
                                 bordered, r, r, zero);
    } else {
      // Kinds 0 and 1 first repeat the edge pixels r wide; kind 1 then adds r of zeros around
      // that.
      Image replicated = testkit::filled_image({size.width + 2 * r, size.height + 2 * r}, 0, 4, 0);
      ippiCopyReplicateBorder_8u_C4R(src.origin(), src.step, size, replicated.origin(),
                                     replicated.step, replicated.size(), r, r);
      if (kind == 0)
        padded = replicated;
      else
        ippiCopyConstBorder_8u_C4R(replicated.origin(), replicated.step, replicated.size(),
                                   padded.origin(), padded.step, bordered, r, r, zero);
    }
    Image want = testkit::filled_image(out, 0, 4, 0);
    // Starting at (r, r) with a centred window, the reference window reads from the bordered
    // image's first row and column onward.
    ASSERT_EQ(ippiFilterBox_8u_C4R(padded.at(r, r), padded.step, want.origin(), want.step, out,
                                   {2 * r + 1, 2 * r + 1}, {r, r}),
              ippStsNoErr);
    const IppiSize canvas = kind == 1 ? out : size;
    const IppiPoint origin = kind == 1 ? IppiPoint{r, r} : IppiPoint{0, 0};
    // box_filter_canvas uses the globally loaded level, so the level is switched per variant. It
    // is restored before any ASSERT can return, so a failure never leaves another level loaded for
    // later tests.
    const int loaded = variant_index();
    for (int variant : testkit::runnable_variants()) {  // the driver takes the loaded level's
      set_variant_index(variant);
      Image got = testkit::random_image(rng, out, 0);
      const IppStatus status = box_filter_canvas(src.origin(), src.step, size, canvas, origin,
                                                 kind != 0, got.origin(), got.step, out, r);
      set_variant_index(loaded);
      ASSERT_EQ(status, ippStsNoErr);
      ASSERT_TRUE(testkit::same_region(got.origin(), got.step, want.origin(), want.step, out, 4))
          << "variant " << variant << ", seed " << seed << ", kind " << kind << ", r " << r;
    }
  }
}

// ---- Gaussian and sharpen ----

TEST(FilterRows3, EveryVariantGivesTheReferenceBytesInAndOutOfPlace) {
  // The same loop covers the Gaussian and the sharpen row kernel through a pointer to member.
  for (Rows3Kernel* FilterKernels::*row :
       {&FilterKernels::gauss3_row, &FilterKernels::sharpen_row}) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
      std::mt19937 rng(seed);
      // Some rows longer than the Gaussian's 256-pixel chunks.
      const IppiSize roi{testkit::uniform(rng, 1, seed % 8 == 0 ? 300 : 40),
                         testkit::uniform(rng, 1, 6)};
      // A margin of 1 covers the 3 x 3 reach.
      const Image src = testkit::random_image(rng, roi, 1);
      Image want = testkit::random_image(rng, roi, 0);
      // got starts from the same bytes as want, so comparing whole buffers also catches writes
      // outside the region.
      const Image canvas = want;
      ASSERT_EQ(run_rows3(kFilterKernels[kGeneric].*row, src.origin(), src.step, want.origin(),
                          want.step, roi),
                ippStsNoErr);
      for (int variant : testkit::runnable_variants()) {
        Image got = canvas;
        run_rows3(kFilterKernels[variant].*row, src.origin(), src.step, got.origin(), got.step,
                  roi);
        ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed;
        // In place, the margins still hold source bytes, so only the region is compared.
        Image in_place = src;
        run_rows3(kFilterKernels[variant].*row, in_place.origin(), in_place.step, in_place.origin(),
                  in_place.step, roi);
        ASSERT_TRUE(testkit::same_region(in_place.origin(), in_place.step, want.origin(), want.step,
                                         roi, 4))
            << "in place, variant " << variant << ", seed " << seed;
      }
    }
  }
}

TEST(FilterRows3, RoundingTiesToEvenAndConstantsStay) {
  // One channel byte of interest in a 1 x 1 region; the rest of the window is 0.
  struct Case {
    bool gauss;
    uint8_t centre, neighbour;  // neighbour: every one of the eight around
    uint8_t want;
  };
  // Gauss: T = 4 c + 12 n. T = 8 (c 2, n 0) -> 0; T = 24 (c 6) -> 2; T = 40 (c 10) -> 2 (2.5);
  // T = 56 -> 4 (3.5). Sharpen clamps: D = 16 c - 8 n.
  const Case cases[] = {
      {true, 2, 0, 0},        {true, 6, 0, 2},    {true, 10, 0, 2},
      {true, 14, 0, 4},       {true, 77, 77, 77}, {false, 77, 77, 77},
      {false, 255, 255, 255}, {false, 0, 255, 0}, {false, 255, 0, 255},
  };
  for (const Case& c : cases) {
    // Margin 1 filled with the neighbour value gives all eight neighbours; only channel 0 of the
    // centre is then changed.
    Image src = testkit::filled_image({1, 1}, 1, 4, c.neighbour);
    src.at(0, 0)[0] = c.centre;
    Image dst = testkit::filled_image({1, 1}, 0, 4, 0);
    const IppStatus status =
        c.gauss ? ippiFilterGauss_8u_C4R(src.origin(), src.step, dst.origin(), dst.step, {1, 1},
                                         ippMskSize3x3)
                : ippiFilterSharpen_8u_C4R(src.origin(), src.step, dst.origin(), dst.step, {1, 1});
    ASSERT_EQ(status, ippStsNoErr);
    EXPECT_EQ(dst.at(0, 0)[0], c.want) << (c.gauss ? "gauss " : "sharpen ") << int{c.centre};
  }
  // Sharpen D = 16 c - (the eight neighbours): centre 1 and one neighbour m gives D = 16 - m.
  // D = 4 -> 0, D = 12 -> 2 (1.5 to even), D = 8 -> 1.
  for (const auto& [neighbour, want] : {std::pair<uint8_t, uint8_t>{12, 0}, {4, 2}, {8, 1}}) {
    Image src = testkit::filled_image({1, 1}, 1, 4, 0);
    src.at(0, 0)[0] = 1;
    // Only the top-left neighbour becomes nonzero, so the other seven contribute 0 to D.
    src.at(-1, -1)[0] = neighbour;
    Image dst = testkit::filled_image({1, 1}, 0, 4, 0);
    ippiFilterSharpen_8u_C4R(src.origin(), src.step, dst.origin(), dst.step, {1, 1});
    EXPECT_EQ(dst.at(0, 0)[0], want) << "D = " << 16 - neighbour;
  }
}

TEST(FilterGauss, FiveByFiveKeepsConstantsAndRunsInPlace) {
  std::mt19937 rng(7);
  const IppiSize roi{9, 5};
  // A margin of 2 covers the 5 x 5 reach; a constant 200 must come back unchanged.
  Image flat = testkit::filled_image(roi, 2, 4, 200);
  Image out = testkit::filled_image(roi, 0, 4, 0);
  ASSERT_EQ(
      ippiFilterGauss_8u_C4R(flat.origin(), flat.step, out.origin(), out.step, roi, ippMskSize5x5),
      ippStsNoErr);
  EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.end(), [](uint8_t b) { return b == 200; }));
  Image src = testkit::random_image(rng, roi, 2);
  ASSERT_EQ(
      ippiFilterGauss_8u_C4R(src.origin(), src.step, out.origin(), out.step, roi, ippMskSize5x5),
      ippStsNoErr);
  // A second run in place on the same source must give the bytes the out-of-place run left in out.
  ASSERT_EQ(
      ippiFilterGauss_8u_C4R(src.origin(), src.step, src.origin(), src.step, roi, ippMskSize5x5),
      ippStsNoErr);
  EXPECT_TRUE(testkit::same_region(src.origin(), src.step, out.origin(), out.step, roi, 4));
}

TEST(FilterFixedMasks, ChecksInOrder) {
  uint8_t buffer[64] = {};
  uint8_t* p = buffer + 20;
  using Fn = IppStatus (*)(const uint8_t*, int, uint8_t*, int, IppiSize, int);
  struct Fixed {
    Fn fn;
    int good, bad;
  };
  const Fixed filters[] = {
      {ippiFilterGauss_8u_C4R, ippMskSize3x3, ippMskSize3x1},
      {ippiFilterMedianHoriz_8u_C4R, ippMskSize3x1, ippMskSize1x3},
      {ippiFilterMedianVert_8u_C4R, ippMskSize1x5, ippMskSize5x1},
      {ippiFilterMedianCross_8u_AC4R, ippMskSize5x5, ippMskSize1x5},
  };
  for (const Fixed& f : filters) {
    // Here size is checked before step (the reverse of the box filter): step 0 with an empty
    // region gives a size error, and only a valid region reaches the step check.
    EXPECT_EQ(f.fn(nullptr, 0, p, 0, {0, 0}, 0), ippStsNullPtrErr);
    EXPECT_EQ(f.fn(p, 0, p, 0, {0, 1}, 0), ippStsSizeErr);
    EXPECT_EQ(f.fn(p, 0, p, 16, {1, 1}, 0), ippStsStepErr);
    // Each filter rejects a valid mask id that belongs to another filter, as well as one no filter
    // accepts.
    EXPECT_EQ(f.fn(p, 16, p, 16, {1, 1}, f.bad), ippStsMaskSizeErr);
    EXPECT_EQ(f.fn(p, 16, p, 16, {1, 1}, 13 + 11), ippStsMaskSizeErr);
  }
  // Sharpen takes no mask, so its checks stop at null, size and step.
  EXPECT_EQ(ippiFilterSharpen_8u_C4R(p, 16, nullptr, 16, {1, 1}), ippStsNullPtrErr);
  EXPECT_EQ(ippiFilterSharpen_8u_C4R(p, 16, p, 16, {1, 0}), ippStsSizeErr);
  EXPECT_EQ(ippiFilterSharpen_8u_C4R(p, 16, p, -16, {1, 1}), ippStsStepErr);
}

// ---- Medians ----

uint8_t brute_median(const Image& src, int x, int y, int c, IppiSize mask, IppiPoint anchor) {
  // Room for windows up to 49 values; the tests use at most 25.
  uint8_t values[49];
  int n = 0;
  for (int dy = 0; dy < mask.height; ++dy)
    for (int dx = 0; dx < mask.width; ++dx)
      values[n++] = src.at(x - anchor.x + dx, y - anchor.y + dy)[c];
  std::sort(values, values + n);
  // Every mask side is odd, so n is odd and n / 2 is the true middle.
  return values[n / 2];
}

TEST(FilterMedian, EveryVariantAndWindowMatchesSortedWindows) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    // Some rows longer than the vector kernels' 256-pixel chunks.
    const IppiSize roi{testkit::uniform(rng, 1, seed % 8 == 0 ? 300 : 40),
                       testkit::uniform(rng, 1, 4)};
    const IppiSize masks[] = {{3, 3}, {5, 5}, {1, 3}, {1, 5}, {3, 1}, {5, 1}, {1, 1}, {7, 3}};
    // One seed in four draws from the list; the others alternate between 3 x 3 on odd seeds and 5
    // x 5 on even ones.
    const IppiSize mask = seed % 4 == 0 ? masks[testkit::uniform(rng, 0, 7)]
                          : seed % 2    ? IppiSize{3, 3}
                                        : IppiSize{5, 5};
    const IppiPoint anchor{testkit::uniform(rng, 0, mask.width - 1),
                           testkit::uniform(rng, 0, mask.height - 1)};
    // Low-entropy images make ties, the case selection networks get wrong.
    Image src = testkit::random_image(rng, roi, 7);
    // Masking to two bits leaves only four distinct values.
    if (seed % 3 == 0)
      for (uint8_t& b : src.bytes)
        b &= 3;
    Image want = testkit::filled_image(roi, 0, 4, 0);
    for (int y = 0; y < roi.height; ++y)
      for (int x = 0; x < roi.width; ++x)
        for (int c = 0; c < 4; ++c)
          want.at(x, y)[c] = brute_median(src, x, y, c, mask, anchor);
    // filter_median wants the window's centre. Worked example for width 5 with anchor x 0: the
    // window covers x to x + 4, its centre is x + 2, so the pointer moves 2 pixels, or 8 bytes, to
    // the right.
    const uint8_t* centred = src.origin() +
                             static_cast<std::ptrdiff_t>(mask.height / 2 - anchor.y) * src.step +
                             4 * (mask.width / 2 - anchor.x);
    for (int variant : testkit::runnable_variants()) {
      Image got = testkit::random_image(rng, roi, 0);
      ASSERT_EQ(filter_median(centred, src.step, got.origin(), got.step, roi, mask,
                              kFilterKernels[variant]),
                ippStsNoErr);
      ASSERT_TRUE(testkit::same_region(got.origin(), got.step, want.origin(), want.step, roi, 4))
          << "variant " << variant << ", seed " << seed << ", mask " << mask.width << "x"
          << mask.height;
    }
    // Only the exported entry point handles in place, so the in-place check uses it with the
    // anchor rather than the centred pointer.
    Image in_place = src;
    ASSERT_EQ(ippiFilterMedian_8u_C4R(in_place.origin(), in_place.step, in_place.origin(),
                                      in_place.step, roi, mask, anchor),
              ippStsNoErr);
    ASSERT_TRUE(
        testkit::same_region(in_place.origin(), in_place.step, want.origin(), want.step, roi, 4))
        << "in place, seed " << seed;
  }
}

TEST(FilterMedian, ChecksInOrder) {
  uint8_t buffer[64] = {};
  uint8_t* p = buffer + 20;
  EXPECT_EQ(ippiFilterMedian_8u_C4R(p, 0, nullptr, 0, {0, 0}, {0, 0}, {0, 0}), ippStsNullPtrErr);
  // As with the fixed masks, size comes before step. Masks need odd, nonzero sides, and an anchor
  // column of 3 lies outside a width of 3.
  EXPECT_EQ(ippiFilterMedian_8u_C4R(p, 0, p, 0, {0, 1}, {0, 0}, {0, 0}), ippStsSizeErr);
  EXPECT_EQ(ippiFilterMedian_8u_C4R(p, 0, p, 16, {1, 1}, {0, 0}, {0, 0}), ippStsStepErr);
  EXPECT_EQ(ippiFilterMedian_8u_C4R(p, 16, p, 16, {1, 1}, {4, 3}, {0, 0}), ippStsMaskSizeErr);
  EXPECT_EQ(ippiFilterMedian_8u_C4R(p, 16, p, 16, {1, 1}, {3, 0}, {0, 0}), ippStsMaskSizeErr);
  EXPECT_EQ(ippiFilterMedian_8u_C4R(p, 16, p, 16, {1, 1}, {3, 3}, {3, 0}), ippStsAnchorErr);
}

TEST(FilterMedianVert, EveryVariantGivesTheReferenceBytesInPlace) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize roi{testkit::uniform(rng, 1, 40), testkit::uniform(rng, 1, 6)};
    const int radius = 1 + static_cast<int>(seed % 2);
    const Image src = testkit::random_image(rng, roi, 2);
    Image want = src;
    // The reference itself runs in place, so raster-order feedback is part of the expected bytes.
    ref::median_vert_8u_c4(want.origin(), want.step, want.origin(), want.step, roi, radius);
    for (int variant : testkit::runnable_variants()) {
      Image got = src;
      kFilterKernels[variant].median_vert(got.origin(), got.step, got.origin(), got.step, roi,
                                          radius);
      ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed;
    }
  }
}

// In place, raster order lets filtered values feed later windows: the alternating row
// 0 10 0 10 between margins 10 | 0 becomes all 10 (out of place: 10 0 10 0).
TEST(FilterRasterMedians, InPlaceSeesFilteredValues) {
  struct Case {
    bool horizontal;
    bool in_place;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {true, false, {10, 0, 10, 0}},
      {true, true, {10, 10, 10, 10}},
      {false, false, {10, 0, 10, 0}},
      {false, true, {10, 10, 10, 10}},
  };
  for (const Case& c : cases) {
    // A line of four values with one value of margin before and after, along x or y.
    const IppiSize roi = c.horizontal ? IppiSize{4, 1} : IppiSize{1, 4};
    Image src = testkit::filled_image(roi, 1, 4, 0);
    const uint8_t line[6] = {10, 0, 10, 0, 10, 0};
    // k = -1 and k = 4 write the margin values, 10 before the line and 0 after it.
    for (int k = -1; k <= 4; ++k) {
      uint8_t* p = c.horizontal ? src.at(k, 0) : src.at(0, k);
      p[0] = line[k + 1];
    }
    // 99 appears nowhere in the line, so a value left unwritten shows up as a failure.
    Image out = testkit::filled_image(roi, 0, 4, 99);
    uint8_t* dst = c.in_place ? src.origin() : out.origin();
    const int dst_step = c.in_place ? src.step : out.step;
    const IppStatus status =
        c.horizontal ? ippiFilterMedianHoriz_8u_C4R(src.origin(), src.step, dst, dst_step, roi, 31)
                     : ippiFilterMedianVert_8u_C4R(src.origin(), src.step, dst, dst_step, roi, 13);
    ASSERT_EQ(status, ippStsNoErr);
    for (int k = 0; k < 4; ++k) {
      // Along x values are 4 bytes apart; along y they are dst_step apart.
      const uint8_t* p =
          c.horizontal ? dst + 4 * k : dst + static_cast<std::ptrdiff_t>(k) * dst_step;
      EXPECT_EQ(p[0], c.want[k]) << (c.horizontal ? "horizontal" : "vertical") << " in place "
                                 << c.in_place << " at " << k;
    }
  }
}

TEST(FilterMedianCross, MediansColourAndNeverWritesAlpha) {
  std::mt19937 rng(3);
  for (const int mask : {33, 55}) {
    // Mask 33 has radius 1 and mask 55 radius 2, giving windows of 5 and 9 values.
    const int radius = mask == 33 ? 1 : 2;
    const IppiSize roi{6, 5};
    const Image src = testkit::random_image(rng, roi, 2);
    Image dst = testkit::random_image(rng, roi, 0);
    // A copy of the destination, used to prove the alpha bytes come through unchanged.
    const Image before = dst;
    ASSERT_EQ(
        ippiFilterMedianCross_8u_AC4R(src.origin(), src.step, dst.origin(), dst.step, roi, mask),
        ippStsNoErr);
    for (int y = 0; y < roi.height; ++y)
      for (int x = 0; x < roi.width; ++x) {
        EXPECT_EQ(dst.at(x, y)[3], before.at(x, y)[3]);
        for (int c = 0; c < 3; ++c) {
          // The centre plus `radius` values along each of the four arms; the count 1 + 4 x radius
          // is odd, so the middle index below is the median.
          std::vector<uint8_t> values{src.at(x, y)[c]};
          for (int d = 1; d <= radius; ++d)
            for (const auto& [dx, dy] : {std::pair{-d, 0}, {d, 0}, {0, -d}, {0, d}})
              values.push_back(src.at(x + dx, y + dy)[c]);
          std::sort(values.begin(), values.end());
          EXPECT_EQ(dst.at(x, y)[c], values[values.size() / 2]);
        }
      }
  }
}

}  // namespace
}  // namespace qor
