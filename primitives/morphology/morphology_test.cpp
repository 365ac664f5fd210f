/*
 * Tests the four-channel 3 x 3 dilation and erosion and the two-stage opening, closing and
 * gradient. Every dispatch level is checked byte for byte against the generic level, and the
 * in-place runs are checked against it too. Hand-built images confirm the expected shapes. Other
 * tests pin the order in which arguments are rejected. StateOwner ties each state's init to its
 * free, and the local definition of IppiMorphAdvState lets tests read and copy the state's data.
 */
#include "primitives/morphology/morphology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "primitives/morphology/morphology_variants.h"
#include "tests/testkit/testkit.h"

// Gives the declared handle a body here, so the tests can reach owner.state->data.
struct IppiMorphAdvState {
  qor::MorphAdvStateData data;
};

namespace qor {
namespace {

using testkit::Image;

// Pointers to the five MorphKernels members, so one loop can pick the same row kernel out of every
// level's table.
Rows3Kernel* MorphKernels::*const kRows[] = {&MorphKernels::dilate_c4, &MorphKernels::erode_c4,
                                             &MorphKernels::dilate_ac4, &MorphKernels::erode_ac4,
                                             &MorphKernels::gradient_c4};

// Random regions 1 to 40 pixels wide and 1 to 6 rows high. The destination starts as random bytes,
// so every byte a variant writes or leaves alone must match the generic level.
TEST(Morph3x3, EveryVariantGivesTheReferenceBytesInAndOutOfPlace) {
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize roi{testkit::uniform(rng, 1, 40), testkit::uniform(rng, 1, 6)};
    // The 1 matches the one pixel the 3 x 3 source needs around the region.
    const Image src = testkit::random_image(rng, roi, 1);
    const Image canvas = testkit::random_image(rng, roi, 0);
    for (const auto row : kRows) {
      Image want = canvas;
      ASSERT_EQ(run_rows3(kMorphKernels[kGeneric].*row, src.origin(), src.step, want.origin(),
                          want.step, roi),
                ippStsNoErr);
      for (int variant : testkit::runnable_variants()) {
        Image got = canvas;
        run_rows3(kMorphKernels[variant].*row, src.origin(), src.step, got.origin(), got.step, roi);
        ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed;
      }
      // Only the C4 dilate and erode have in-place entry points, so only they get an in-place run.
      if (row == &MorphKernels::dilate_c4 || row == &MorphKernels::erode_c4) {
        Image in_place = src;
        run_rows3(family_kernels(kMorphKernels).*row, in_place.origin(), in_place.step,
                  in_place.origin(), in_place.step, roi);
        // Only the region is compared, because the margin of the in-place image still holds source
        // bytes that the reference canvas lacks.
        ASSERT_TRUE(testkit::same_region(in_place.origin(), in_place.step, want.origin(), want.step,
                                         roi, 4))
            << "in place, seed " << seed;
      }
    }
  }
}

TEST(Morph3x3, DotGrowsAndVanishesAlphaKept) {
  const IppiSize roi{5, 5};
  Image src = testkit::filled_image(roi, 1, 4, 0);
  // A single 255 pixel at the centre of a zero image: dilation must give a 3 x 3 block at x and y
  // 1..3, and erosion must remove it.
  std::fill(src.at(2, 2), src.at(2, 2) + 4, 255);
  struct Case {
    IppStatus (*fn)(const uint8_t*, int, uint8_t*, int, IppiSize);
    bool grows;
    bool keeps_alpha;
  };
  const Case cases[] = {{ippiDilate3x3_8u_C4R, true, false},
                        {ippiErode3x3_8u_C4R, false, false},
                        {ippiDilate3x3_8u_AC4R, true, true},
                        {ippiErode3x3_8u_AC4R, false, true}};
  for (const Case& c : cases) {
    // 0x77 marks bytes that were never written, which is how the AC4 forms are shown to leave
    // alpha alone.
    Image dst = testkit::filled_image(roi, 0, 4, 0x77);
    ASSERT_EQ(c.fn(src.origin(), src.step, dst.origin(), dst.step, roi), ippStsNoErr);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        const bool inside = c.grows && std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
        for (int ch = 0; ch < 4; ++ch) {
          const uint8_t want = ch == 3 && c.keeps_alpha ? 0x77 : inside ? 255 : 0;
          EXPECT_EQ(dst.at(x, y)[ch], want) << x << "," << y << " channel " << ch;
        }
      }
  }
  Image image = src;
  ASSERT_EQ(ippiDilate3x3_8u_C4IR(image.origin(), image.step, roi), ippStsNoErr);
  EXPECT_EQ(image.at(1, 1)[0], 255);
  // (0,0) has (1,1) as a neighbour, so it stays 0 only if the in-place pass reads (1,1) before
  // (1,1) is set to 255.
  EXPECT_EQ(image.at(0, 0)[0], 0);
}

TEST(Morph3x3, ChecksInOrder) {
  std::vector<uint8_t> buffer(256);
  uint8_t* p = buffer.data() + 64;
  uint8_t* q = buffer.data() + 128;
  // Null is reported ahead of the zero step and empty size on the same call.
  EXPECT_EQ(ippiDilate3x3_8u_C4R(nullptr, 0, q, 0, {0, 0}), ippStsNullPtrErr);
  EXPECT_EQ(ippiErode3x3_8u_C4R(p, 0, q, 16, {0, 0}), ippStsStepErr);
  // Width 0 fails on size before any stride is judged.
  EXPECT_EQ(ippiErode3x3_8u_AC4R(p, 24, q, 16, {0, 1}), ippStsSizeErr);
  // Source step 15 is one byte below 2 x 4 + 8 = 16.
  EXPECT_EQ(ippiDilate3x3_8u_AC4R(p, 4 * 2 + 7, q, 16, {2, 1}), ippStsStrideErr);
  EXPECT_EQ(ippiDilate3x3_8u_C4R(p, 4 * 2 + 8, q, 7, {2, 1}), ippStsStrideErr);
  EXPECT_EQ(ippiDilate3x3_8u_C4IR(p, 4 * 2 + 7, {2, 1}), ippStsStrideErr);
  EXPECT_EQ(ippiDilate3x3_8u_C4IR(nullptr, 16, {2, 1}), ippStsNullPtrErr);
  // None of the rejected calls may have written to the buffer.
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));
}

// ---- Two-stage operations ----

struct StateOwner {
  // The state is made for a one-row region, since only the width limits later calls; the default
  // is the full 3 x 3 element anchored at its centre.
  explicit StateOwner(int width, IppiSize mask_size = {3, 3}, IppiPoint anchor = {1, 1},
                      std::vector<uint8_t> mask = std::vector<uint8_t>(9, 1)) {
    EXPECT_EQ(ippiMorphAdvInit_8u_C4R(&state, {width, 1}, mask.data(), mask_size, anchor),
              ippStsNoErr);
  }
  // Freeing a null state only returns ippStsNullPtrErr, so a failed init still unwinds.
  ~StateOwner() { ippiMorphAdvFree(state); }
  IppiMorphAdvState* state = nullptr;
};

TEST(MorphAdv, StreamingPathEqualsDirectPathInEveryVariant) {
  for (uint32_t seed = 1; seed <= 80; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize roi{testkit::uniform(rng, 1, 40), testkit::uniform(rng, 1, 6)};
    const Image src = testkit::random_image(rng, roi, 2);
    const Image canvas = testkit::random_image(rng, roi, 0);
    StateOwner owner(roi.width);
    // An all-ones 3 x 3 mask with a centred anchor must select the streaming path.
    ASSERT_TRUE(owner.state->data.full3x3);
    MorphAdvStateData direct = owner.state->data;
    // The copy shares the owner's buffers and only clears the flag, forcing the direct path to act
    // as the reference.
    direct.full3x3 = false;
    for (MorphOp op : {MorphOp::kOpen, MorphOp::kClose, MorphOp::kGradient})
      for (int border : {1, 6}) {
        Image want = canvas;
        ASSERT_EQ(morph_adv(op, src.origin(), src.step, want.origin(), want.step, roi, border,
                            direct, kMorphKernels[kGeneric]),
                  ippStsNoErr);
        for (int variant : testkit::runnable_variants()) {
          Image got = canvas;
          morph_adv(op, src.origin(), src.step, got.origin(), got.step, roi, border,
                    owner.state->data, kMorphKernels[variant]);
          ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed << ", op "
                                           << static_cast<int>(op) << ", border " << border;
        }
        Image in_place = src;
        morph_adv(op, in_place.origin(), in_place.step, in_place.origin(), in_place.step, roi,
                  border, owner.state->data, family_kernels(kMorphKernels));
        ASSERT_TRUE(testkit::same_region(in_place.origin(), in_place.step, want.origin(), want.step,
                                         roi, 4))
            << "in place, seed " << seed;
      }
  }
}

TEST(MorphAdv, TellingCases) {
  const IppiSize roi{5, 4};
  StateOwner owner(roi.width);
  // Gradient of a constant image is 0 in every channel, alpha included.
  Image flat = testkit::filled_image(roi, 0, 4, 200);
  Image out = testkit::filled_image(roi, 0, 4, 9);
  // On a constant image, dilation and erosion both give 200, so the difference is 0 in all four
  // channels.
  ASSERT_EQ(ippiMorphGradientBorder_8u_C4R(flat.origin(), flat.step, out.origin(), out.step, roi, 1,
                                           owner.state),
            ippStsNoErr);
  EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.end(), [](uint8_t b) { return b == 0; }));
  // Opening removes a lone bright dot; closing fills a lone dark one; border 1 needs no margin.
  Image dot = testkit::filled_image(roi, 0, 4, 0);
  std::fill(dot.at(2, 1), dot.at(2, 1) + 4, 255);
  ASSERT_EQ(ippiMorphOpenBorder_8u_C4R(dot.origin(), dot.step, out.origin(), out.step, roi, 1,
                                       owner.state),
            ippStsNoErr);
  // Erosion removes the lone 255 pixel, so the following dilation has nothing to grow.
  EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.end(), [](uint8_t b) { return b == 0; }));
  Image hole = testkit::filled_image(roi, 0, 4, 255);
  std::fill(hole.at(0, 0), hole.at(0, 0) + 4, 0);
  // 0x31 has low four bits 1, so the upper bits do not change the border type.
  ASSERT_EQ(ippiMorphCloseBorder_8u_C4R(hole.origin(), hole.step, out.origin(), out.step, roi, 0x31,
                                        owner.state),
            ippStsNoErr);
  // Dilation fills the dark corner from its 255 neighbours, and erosion of an all-255 image keeps
  // 255.
  EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.end(), [](uint8_t b) { return b == 255; }));
}

TEST(MorphAdv, ChecksInOrder) {
  StateOwner owner(4);
  uint8_t buffer[64] = {};
  uint8_t* p = buffer;
  const auto open = [&](const uint8_t* src, uint8_t* dst, IppiSize roi, int step, int border,
                        IppiMorphAdvState* state) {
    return ippiMorphOpenBorder_8u_C4R(src, step, dst, step, roi, border, state);
  };
  // A null state is reported even before the empty size.
  EXPECT_EQ(open(p, p, {0, 0}, 0, 0, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(open(nullptr, p, {0, 0}, 0, 0, owner.state), ippStsNullPtrErr);
  EXPECT_EQ(open(p, p, {0, 1}, 0, 0, owner.state), ippStsSizeErr);
  EXPECT_EQ(open(p, p, {2, 1}, 1, 0, owner.state), ippStsStepErr);
  EXPECT_EQ(open(p, p, {2, 1}, 16, 2, owner.state), ippStsBorderErr);
  // Width 5 exceeds the 4 the state was made for; this is checked only after the border type.
  EXPECT_EQ(open(p, p, {5, 1}, 16, 1, owner.state), ippStsSizeErr);
  EXPECT_EQ(ippiMorphAdvFree(nullptr), ippStsNullPtrErr);
  const uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(ippiMorphAdvInit_8u_C4R(nullptr, {4, 4}, mask, {3, 3}, {1, 1}), ippStsNullPtrErr);
  IppiMorphAdvState* state = nullptr;
  EXPECT_EQ(ippiMorphAdvInit_8u_C4R(&state, {4, 4}, mask, {3, 3}, {3, 1}), ippStsAnchorErr);
  // A failed init leaves the caller's pointer null.
  EXPECT_EQ(state, nullptr);
}

TEST(MorphAdv, OtherElementsUseTheirMembers) {
  // A horizontal 3 x 1 element: opening keeps horizontal runs of three and removes a vertical
  // line; its reflection anchors the second stage.
  StateOwner owner(6, {3, 1}, {0, 0}, {1, 1, 1});
  // An element that is not a centred 3 x 3 must take the general path.
  ASSERT_FALSE(owner.state->data.full3x3);
  const IppiSize roi{6, 3};
  Image src = testkit::filled_image(roi, 0, 4, 0);
  for (int x = 1; x <= 3; ++x)
    src.at(x, 0)[0] = 200;  // run of three
  for (int y = 0; y < 3; ++y)
    src.at(5, y)[1] = 100;  // vertical line
  Image out = testkit::filled_image(roi, 0, 4, 9);
  ASSERT_EQ(ippiMorphOpenBorder_8u_C4R(src.origin(), src.step, out.origin(), out.step, roi, 1,
                                       owner.state),
            ippStsNoErr);
  for (int x = 0; x < 6; ++x) {
    // Erosion covers x..x+2, so only x = 1 keeps 200; dilation then covers x-2..x, with x = -1
    // replicated from x = 0, which restores 200 at x = 1..3.
    EXPECT_EQ(out.at(x, 0)[0], x >= 1 && x <= 3 ? 200 : 0) << x;
    // At x = 5, both neighbours to the right are replicated copies of the line, so erosion keeps
    // 100, and dilation over x = 3..5 carries it back.
    EXPECT_EQ(out.at(x, 1)[1], x == 5 ? 100 : 0) << x;  // replicated edge keeps the line
  }
}

}  // namespace
}  // namespace qor
