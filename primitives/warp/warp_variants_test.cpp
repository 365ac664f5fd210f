// Every runnable variant of the warp, flip and transpose kernels gives the reference's bytes.
#include "primitives/warp/warp_variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/testkit/testkit.h"

namespace qor {
namespace {

double uniform_real(std::mt19937& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// For each seed the generic kernel fills want. Then every runnable variant, starting from the same
// bytes, must reproduce it byte for byte.
TEST(WarpVariants, AffineLinearRowGivesTheReferenceBytes) {
  for (uint32_t seed = 1; seed <= 700; ++seed) {
    std::mt19937 rng(seed);
    // From seed 401 on, small turns and scales along long rows: runs of pixels that read
    // consecutive source pixels of one pair of rows, broken where the pair or the step changes.
    const bool turn = seed > 400;
    const IppiSize size{testkit::uniform(rng, 2, turn ? 90 : 19),
                        testkit::uniform(rng, 2, turn ? 12 : 9)};
    const testkit::Image src = testkit::random_image(rng, size, 0);
    const int count = testkit::uniform(rng, 1, turn ? 90 : 37);
    // Positions from a little outside the image (the guards) through the last sample.
    const double xs = uniform_real(rng, -1.5, size.width),
                 ys = uniform_real(rng, -1.5, size.height);
    const double angle = uniform_real(rng, -0.2, 0.2), scale = uniform_real(rng, 0.9, 1.1);
    // Without turn, the step spans up to width + 1 pixels over the whole row, in either direction.
    // Width 10, count 11 and a draw of 1 give dx = 1, so the row crosses 11 columns and can run
    // past the image.
    const double dx =
        turn ? scale * std::cos(angle) : uniform_real(rng, -1, 1) * (size.width + 1) / count;
    const double dy =
        turn ? scale * std::sin(angle) : uniform_real(rng, -1, 1) * (size.height + 1) / count;
    // The random destination bytes are copied to untouched, so each variant starts from the bytes
    // the reference started from.
    testkit::Image want = testkit::random_image(rng, {count, 1}, 0);
    const testkit::Image untouched = want;
    kWarpKernels[kGeneric].affine_linear(src.origin(), src.step, size, want.origin(), count, xs, ys,
                                         dx, dy);
    for (int variant : testkit::runnable_variants()) {
      testkit::Image got = untouched;
      kWarpKernels[variant].affine_linear(src.origin(), src.step, size, got.origin(), count, xs, ys,
                                          dx, dy);
      ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed;
    }
  }
}

TEST(WarpVariants, PerspectiveLinearRowGivesTheReferenceBytes) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize size{testkit::uniform(rng, 2, 19), testkit::uniform(rng, 2, 9)};
    const testkit::Image src = testkit::random_image(rng, size, 0);
    const int count = testkit::uniform(rng, 1, 37);
    // The numerators are a position times d, so the first pixel's source position nx / d falls in
    // -1 .. size, as in the affine test.
    const double d = uniform_real(rng, 0.5, 2);
    const PerspectiveRow row{uniform_real(rng, -1, size.width) * d,
                             uniform_real(rng, -1, size.height) * d,
                             d,
                             uniform_real(rng, -0.5, 0.5),
                             uniform_real(rng, -0.5, 0.5),
                             uniform_real(rng, -0.02, 0.02)};
    // Inclusive bounds inside the image, with fractional edges, so the variants must agree on
    // which pixels fall just inside or just outside.
    const SourceWindow window{0.5, size.width - 1.5, 0.25, size.height - 1.0};
    const SourceWindow* windows[] = {nullptr, &window};
    for (const SourceWindow* w : windows) {
      // With a window some pixels stay unwritten. Random starting bytes make the comparison check
      // that every variant skips the same ones.
      testkit::Image want = testkit::random_image(rng, {count, 1}, 0);
      const testkit::Image untouched = want;
      kWarpKernels[kGeneric].perspective_linear(src.origin(), src.step, size, want.origin(), count,
                                                row, w);
      for (int variant : testkit::runnable_variants()) {
        testkit::Image got = untouched;
        kWarpKernels[variant].perspective_linear(src.origin(), src.step, size, got.origin(), count,
                                                 row, w);
        ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed;
      }
    }
  }
}

TEST(WarpVariants, FlipAndTransposeGiveTheReferenceBytes) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const int width = testkit::uniform(rng, 1, 41);
    const testkit::Image src = testkit::random_image(rng, {width, 1}, 0);
    testkit::Image want = testkit::random_image(rng, {width, 1}, 0);
    testkit::Image want_in_place = src;
    // The out-of-place and in-place reversals of the reference must agree, so want serves as the
    // expected result for both below.
    kWarpKernels[kGeneric].flip_row(src.origin(), want.origin(), width);
    kWarpKernels[kGeneric].flip_row_in_place(want_in_place.origin(), width);
    ASSERT_EQ(want.bytes, want_in_place.bytes);

    // A square source region read by columns, forwards (270) and backwards (90).
    // Up to 70 a side: several 32 x 16 tiles and their ragged edges.
    const int most = seed % 10 == 0 ? 70 : 19;
    const IppiSize region{testkit::uniform(rng, 1, most), testkit::uniform(rng, 1, most)};
    // A square whose side is the larger of width and height keeps every read inside it for either
    // turn.
    const int side = std::max(region.width, region.height);
    const testkit::Image square = testkit::random_image(rng, {side, side}, 0);
    const bool backwards = seed % 2 == 0;
    // Destination (i, j) reads first + i * src_dx + j * src_dy. Backwards starts at the top-right
    // pixel: column i takes source row i read right to left, so dst (2, 3) takes square (side - 4,
    // 2). Forwards starts at the bottom-left: dst (i, j) takes square (j, side - 1 - i).
    const uint8_t* first = backwards ? square.at(side - 1, 0) : square.at(0, side - 1);
    const std::ptrdiff_t src_dx = backwards ? square.step : -square.step;
    const std::ptrdiff_t src_dy = backwards ? -4 : 4;
    // A region-sized canvas, copied so every variant writes its turn into the same starting bytes.
    testkit::Image want_turn = testkit::random_image(rng, region, 0);
    const testkit::Image canvas = want_turn;
    kWarpKernels[kGeneric].transpose(first, src_dx, src_dy, want_turn.origin(), want_turn.step,
                                     region);

    for (int variant : testkit::runnable_variants()) {
      // Random bytes, so a variant that skips a pixel fails the comparison.
      testkit::Image got = testkit::random_image(rng, {width, 1}, 0);
      kWarpKernels[variant].flip_row(src.origin(), got.origin(), width);
      ASSERT_EQ(got.bytes, want.bytes) << "flip, variant " << variant << ", seed " << seed;
      testkit::Image in_place = src;
      kWarpKernels[variant].flip_row_in_place(in_place.origin(), width);
      ASSERT_EQ(in_place.bytes, want.bytes) << "in place, variant " << variant << ", seed " << seed;
      testkit::Image turned = canvas;
      kWarpKernels[variant].transpose(first, src_dx, src_dy, turned.origin(), turned.step, region);
      ASSERT_EQ(turned.bytes, want_turn.bytes)
          << "transpose, variant " << variant << ", seed " << seed;
    }
  }
}

}  // namespace
}  // namespace qor
