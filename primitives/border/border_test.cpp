// Region copy and border copies: every variant against the reference, the rules' telling
// cases and each check's status in order.
#include "primitives/border/border.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "primitives/border/border_variants.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

// The widths sit on both sides of 4, 8, 16, 32 and 64 pixels, so loops working in fixed-size runs
// of pixels meet full runs, one pixel short and one pixel over.
constexpr int kAwkwardWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};

TEST(Copy, EveryVariantGivesTheReferenceBytes) {
  std::mt19937 rng(1);
  for (int width : kAwkwardWidths)
    for (int height : {1, 2, 5}) {
      const IppiSize roi{width, height};
      // Rows of these images carry margin bytes beside the roi, so the copy kernels see a step
      // wider than width x 4.
      const testkit::Image src = testkit::random_image(rng, roi, 0);
      testkit::Image want = testkit::random_image(rng, roi, 1);  // margin bytes are canaries
      const testkit::Image untouched = want;
      // The kGeneric kernel's result is the expected image. Each variant then starts from the same
      // untouched bytes, so a write into the margin that kGeneric doesn't make fails the
      // comparison.
      kBorderKernels[kGeneric].copy(src.origin(), src.step, want.origin(), want.step, roi);
      for (int variant : testkit::runnable_variants()) {
        testkit::Image got = untouched;
        kBorderKernels[variant].copy(src.origin(), src.step, got.origin(), got.step, roi);
        ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", " << width << "x" << height;
      }
    }
}

TEST(Copy, ContiguousAndStreamingBlocksMatchTheReference) {
  // Both steps equal the row (one block), below and above the 1 MiB streaming threshold.
  std::mt19937 rng(2);
  // 33x7 is 924 bytes. 1031x259 is 4 x 1031 x 259 = 1,068,116 bytes, just over 1 MiB (1,048,576).
  for (const IppiSize roi : {IppiSize{33, 7}, IppiSize{1031, 259}}) {
    testkit::Image src = testkit::filled_image(roi, 0, 4, 0);
    for (uint8_t& b : src.bytes)
      b = static_cast<uint8_t>(rng());
    // Any byte a copy leaves unwritten keeps blank's content, which the comparison with the random
    // source bytes would catch.
    const testkit::Image blank = testkit::filled_image(roi, 0, 4, 0x5A);
    for (int variant : testkit::runnable_variants()) {
      testkit::Image got = blank;
      kBorderKernels[variant].copy(src.origin(), src.step, got.origin(), got.step, roi);
      ASSERT_EQ(got.bytes, src.bytes) << "variant " << variant << ", " << roi.width;
    }
  }
}

TEST(Copy, ChecksAndNegativeSteps) {
  uint8_t a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t b[16] = {};
  EXPECT_EQ(ippiCopy_8u_C4R(nullptr, 4, b, 4, {1, 1}), ippStsNullPtrErr);
  EXPECT_EQ(ippiCopy_8u_C4R(a, 4, nullptr, 4, {1, 1}), ippStsNullPtrErr);
  // Width 0 and height -1 both give ippStsSizeErr: each side must be at least 1.
  EXPECT_EQ(ippiCopy_8u_C4R(a, 4, b, 4, {0, 1}), ippStsSizeErr);
  EXPECT_EQ(ippiCopy_8u_C4R(a, 4, b, 4, {1, -1}), ippStsSizeErr);
  // A negative step walks upwards: rows 3, 2, 1, 0 of a land in rows 0..3 of b.
  EXPECT_EQ(ippiCopy_8u_C4R(a + 12, -4, b, 4, {1, 4}), ippStsNoErr);
  const uint8_t want[16] = {13, 14, 15, 16, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(b, want, 16), 0);
}

// A reference written from the rule, pixel by pixel: nearest source pixel.
void replicate_rule(const testkit::Image& src, testkit::Image& dst, int top, int left) {
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x) {
      // Rows above top clamp to source row 0, and rows past the source clamp to its last row. For
      // example, with top 2 and source height 3, destination row 0 gives sy 0 and row 7 gives sy
      // 2.
      const int sy = std::clamp(y - top, 0, src.height - 1);
      const int sx = std::clamp(x - left, 0, src.width - 1);
      std::memcpy(dst.at(x, y), src.at(sx, sy), 4);
    }
}

TEST(ReplicateBorder, VariantsAndInPlaceFormFollowTheRule) {
  std::mt19937 rng(3);
  // Each seed draws a source size, top and left offsets and extra right and bottom margins. The
  // destination is sized from them, so the source fits at (left, top).
  for (int seed = 0; seed < 300; ++seed) {
    const IppiSize src_size{testkit::uniform(rng, 1, 40), testkit::uniform(rng, 1, 6)};
    const int top = testkit::uniform(rng, 0, 3), left = testkit::uniform(rng, 0, 20);
    const IppiSize dst_size{src_size.width + left + testkit::uniform(rng, 0, 20),
                            src_size.height + top + testkit::uniform(rng, 0, 3)};
    const testkit::Image src = testkit::random_image(rng, src_size, 0);
    // The destination starts random and the rule writes every pixel, so any pixel a variant leaves
    // unwritten shows up as a difference.
    const testkit::Image blank = testkit::random_image(rng, dst_size, 1);
    testkit::Image want = blank;
    replicate_rule(src, want, top, left);
    for (int variant : testkit::runnable_variants()) {
      testkit::Image got = blank;
      // The variant's kernels are passed in directly, so each variant is exercised in turn.
      replicate_border(src.origin(), src.step, src_size, got.origin(), got.step, dst_size, top,
                       left, kBorderKernels[variant]);
      ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed;
      // In place: the source already sits at (left, top) of the destination.
      testkit::Image in_place = blank;
      // Source rows are copied one at a time because in_place's rows are its own step apart, not
      // the source's.
      for (int y = 0; y < src_size.height; ++y)
        std::memcpy(in_place.at(left, top + y), src.at(0, y), 4 * src_size.width);
      // The pointer given is the source corner inside the image. The in-place result must equal
      // the out-of-place one byte for byte.
      replicate_border_in_place(in_place.at(left, top), in_place.step, src_size, dst_size, top,
                                left, kBorderKernels[variant]);
      ASSERT_EQ(in_place.bytes, want.bytes) << "in place, variant " << variant << ", seed " << seed;
    }
  }
}

TEST(ReplicateBorder, OnePixelFillsThreeByThree) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  uint8_t dst[36] = {};
  // A 1x1 source at (1, 1) of a 3x3 destination, with 12-byte rows (3 pixels x 4 bytes): every one
  // of the nine pixels is nearest to that single source pixel.
  ASSERT_EQ(ippiCopyReplicateBorder_8u_C4R(pixel, 4, {1, 1}, dst, 12, {3, 3}, 1, 1), ippStsNoErr);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(std::memcmp(dst + 4 * i, pixel, 4), 0) << i;
}

TEST(ConstBorder, VariantsFollowTheRule) {
  std::mt19937 rng(4);
  for (int seed = 0; seed < 300; ++seed) {
    const IppiSize src_size{testkit::uniform(rng, 1, 40), testkit::uniform(rng, 1, 6)};
    const int top = testkit::uniform(rng, 0, 3), left = testkit::uniform(rng, 0, 20);
    const IppiSize dst_size{src_size.width + left + testkit::uniform(rng, 0, 20),
                            src_size.height + top + testkit::uniform(rng, 0, 3)};
    // Bytes 1 and 2 are fixed at 0 and 0xFF while bytes 0 and 3 are random, so a kernel that drops
    // or reorders the value's bytes gives different pixels.
    const uint8_t value[4] = {static_cast<uint8_t>(rng()), 0, 0xFF, static_cast<uint8_t>(rng())};
    const testkit::Image src = testkit::random_image(rng, src_size, 0);
    const testkit::Image blank = testkit::random_image(rng, dst_size, 1);
    testkit::Image want = blank;
    for (int y = 0; y < dst_size.height; ++y)
      for (int x = 0; x < dst_size.width; ++x) {
        const bool inside =
            y >= top && y < top + src_size.height && x >= left && x < left + src_size.width;
        // Inside the source rectangle a pixel comes from src, shifted by (left, top); everywhere
        // else it is the four value bytes.
        std::memcpy(want.at(x, y), inside ? src.at(x - left, y - top) : value, 4);
      }
    for (int variant : testkit::runnable_variants()) {
      testkit::Image got = blank;
      // memcpy keeps the value bytes in memory order, the same order the expected pixels are built
      // from.
      uint32_t packed;
      std::memcpy(&packed, value, 4);
      const_border(src.origin(), src.step, src_size, got.origin(), got.step, dst_size, top, left,
                   packed, kBorderKernels[variant]);
      ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed;
    }
  }
}

TEST(BorderCopies, ChecksInOrderAndNothingWrittenOnFailure) {
  uint8_t src[16] = {};
  uint8_t dst[64];
  // The 0x77 fill lets the sweep after the cases show that no failing call wrote to dst.
  std::memset(dst, 0x77, sizeof dst);
  const uint8_t value[4] = {};
  // Each case holds one bad input and the expected status of both functions. The last case has a
  // negative step and an empty source together and expects ippStsStepErr, which pins that steps
  // are checked before sizes.
  struct Case {
    const uint8_t* s;
    int s_step;
    IppiSize s_size;
    uint8_t* d;
    int d_step;
    // The destination must cover the source plus top and left. Width 2 at left 2 needs 4 columns,
    // and height 2 at top 2 needs 4 rows, so 3 fails either way.
    IppiSize d_size;
    int top, left;
    IppStatus replicate, constant;
    const char* what;
  };
  // clang-format off
  const Case cases[] = {
    {nullptr, 8, {2, 2}, dst, 16, {4, 4}, 1, 1, ippStsNullPtrErr, ippStsNullPtrErr, "null source"},
    {src, 8, {2, 2}, nullptr, 16, {4, 4}, 1, 1, ippStsNullPtrErr, ippStsNullPtrErr, "null destination"},
    {src, -8, {2, 2}, dst, 16, {4, 4}, 1, 1, ippStsStepErr, ippStsStepErr, "negative source step"},
    {src, 8, {2, 2}, dst, 0, {4, 4}, 1, 1, ippStsStepErr, ippStsStepErr, "zero destination step"},
    {src, 8, {0, 2}, dst, 16, {4, 4}, 1, 1, ippStsSizeErr, ippStsSizeErr, "empty source"},
    {src, 8, {2, 2}, dst, 16, {3, 4}, 1, 2, ippStsSizeErr, ippStsSizeErr, "destination one short"},
    {src, 8, {2, 2}, dst, 16, {4, 3}, 2, 1, ippStsSizeErr, ippStsSizeErr, "destination one row short"},
    {src, 8, {2, 2}, dst, 16, {4, 4}, -1, 1, ippStsSizeErr, ippStsSizeErr, "negative top"},
    {src, -8, {0, 2}, dst, 16, {4, 4}, 1, 1, ippStsStepErr, ippStsStepErr, "step before size"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Both functions run on every case against the same dst, so a write by either failing call
    // would show in the sweep below.
    EXPECT_EQ(ippiCopyReplicateBorder_8u_C4R(c.s, c.s_step, c.s_size, c.d, c.d_step, c.d_size,
                                             c.top, c.left),
              c.replicate)
        << c.what;
    EXPECT_EQ(ippiCopyConstBorder_8u_C4R(c.s, c.s_step, c.s_size, c.d, c.d_step, c.d_size, c.top,
                                         c.left, value),
              c.constant)
        << c.what;
  }
  // Every byte must still be 0x77 after all eighteen failing calls.
  for (uint8_t b : dst)
    ASSERT_EQ(b, 0x77);
  // The value pointer is checked after the sizes.
  EXPECT_EQ(ippiCopyConstBorder_8u_C4R(src, 8, {2, 2}, dst, 16, {4, 4}, 1, 1, nullptr),
            ippStsNullPtrErr);
  // With the sizes also wrong, ippStsSizeErr comes back rather than the null pointer error: width
  // 2 at left 2 needs 4 columns, and dst has 3.
  EXPECT_EQ(ippiCopyConstBorder_8u_C4R(src, 8, {2, 2}, dst, 16, {3, 4}, 1, 2, nullptr),
            ippStsSizeErr);
  // In place: null, then the destination step (the source step is ignored), then sizes.
  uint8_t image[64] = {};
  // Equal pointers select the in-place form, so source step -1 passes here although out of place
  // it is ippStsStepErr. image + 20 is pixel (1, 1) of a 4x4 image with 16-byte rows, matching top
  // 1 and left 1.
  EXPECT_EQ(ippiCopyReplicateBorder_8u_C4R(image + 20, -1, {2, 2}, image + 20, 16, {4, 4}, 1, 1),
            ippStsNoErr);
  // A zero destination step is still rejected in the in-place form.
  EXPECT_EQ(ippiCopyReplicateBorder_8u_C4R(image + 20, 16, {2, 2}, image + 20, 0, {4, 4}, 1, 1),
            ippStsStepErr);
  // Two source columns at left 2 need 4 destination columns; width 3 gives ippStsSizeErr.
  EXPECT_EQ(ippiCopyReplicateBorder_8u_C4R(image + 20, 16, {2, 2}, image + 20, 16, {3, 4}, 1, 2),
            ippStsSizeErr);
  // Top 0, left 0 and equal sizes: a plain copy.
  const uint8_t four[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t out[16] = {};
  // With no margins the source fills the destination exactly, so out must equal four byte for
  // byte.
  EXPECT_EQ(ippiCopyReplicateBorder_8u_C4R(four, 8, {2, 2}, out, 8, {2, 2}, 0, 0), ippStsNoErr);
  EXPECT_EQ(std::memcmp(out, four, 16), 0);
}

}  // namespace
}  // namespace qor
