#include <random>

#include "primitives/colour/colour.h"
#include "primitives/colour/colour_test_util.h"
#include "primitives/colour/colour_variants.h"

namespace qor {
namespace {

void expect_variants_match(const VariantTable<PixelKernel>& table, const char* name) {
  const testkit::Image cube = test::colour_cube({0, 1, 2, 3, 85, 128, 170, 253, 254, 255});
  const testkit::Image cube_canvas = testkit::filled_image(cube.size(), 0, 4, 0xC3);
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

TEST(RGBToHSV, EveryVariantGivesTheReferenceBytes) {
  expect_variants_match(kRGBToHSVVariants, "RGBToHSV");
}
TEST(HSVToRGB, EveryVariantGivesTheReferenceBytes) {
  expect_variants_match(kHSVToRGBVariants, "HSVToRGB");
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

TEST(RGBToHSV, TellingPixels) {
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
    EXPECT_EQ(primitive(nullptr, 4, out, 4, {0, 0}), ippStsNullPtrErr);
    EXPECT_EQ(primitive(px, 4, nullptr, 4, {1, 1}), ippStsNullPtrErr);
    EXPECT_EQ(primitive(px, 4, out, 4, {-1, 1}), ippStsSizeErr);
    EXPECT_EQ(primitive(px, 4, out, 4, {1, 0}), ippStsSizeErr);
  }
  EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace qor
