/*
 * Checks that every runnable variant of the three bitmap row kernels writes the same bytes as the
 * ref:: loops, and pins the reference rules with hand-worked rows. Per seed, the randomised test
 * draws a row, a mask and a triple source, runs the ref:: kernels on copies for the expected
 * bytes, then runs each variant on fresh copies of the same input and compares whole buffers.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "primitives/bitmap/bitmap_variants.h"
#include "tests/testkit/testkit.h"

namespace {

std::vector<uint8_t> random_bytes(std::mt19937& rng, std::size_t n) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes)
    b = static_cast<uint8_t>(rng() & (rng() & 1 ? 0xFF : 0x03));
  return bytes;
}

// Buffers are exactly as long as the row, so AddressSanitizer sees a read past it.
TEST(PixelLoops, EveryVariantGivesTheReferenceBytes) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    // Seeds 1 to 41 give widths 0 to 40 in turn, so every short width, including an empty row, is
    // tried. Later seeds draw the width with testkit::uniform between 0 and 100.
    const int width = seed <= 41 ? static_cast<int>(seed) - 1 : testkit::uniform(rng, 0, 100);
    const uint8_t alpha = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> row = random_bytes(rng, 4 * width);
    const std::vector<uint8_t> mask = random_bytes(rng, 4 * width);
    const std::vector<uint8_t> triples = random_bytes(rng, 3 * width);

    std::vector<uint8_t> want_alpha = row, want_black = row, want_bgra = row;
    qor::ref::set_alpha_8u_c4(want_alpha.data(), width, alpha);
    qor::ref::black_on_transparent_8u_c4(want_black.data(), mask.data(), width);
    qor::ref::bgr_to_bgra_8u(triples.data(), want_bgra.data(), width);
    // Each variant starts from its own copy of row, so one kernel's writes never feed the next.
    for (int variant : testkit::runnable_variants()) {
      std::vector<uint8_t> got_alpha = row, got_black = row, got_bgra = row;
      const qor::BitmapKernels& kernels = qor::kBitmapKernels[variant];
      kernels.set_alpha(got_alpha.data(), width, alpha);
      kernels.black_on_transparent(got_black.data(), mask.data(), width);
      kernels.bgr_to_bgra(triples.data(), got_bgra.data(), width);
      ASSERT_EQ(got_alpha, want_alpha) << "set alpha, variant " << variant << ", width " << width;
      ASSERT_EQ(got_black, want_black) << "black, variant " << variant << ", width " << width;
      ASSERT_EQ(got_bgra, want_bgra) << "bgr, variant " << variant << ", width " << width;
    }
  }
}

TEST(PixelLoops, ReferenceRules) {
  std::vector<uint8_t> row = {1, 2, 3, 4, 5, 6, 7, 8};
  // Width 2: bytes 3 and 7 become 0x99, and the other six keep their values.
  qor::ref::set_alpha_8u_c4(row.data(), 2, 0x99);
  EXPECT_EQ(row, (std::vector<uint8_t>{1, 2, 3, 0x99, 5, 6, 7, 0x99}));

  std::vector<uint8_t> dst = {1, 2, 3, 4, 5, 6, 7, 8};
  // Mask pixel 0 has alpha 0, so dst pixel 0 becomes 0, 0, 0, 255. Mask pixel 1 has alpha 1, so
  // dst pixel 1 keeps 5, 6, 7, 8 although its other mask bytes are 0.
  const std::vector<uint8_t> mask = {255, 255, 255, 0, 0, 0, 0, 1};
  qor::ref::black_on_transparent_8u_c4(dst.data(), mask.data(), 2);
  EXPECT_EQ(dst, (std::vector<uint8_t>{0, 0, 0, 255, 5, 6, 7, 8}));

  const std::vector<uint8_t> triples = {1, 2, 3, 4, 5, 6};
  std::vector<uint8_t> quads(8);
  qor::ref::bgr_to_bgra_8u(triples.data(), quads.data(), 2);
  EXPECT_EQ(quads, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

}  // namespace
