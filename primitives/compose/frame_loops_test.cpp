/*
 * Checks the frame layer's silhouette and paint row kernels of every runnable level against the
 * ref:: loops. The rows are random, from empty up to 90 pixels wide, and the frame alphas lie both
 * inside and outside 0..255. It then pins the reference rules with hand-worked pixels: the opacity
 * threshold, the truncated product whose low byte is kept, and the rule that leaves a pixel alone
 * under a zero soft byte.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "primitives/compose/compose_variants.h"
#include "tests/testkit/testkit.h"

namespace {

// Buffers are exactly as long as the row, so AddressSanitizer sees an access past it.
TEST(FrameLoops, EveryVariantGivesTheReferenceBytes) {
  // 256, 300, -1, INT_MIN and INT_MAX lie outside 0..255, where the vector paint hands the whole
  // row to the reference loop. The other alphas take the vector path.
  const int32_t alphas[] = {255, 0, 200, 1, 256, 300, -1, INT_MIN, INT_MAX};
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed);
    // Seeds 1 to 40 give every width from 0 (an empty row) to 39; later seeds draw widths from 0
    // to 90.
    const int width = seed <= 40 ? static_cast<int>(seed) - 1 : testkit::uniform(rng, 0, 90);
    std::vector<uint8_t> pixels(4 * width), soft(width), mask(width);
    for (uint8_t& b : pixels)
      b = static_cast<uint8_t>(rng());
    // Alphas around the opacity threshold and soft values with zeros among them.
    for (int x = 0; x < width; ++x) {
      // Alpha is either 0 or a value from 48 to 53, which straddles the rule "above 50 is opaque".
      pixels[4 * x + 3] = static_cast<uint8_t>(testkit::uniform(rng, 48, 53) * (rng() & 1));
      soft[x] = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng());
      // Most mask bytes start at 0, and some are random, to show the silhouette only ever sets 255
      // and leaves the other bytes alone.
      mask[x] = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : 0;
    }
    // The frame alpha cycles through the list by seed.
    const int32_t alpha = alphas[seed % std::size(alphas)];
    const uint32_t colour = static_cast<uint32_t>(rng()) & 0xFFFFFF;

    std::vector<uint8_t> want_mask = mask, want_pixels = pixels;
    qor::ref::silhouette_8u_c4(pixels.data(), want_mask.data(), width);
    qor::ref::paint_8u_c4(soft.data(), want_pixels.data(), width, colour, alpha);
    for (int variant : testkit::runnable_variants()) {
      std::vector<uint8_t> got_mask = mask, got_pixels = pixels;
      const qor::ComposeKernels& kernels = qor::kComposeKernels[variant];
      kernels.silhouette(pixels.data(), got_mask.data(), width);
      kernels.paint(soft.data(), got_pixels.data(), width, colour, alpha);
      ASSERT_EQ(got_mask, want_mask) << "silhouette, variant " << variant << ", width " << width;
      ASSERT_EQ(got_pixels, want_pixels)
          << "paint, variant " << variant << ", width " << width << ", alpha " << alpha;
    }
  }
}

TEST(FrameLoops, ReferenceRules) {
  // The four alphas are 50, 51, 0 and 255. Alpha 50 is not above the threshold, so its mask byte
  // stays 0, and the 7 under alpha 0 is kept.
  const std::vector<uint8_t> pixels = {9, 9, 9, 50, 9, 9, 9, 51, 9, 9, 9, 0, 9, 9, 9, 255};
  std::vector<uint8_t> mask = {0, 0, 7, 0};
  qor::ref::silhouette_8u_c4(pixels.data(), mask.data(), 4);
  EXPECT_EQ(mask, (std::vector<uint8_t>{0, 255, 7, 255}));

  struct Case {
    int32_t alpha;
    uint8_t m;
    uint8_t want_alpha;
  };
  // (alpha x m) / 255 truncated toward zero, its low byte kept.
  const Case cases[] = {{255, 255, 255}, {255, 128, 128}, {200, 1, 0},     {200, 255, 200},
                        {300, 255, 44},  {-1, 255, 255},  {-300, 255, 212}};
  // Worked examples: 300 x 255 / 255 = 300, whose low byte is 44; -1 gives 255; -300 gives -300 +
  // 512 = 212; 200 x 1 / 255 truncates to 0.
  for (const Case& c : cases) {
    std::vector<uint8_t> pixel = {1, 2, 3, 4};
    // The colour's low three bytes go to channels 0 to 2, lowest first, so 0x00302010 writes 0x10,
    // 0x20, 0x30.
    qor::ref::paint_8u_c4(&c.m, pixel.data(), 1, 0x00302010, c.alpha);
    EXPECT_EQ(pixel, (std::vector<uint8_t>{0x10, 0x20, 0x30, c.want_alpha}))
        << c.alpha << " x " << int{c.m};
  }
  std::vector<uint8_t> untouched = {1, 2, 3, 4};
  const uint8_t zero = 0;
  // A zero soft byte leaves the pixel unchanged, even at full alpha.
  qor::ref::paint_8u_c4(&zero, untouched.data(), 1, 0x00302010, 255);
  EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
