/*
 * Checks the BGR-to-HLS and HLS-to-RGB primitives. Every kernel variant must match the reference
 * bytes over a set of channel values. A few pixels have known results, and a round trip shows that
 * the two primitives use opposite channel orders. The argument checks must come in a fixed order
 * and leave the destination untouched when they fail.
 */
#include <random>

#include "primitives/colour/colour.h"
#include "primitives/colour/colour_test_util.h"
#include "primitives/colour/colour_variants.h"

namespace qor {
namespace {

TEST(BGRToHLS, EveryVariantGivesTheReferenceBytes) {
  test::expect_variants_match(&ColourKernels::bgr_to_hls, "BGRToHLS",
                              {0, 1, 2, 60, 127, 128, 129, 200, 254, 255}, 0x3C);
}
TEST(HLSToRGB, EveryVariantGivesTheReferenceBytes) {
  test::expect_variants_match(&ColourKernels::hls_to_rgb, "HLSToRGB",
                              {0, 1, 2, 60, 127, 128, 129, 200, 254, 255}, 0x3C);
}

using test::expect_cases;

TEST(BGRToHLS, TellingPixels) {
  expect_cases(ippiBGRToHLS_8u_AC4R, {
                                         {{0, 0, 255}, {0, 128, 255}},    // red in BGR order
                                         {{255, 0, 0}, {170, 128, 255}},  // blue
                                         {{0, 255, 0}, {85, 128, 255}},   // green
                                         {{90, 90, 90}, {0, 90, 0}},      // grey
                                         {{255, 255, 255}, {0, 255, 0}},
                                         {{0, 0, 0}, {0, 0, 0}},
                                     });
}

TEST(HLSToRGB, TellingPixelsAndTheSwappedRoundTrip) {
  // These cases show that red lands in byte 0 of the result: {0,128,255} gives 255 there, and the
  // lightness-127 case gives {254,0,0}.
  expect_cases(ippiHLSToRGB_8u_AC4R, {
                                         {{0, 128, 255}, {255, 1, 1}},
                                         {{0, 127, 255}, {254, 0, 0}},
                                         {{0, 90, 0}, {90, 90, 90}},
                                         {{170, 128, 255}, {1, 1, 255}},
                                     });
  // BGR in, RGB out: the round trip exchanges bytes 0 and 2.
  const uint8_t red_bgr[4] = {0, 0, 255, 0};
  uint8_t hls[4] = {}, back[4] = {};
  // Red in BGR order, {0,0,255}, becomes {0,128,255}, and HLSToRGB turns that into {255,1,1}, so
  // red comes back in byte 0 rather than byte 2.
  ASSERT_EQ(ippiBGRToHLS_8u_AC4R(red_bgr, 4, hls, 4, {1, 1}), ippStsNoErr);
  ASSERT_EQ(ippiHLSToRGB_8u_AC4R(hls, 4, back, 4, {1, 1}), ippStsNoErr);
  EXPECT_EQ(back[0], 255);
  EXPECT_EQ(back[1], 1);
  EXPECT_EQ(back[2], 1);
}

TEST(HLS, ChecksInOrder) {
  uint8_t px[4] = {}, out[4] = {1, 2, 3, 4};
  // A null source fails as a null pointer even with an empty region, so pointers are checked
  // before size.
  EXPECT_EQ(ippiBGRToHLS_8u_AC4R(nullptr, 0, out, 4, {0, 0}), ippStsNullPtrErr);
  EXPECT_EQ(ippiBGRToHLS_8u_AC4R(px, 4, nullptr, 4, {1, 1}), ippStsNullPtrErr);
  // A zero source step with a zero width reports a size error, so size is checked before step.
  EXPECT_EQ(ippiBGRToHLS_8u_AC4R(px, 0, out, 4, {0, 1}), ippStsSizeErr);
  EXPECT_EQ(ippiBGRToHLS_8u_AC4R(px, 0, out, 4, {1, 1}), ippStsStepErr);
  // A negative destination step is rejected as well.
  EXPECT_EQ(ippiBGRToHLS_8u_AC4R(px, 4, out, -4, {1, 1}), ippStsStepErr);
  EXPECT_EQ(ippiHLSToRGB_8u_AC4R(px, 4, nullptr, 4, {1, 1}), ippStsNullPtrErr);
  EXPECT_EQ(ippiHLSToRGB_8u_AC4R(px, 4, out, 4, {1, 0}), ippStsSizeErr);
  // None of the failing calls wrote to the destination.
  EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace qor
