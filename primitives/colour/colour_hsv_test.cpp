/*
 * Checks the RGB-to-HSV and HSV-to-RGB primitives. Every kernel variant must match the reference
 * over a set of channel values. Pixels with known results cover the hue wrap at a full turn, a tie
 * between channels and greys. Argument failures must come in order and leave the destination
 * alone.
 */
#include <random>

#include "primitives/colour/colour.h"
#include "primitives/colour/colour_test_util.h"
#include "primitives/colour/colour_variants.h"

namespace qor {
namespace {

TEST(RGBToHSV, EveryVariantGivesTheReferenceBytes) {
  test::expect_variants_match(&ColourKernels::rgb_to_hsv, "RGBToHSV",
                              {0, 1, 2, 3, 85, 128, 170, 253, 254, 255}, 0xC3);
}
TEST(HSVToRGB, EveryVariantGivesTheReferenceBytes) {
  test::expect_variants_match(&ColourKernels::hsv_to_rgb, "HSVToRGB",
                              {0, 1, 2, 3, 85, 128, 170, 253, 254, 255}, 0xC3);
}

using test::expect_cases;

TEST(RGBToHSV, TellingPixels) {
  // For {200,200,100}, value 200 and delta 100 make both the c0 and c1 rules give 1 sixth. That
  // scales to 42.5 and rounds to 43, and saturation 100/200 × 255 + 0.5 gives 128.
  expect_cases(ippiRGBToHSV_8u_AC4R, {
                                         {{255, 0, 0}, {0, 255, 255}},  // red in RGB order
                                         {{0, 0, 255}, {170, 255, 255}},
                                         {{0, 255, 0}, {85, 255, 255}},
                                         {{0, 0, 0}, {0, 0, 0}},
                                         {{77, 77, 77}, {0, 0, 77}},
                                         {{255, 0, 1}, {255, 255, 255}},     // just below a turn
                                         {{200, 200, 100}, {43, 128, 200}},  // c1 wins the tie
                                     });
}

TEST(HSVToRGB, TellingPixels) {
  // For {0,200,100}, sector 0 makes t and p both (1 - 200/255) × 100 ≈ 21.6, which rounds to 22.
  // Hue 255 lands in the same sector, and saturation 0 yields grey 77 despite hue 9.
  expect_cases(ippiHSVToRGB_8u_AC4R, {
                                         {{0, 200, 100}, {100, 22, 22}},
                                         {{255, 200, 100}, {100, 22, 22}},  // 255 is a full turn
                                         {{0, 255, 255}, {255, 0, 0}},
                                         {{170, 255, 255}, {0, 0, 255}},
                                         {{9, 0, 77}, {77, 77, 77}},
                                     });
}

TEST(HSV, ChecksInOrder) {
  uint8_t px[4] = {}, out[4] = {1, 2, 3, 4};
  for (auto* primitive : {ippiRGBToHSV_8u_AC4R, ippiHSVToRGB_8u_AC4R}) {
    // A null source with an empty region still reports a null pointer, so pointers are checked
    // before size, and both primitives follow the same order.
    EXPECT_EQ(primitive(nullptr, 4, out, 4, {0, 0}), ippStsNullPtrErr);
    EXPECT_EQ(primitive(px, 4, nullptr, 4, {1, 1}), ippStsNullPtrErr);
    EXPECT_EQ(primitive(px, 4, out, 4, {-1, 1}), ippStsSizeErr);
    EXPECT_EQ(primitive(px, 4, out, 4, {1, 0}), ippStsSizeErr);
  }
  // The failing calls left the destination as it was.
  EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace qor
