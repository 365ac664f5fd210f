#include <random>

#include "primitives/colour/colour.h"
#include "primitives/colour/colour_test_util.h"
#include "primitives/colour/colour_variants.h"

namespace qor {
namespace {

// Every (byte 0, byte 1) pair against a spread of byte 2 values, then random regions of awkward
// sizes; the destination's byte 3 must survive.
void expect_variants_match(const VariantTable<PixelKernel>& table, const char* name) {
  const testkit::Image cube = test::colour_cube({0, 1, 2, 60, 127, 128, 129, 200, 254, 255});
  const testkit::Image cube_canvas = testkit::filled_image(cube.size(), 0, 4, 0x3C);
  testkit::Image cube_want = cube_canvas;
  table[kGeneric](cube.origin(), cube.step, cube_want.origin(), cube_want.step, cube.size());
  for (int variant : test::distinct_variants(table)) {
    testkit::Image got = cube_canvas;
    table[variant](cube.origin(), cube.step, got.origin(), got.step, cube.size());
    ASSERT_TRUE(testkit::same_region(got.origin(), got.step, cube_want.origin(), cube_want.step,
                                     cube.size(), 4))
        << name << " variant " << variant << " on the colour cube";
  }
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize roi{seed <= 40 ? static_cast<int>(seed) : testkit::uniform(rng, 1, 70),
                       testkit::uniform(rng, 1, 4)};
    const testkit::Image src = testkit::random_image(rng, roi, 0, 4);
    const testkit::Image canvas = testkit::random_image(rng, roi, 1, 4);
    testkit::Image want = canvas;
    table[kGeneric](src.origin(), src.step, want.origin(), want.step, roi);
    for (int variant : test::distinct_variants(table)) {
      testkit::Image got = canvas;
      table[variant](src.origin(), src.step, got.origin(), got.step, roi);
      ASSERT_EQ(got.bytes, want.bytes) << name << " variant " << variant << ", seed " << seed;
    }
  }
}

TEST(BGRToHLS, EveryVariantGivesTheReferenceBytes) {
  expect_variants_match(kBGRToHLSVariants, "BGRToHLS");
}
TEST(HLSToRGB, EveryVariantGivesTheReferenceBytes) {
  expect_variants_match(kHLSToRGBVariants, "HLSToRGB");
}

struct PixelCase {
  uint8_t in[3];
  uint8_t out[3];
};

void expect_cases(IppStatus (*primitive)(const uint8_t*, int, uint8_t*, int, IppiSize),
                  std::initializer_list<PixelCase> cases) {
  for (const PixelCase& c : cases) {
    const uint8_t src[4] = {c.in[0], c.in[1], c.in[2], 0x11};
    uint8_t dst[4] = {0, 0, 0, 0x99};
    ASSERT_EQ(primitive(src, 4, dst, 4, {1, 1}), ippStsNoErr);
    EXPECT_EQ((std::vector<int>{dst[0], dst[1], dst[2], dst[3]}),
              (std::vector<int>{c.out[0], c.out[1], c.out[2], 0x99}))
        << "input " << int{c.in[0]} << "," << int{c.in[1]} << "," << int{c.in[2]};
  }
}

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
  expect_cases(ippiHLSToRGB_8u_AC4R, {
                                         {{0, 128, 255}, {255, 1, 1}},
                                         {{0, 127, 255}, {254, 0, 0}},
                                         {{0, 90, 0}, {90, 90, 90}},
                                         {{170, 128, 255}, {1, 1, 255}},
                                     });
  // BGR in, RGB out: the round trip exchanges bytes 0 and 2.
  const uint8_t red_bgr[4] = {0, 0, 255, 0};
  uint8_t hls[4] = {}, back[4] = {};
  ASSERT_EQ(ippiBGRToHLS_8u_AC4R(red_bgr, 4, hls, 4, {1, 1}), ippStsNoErr);
  ASSERT_EQ(ippiHLSToRGB_8u_AC4R(hls, 4, back, 4, {1, 1}), ippStsNoErr);
  EXPECT_EQ(back[0], 255);
  EXPECT_EQ(back[1], 1);
  EXPECT_EQ(back[2], 1);
}

TEST(HLS, ChecksInOrder) {
  uint8_t px[4] = {}, out[4] = {1, 2, 3, 4};
  EXPECT_EQ(ippiBGRToHLS_8u_AC4R(nullptr, 0, out, 4, {0, 0}), ippStsNullPtrErr);
  EXPECT_EQ(ippiBGRToHLS_8u_AC4R(px, 4, nullptr, 4, {1, 1}), ippStsNullPtrErr);
  EXPECT_EQ(ippiBGRToHLS_8u_AC4R(px, 0, out, 4, {0, 1}), ippStsSizeErr);
  EXPECT_EQ(ippiBGRToHLS_8u_AC4R(px, 0, out, 4, {1, 1}), ippStsStepErr);
  EXPECT_EQ(ippiBGRToHLS_8u_AC4R(px, 4, out, -4, {1, 1}), ippStsStepErr);
  EXPECT_EQ(ippiHLSToRGB_8u_AC4R(px, 4, nullptr, 4, {1, 1}), ippStsNullPtrErr);
  EXPECT_EQ(ippiHLSToRGB_8u_AC4R(px, 4, out, 4, {1, 0}), ippStsSizeErr);
  EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace qor
