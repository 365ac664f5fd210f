// The warp primitives: checks in order, the identity, rasterisation with boundary pixels, the
// edge pass, the vertex-3 warning, the clipping path and the perspective window.
#include "primitives/warp/warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/testkit/testkit.h"

namespace {

// Mode code 2 with the top bit set. The edge-pass test shows what the bit does: with it, pixels
// just outside a slanted edge are blended; with kLinear alone, only covered pixels are written.
constexpr unsigned kLinearSmooth = 0x80000002u;
constexpr unsigned kLinear = 2;

// A one-channel-valued picture: every byte of pixel (x, y) is value(x, y).
template <typename F>
testkit::Image picture(IppiSize size, F value) {
  testkit::Image image = testkit::filled_image(size, 0, 4, 0);
  // Every channel gets the same value, so grid can read channel 0 alone. The value is cast to
  // uint8_t, so callers keep it in 0 .. 255; for example, 10 * x + y on a 4 x 4 picture reaches
  // only 33.
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      for (int c = 0; c < 4; ++c)
        image.at(x, y)[c] = static_cast<uint8_t>(value(x, y));
  return image;
}

// Flattens channel 0 row by row, so pixel (x, y) of a w-wide image sits at index y * w + x. The
// expected vectors below are laid out that way.
std::vector<int> grid(const testkit::Image& image) {
  std::vector<int> out;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      out.push_back(image.at(x, y)[0]);
  return out;
}

TEST(WarpAffineMatrix, ChecksInOrderAndWriteNothing) {
  const testkit::Image src = picture({4, 4}, [](int x, int y) { return 10 * x + y; });
  const testkit::Image canvas = testkit::filled_image({4, 4}, 0, 4, 7);
  const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
  // Determinant 1 * 4 - 2 * 2 = 0, so the matrix has no inverse.
  const double singular[2][3] = {{1, 2, 0}, {2, 4, 0}};
  const double not_finite[2][3] = {{1, 0, NAN}, {0, 1, 0}};
  // Moves the source outline 100 pixels right, far past the 4-wide destination.
  const double far_away[2][3] = {{1, 0, 100}, {0, 1, 0}};
  struct Case {
    const char* what;
    bool null_src;
    IppiSize size;
    IppiRect src_roi, dst_roi;
    const double (*matrix)[3];
    // Mode code. 99 and 3 are rejected as modes, and so is 2 with bit 29 set.
    unsigned code;
    IppStatus want;
  };
  // Each case carries several faults, so only the first check reached can report. A null source
  // beats width 0, width 0 and the empty destination beat mode 99, the mode beats the singular
  // matrix, and the singular matrix beats the source origin at x = 4. So the order is null
  // pointers, sizes, mode, coefficients, source rectangle, then the quadrangle against the
  // destination. "clipped to 1" starts at x = 3 on a 4-wide image, so clipping leaves width 4 - 3
  // = 1.
  const Case cases[] = {
      {"null source and bad size",
       true,
       {0, 4},
       {0, 0, 4, 4},
       {0, 0, 4, 4},
       identity,
       2,
       ippStsNullPtrErr},
      {"source width 0", false, {0, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}, identity, 99, ippStsSizeErr},
      {"negative rect", false, {4, 4}, {-1, 0, 4, 4}, {0, 0, 4, 4}, identity, 99, ippStsSizeErr},
      {"empty dst rect", false, {4, 4}, {0, 0, 4, 4}, {0, 0, 4, 0}, singular, 99, ippStsSizeErr},
      {"antialias flag",
       false,
       {4, 4},
       {0, 0, 4, 4},
       {0, 0, 4, 4},
       singular,
       0x20000002u,
       ippStsInterpolationErr},
      {"mode 3", false, {4, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}, singular, 3, ippStsInterpolationErr},
      {"singular", false, {4, 4}, {4, 0, 4, 4}, {0, 0, 4, 4}, singular, 2, ippStsCoeffErr},
      {"not finite", false, {4, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}, not_finite, 2, ippStsCoeffErr},
      {"origin outside",
       false,
       {4, 4},
       {4, 0, 1, 4},
       {0, 0, 4, 4},
       identity,
       2,
       ippStsWrongIntersectROI},
      {"rect width 1", false, {4, 4}, {0, 0, 1, 4}, {0, 0, 4, 4}, identity, 2, ippStsRectErr},
      {"clipped to 1", false, {4, 4}, {3, 0, 5, 4}, {0, 0, 4, 4}, identity, 2, ippStsRectErr},
      {"misses dst",
       false,
       {4, 4},
       {0, 0, 4, 4},
       {0, 0, 4, 4},
       far_away,
       kLinearSmooth,
       ippStsWrongIntersectQuad},
  };
  // Each case writes into its own copy of canvas, so a write by one case cannot hide a write by
  // another.
  for (const Case& c : cases) {
    testkit::Image dst = canvas;
    EXPECT_EQ(
        ippiWarpAffineMatrix_8u_C4R(c.null_src ? nullptr : src.origin(), c.size, src.step,
                                    c.src_roi, dst.origin(), dst.step, c.dst_roi, c.matrix, c.code),
        c.want)
        << c.what;
    // A failing status must leave every destination byte as it was, not only the bytes inside the
    // rectangle.
    EXPECT_EQ(dst.bytes, canvas.bytes) << c.what;
  }
  // A one-pixel-wide image with a wider rectangle is clipped first and fails the same way.
  const testkit::Image column = picture({1, 4}, [](int, int y) { return y; });
  testkit::Image dst = canvas;
  // The rectangle passed is valid for a 4 x 4 image; only the width-1 source makes the call fail.
  EXPECT_EQ(ippiWarpAffineMatrix_8u_C4R(column.origin(), {1, 4}, column.step, {0, 0, 4, 4},
                                        dst.origin(), dst.step, {0, 0, 4, 4}, identity, 2),
            ippStsRectErr);
}

// The source rectangle {1, 1, 6, 4} spans samples 1 .. 6 by 1 .. 4, and under the identity they
// land on the same destination pixels. Every other destination pixel must keep its random bytes
// even though the top bit is set: nothing is blended beside these axis-aligned edges.
TEST(WarpAffineMatrix, IdentityCopiesTheCoveredPixelsExactly) {
  std::mt19937 rng(5);
  const testkit::Image src = testkit::random_image(rng, {7, 5}, 0);
  testkit::Image dst = testkit::random_image(rng, {9, 6}, 0);
  testkit::Image want = dst;
  const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
  ASSERT_EQ(ippiWarpAffineMatrix_8u_C4R(src.origin(), {7, 5}, src.step, {1, 1, 6, 4}, dst.origin(),
                                        dst.step, {0, 0, 9, 6}, identity, kLinearSmooth),
            ippStsNoErr);
  for (int y = 1; y < 5; ++y)
    for (int x = 1; x < 7; ++x)
      for (int c = 0; c < 4; ++c)
        want.at(x, y)[c] = src.at(x, y)[c];
  EXPECT_TRUE(testkit::same_region(dst.origin(), dst.step, want.origin(), want.step, {9, 6}, 4));
}

TEST(WarpAffineMatrix, HalfPixelShiftAveragesNeighboursAndKeepsTheLastColumnWhole) {
  // Columns hold 0, 20, 40, 60 on both rows, so only horizontal interpolation shows. For example,
  // destination 1 reads source 1.5, giving (20 + 40) / 2 = 30.
  const testkit::Image src = picture({4, 2}, [](int x, int) { return 20 * x; });
  testkit::Image dst = testkit::filled_image({4, 2}, 0, 4, 0);
  // Destination x takes source x + 0.5: (x, x + 1) averaged; the last column (3.5 is past the
  // last sample) takes column 3 whole.
  const double shift[2][3] = {{1, 0, -0.5}, {0, 1, 0}};
  // kLinear has no top bit, so nothing past the covered pixels is written and column 3 keeps its
  // 0.
  ASSERT_EQ(ippiWarpAffineMatrix_8u_C4R(src.origin(), {4, 2}, src.step, {0, 0, 4, 2}, dst.origin(),
                                        dst.step, {0, 0, 4, 2}, shift, kLinear),
            ippStsNoErr);
  // Mapped outline x = -0.5 .. 2.5: pixels 0 .. 2 are covered.
  EXPECT_EQ(grid(dst), (std::vector<int>{10, 30, 50, 0, 10, 30, 50, 0}));
}

TEST(WarpAffineQuads, EdgePassBlendsThePixelsOutsideSlantedEdges) {
  const testkit::Image src = testkit::filled_image({4, 4}, 0, 4, 200);
  const double from[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  // The top edge stays and the bottom edge moves right by 1, so both sides lean 1 pixel over 3
  // rows. An outer pixel takes 200 times (1 - its distance to the crossing). Row 1's left crossing
  // at 1/3 gives pixel 0 200 * 2/3 = 133, and its right crossing at 3 1/3 gives pixel 4 200 * 1/3
  // = 67. Where the crossing is 1 away, as in rows 0 and 3, the weight is 0.
  const double to[4][2] = {{0, 0}, {3, 0}, {4, 3}, {1, 3}};
  testkit::Image dst = testkit::filled_image({6, 4}, 0, 4, 0);
  ASSERT_EQ(ippiWarpAffineQuads_8u_C4R(src.origin(), {4, 4}, src.step, {0, 0, 4, 4}, from,
                                       dst.origin(), dst.step, {0, 0, 6, 4}, to, kLinearSmooth),
            ippStsNoErr);
  // Covered rows: 0 .. 3 at row 0, 1 .. 3 at rows 1 and 2 (crossings at 1/3, 2/3 and 3 1/3,
  // 3 2/3), 1 .. 4 at row 3. Outer pixels take the inner colour by how near the edge passes.
  // clang-format off
  EXPECT_EQ(grid(dst), (std::vector<int>{
      200, 200, 200, 200,   0, 0,
      133, 200, 200, 200,  67, 0,
       67, 200, 200, 200, 133, 0,
        0, 200, 200, 200, 200, 0}));
  // clang-format on
  // Without the flag the same region is written and nothing else.
  testkit::Image plain = testkit::filled_image({6, 4}, 0, 4, 0);
  ASSERT_EQ(ippiWarpAffineQuads_8u_C4R(src.origin(), {4, 4}, src.step, {0, 0, 4, 4}, from,
                                       plain.origin(), plain.step, {0, 0, 6, 4}, to, kLinear),
            ippStsNoErr);
  // clang-format off
  EXPECT_EQ(grid(plain), (std::vector<int>{
      200, 200, 200, 200, 0, 0,
        0, 200, 200, 200, 0, 0,
        0, 200, 200, 200, 0, 0,
        0, 200, 200, 200, 200, 0}));
  // clang-format on
}

TEST(WarpAffineQuads, WholeImageOutlineTakesTheClippingPathWithoutEdgePass) {
  const testkit::Image src = testkit::filled_image({4, 4}, 0, 4, 200);
  // This outline runs to 4, the image's full size, not to the last sample 3 as in the other tests.
  // Such an outline takes the clipping path, which has no edge pass.
  const double whole[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const double to[4][2] = {{0, 0}, {4, 0}, {6, 4}, {2, 4}};
  testkit::Image dst = testkit::filled_image({8, 5}, 0, 4, 0);
  ASSERT_EQ(ippiWarpAffineQuads_8u_C4R(src.origin(), {4, 4}, src.step, {0, 0, 4, 4}, whole,
                                       dst.origin(), dst.step, {0, 0, 8, 5}, to, kLinearSmooth),
            ippStsNoErr);
  int written = 0;
  // The source is 200 everywhere, so interpolation alone gives only 200, and untouched pixels stay
  // 0. Any other value would be an edge-pass blend.
  for (int v : grid(dst)) {
    EXPECT_TRUE(v == 0 || v == 200) << v;
    written += v == 200;
  }
  // Fails a run in which nothing was drawn at all.
  EXPECT_GT(written, 9);
}

TEST(WarpAffineQuads, VertexThreeOffGivesTheWarningAndTheThreeVertexWarp) {
  std::mt19937 rng(9);
  const testkit::Image src = testkit::random_image(rng, {8, 6}, 0);
  const double from[4][2] = {{1, 1}, {6, 1}, {6, 4}, {1, 4}};
  // A parallelogram: v0 + v2 - v1 = (2 + 8 - 9, 0 + 6 - 1) = (1, 5), which is the fourth vertex.
  // from is one too: (1 + 6 - 6, 1 + 4 - 1) = (1, 4).
  const double parallelogram[4][2] = {{2, 0}, {9, 1}, {8, 6}, {1, 5}};
  // Only the fourth vertex differs, moved to (2, 5), so the quadrangle is no longer a
  // parallelogram.
  const double moved[4][2] = {{2, 0}, {9, 1}, {8, 6}, {2, 5}};
  const testkit::Image canvas = testkit::random_image(rng, {11, 8}, 0);
  testkit::Image want = canvas, got = canvas;
  ASSERT_EQ(
      ippiWarpAffineQuads_8u_C4R(src.origin(), {8, 6}, src.step, {0, 0, 8, 6}, from, want.origin(),
                                 want.step, {0, 0, 11, 8}, parallelogram, kLinearSmooth),
      ippStsNoErr);
  ASSERT_EQ(ippiWarpAffineQuads_8u_C4R(src.origin(), {8, 6}, src.step, {0, 0, 8, 6}, from,
                                       got.origin(), got.step, {0, 0, 11, 8}, moved, kLinearSmooth),
            ippStsAffineQuadChanged);
  // Despite the warning the warp is done, and it uses the first three vertices alone: the bytes
  // match the parallelogram's exactly.
  EXPECT_TRUE(testkit::same_region(got.origin(), got.step, want.origin(), want.step, {11, 8}, 4));
  // Shows that the warp changed the canvas, so the equality above compares real output.
  EXPECT_NE(want.bytes, canvas.bytes);
}

TEST(WarpQuads, BadQuadranglesAndChecks) {
  const testkit::Image src = testkit::filled_image({4, 4}, 0, 4, 9);
  const testkit::Image canvas = testkit::filled_image({4, 4}, 0, 4, 1);
  const double good[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  // The vertices are in bow-tie order, so two sides cross.
  const double crossing[4][2] = {{0, 0}, {3, 3}, {3, 0}, {0, 3}};
  // The last two vertices coincide.
  const double triangle[4][2] = {{0, 0}, {3, 0}, {3, 3}, {3, 3}};
  const double line[4][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  // (1, 1) lies inside the triangle of the other three vertices (1 + 1 <= 3), which makes a reflex
  // corner.
  const double reflex[4][2] = {{0, 0}, {3, 0}, {1, 1}, {0, 3}};
  const double nan_vertex[4][2] = {{0, 0}, {3, 0}, {3, NAN}, {0, 3}};
  const double outside[4][2] = {{10, 10}, {13, 10}, {13, 13}, {10, 13}};
  struct Case {
    const char* what;
    const double (*from)[2];
    const double (*to)[2];
    int src_step, dst_step;
    unsigned code;
    // The statuses expected from the affine entry and from the perspective entry for the same
    // arguments.
    IppStatus affine, perspective;
  };
  const int step = src.step;
  // "mode 6" pairs a bad mode with the crossing destination and gets the mode error from both
  // entries, so the mode is checked before the quadrangles. When a negative source step is added,
  // the affine entry still reports the mode, while the perspective entry reports the step.
  const Case cases[] = {
      {"crossing destination", good, crossing, step, step, 2, ippStsQuadErr, ippStsQuadErr},
      {"triangle source", triangle, good, step, step, 2, ippStsQuadErr, ippStsQuadErr},
      {"line", good, line, step, step, 2, ippStsQuadErr, ippStsQuadErr},
      {"reflex corner", reflex, good, step, step, 2, ippStsQuadErr, ippStsQuadErr},
      {"NaN vertex", good, nan_vertex, step, step, 2, ippStsQuadErr, ippStsQuadErr},
      {"mode 6", good, crossing, step, step, 6, ippStsInterpolationErr, ippStsInterpolationErr},
      {"negative step", good, crossing, -step, step, 6, ippStsInterpolationErr, ippStsStepErr},
      {"source outside", outside, good, step, step, 2, ippStsWrongIntersectQuad,
       ippStsWrongIntersectQuad},
  };
  for (const Case& c : cases) {
    testkit::Image dst = canvas;
    EXPECT_EQ(ippiWarpAffineQuads_8u_C4R(src.origin(), {4, 4}, c.src_step, {0, 0, 4, 4}, c.from,
                                         dst.origin(), c.dst_step, {0, 0, 4, 4}, c.to, c.code),
              c.affine)
        << c.what;
    EXPECT_EQ(
        ippiWarpPerspectiveQuads_8u_C4R(src.origin(), {4, 4}, c.src_step, {0, 0, 4, 4}, c.from,
                                        dst.origin(), c.dst_step, {0, 0, 4, 4}, c.to, c.code),
        c.perspective)
        << c.what;
    EXPECT_EQ(dst.bytes, canvas.bytes) << c.what;
  }
  testkit::Image dst = canvas;
  EXPECT_EQ(ippiWarpAffineQuads_8u_C4R(src.origin(), {4, 4}, step, {0, 0, 4, 4}, nullptr,
                                       dst.origin(), step, {0, 0, 4, 4}, good, 2),
            ippStsNullPtrErr);
  // The source rectangle's origin x = 5 lies outside the 4-wide image; valid quadrangles do not
  // change the result.
  EXPECT_EQ(ippiWarpPerspectiveQuads_8u_C4R(src.origin(), {4, 4}, step, {5, 0, 4, 4}, good,
                                            dst.origin(), step, {0, 0, 4, 4}, good, 2),
            ippStsWrongIntersectROI);
}

TEST(WarpPerspectiveQuads, IdentityCopiesAndTheWindowLimitsAClippedSource) {
  std::mt19937 rng(3);
  const testkit::Image src = testkit::random_image(rng, {6, 5}, 0);
  // The outline through the last samples (0 .. 5 by 0 .. 4) is mapped onto itself. Every
  // destination pixel, including those on the outline, must equal its source pixel.
  const double inner[4][2] = {{0, 0}, {5, 0}, {5, 4}, {0, 4}};
  testkit::Image dst = testkit::random_image(rng, {6, 5}, 0);
  ASSERT_EQ(
      ippiWarpPerspectiveQuads_8u_C4R(src.origin(), {6, 5}, src.step, {0, 0, 6, 5}, inner,
                                      dst.origin(), dst.step, {0, 0, 6, 5}, inner, kLinearSmooth),
      ippStsNoErr);
  EXPECT_TRUE(testkit::same_region(dst.origin(), dst.step, src.origin(), src.step, {6, 5}, 4));

  // The whole-image outline scaled by 2: pixels mapping beyond the last sample (x > 5 or
  // y > 4 in the source) are left alone, so the last destination column and row keep their bytes.
  const double whole[4][2] = {{0, 0}, {6, 0}, {6, 5}, {0, 5}};
  const double doubled[4][2] = {{0, 0}, {12, 0}, {12, 10}, {0, 10}};
  testkit::Image big = testkit::filled_image({13, 11}, 0, 4, 77);
  ASSERT_EQ(ippiWarpPerspectiveQuads_8u_C4R(src.origin(), {6, 5}, src.step, {0, 0, 6, 5}, whole,
                                            big.origin(), big.step, {0, 0, 13, 11}, doubled,
                                            kLinearSmooth),
            ippStsNoErr);
  for (int x = 0; x < 13; ++x)
    EXPECT_EQ(big.at(x, 10)[0], 77) << x;
  for (int y = 0; y < 11; ++y)
    EXPECT_EQ(big.at(12, y)[1], 77) << y;
  // Scale 2 maps destination (10, 8) to source (5, 4), the last sample, and (2, 4) to (1, 2), so
  // both copy a source pixel exactly.
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(big.at(10, 8)[c], src.at(5, 4)[c]);
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(big.at(2, 4)[c], src.at(1, 2)[c]);
}

}  // namespace

namespace {

// Random and hostile geometry: whatever the status, nothing outside the destination rectangle
// changes and nothing is read outside the source (the sanitizer build watches the buffers).
TEST(WarpBadInput, NeverWritesOutsideTheDestinationRectangle) {
  // Values mixed into the coordinates: zero, huge and tiny magnitudes, NaN and infinity.
  const double specials[] = {0, -1, 1e300, -1e300, NAN, INFINITY, 0.5, 1e-300};
  // Each seed starts its own generator, so a failure reported with its seed can be replayed alone.
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    auto coordinate = [&]() -> double {
      // One draw in 16 takes a special value; the rest fall in -12 .. 24, around and past images
      // of up to 14 pixels.
      if (testkit::uniform(rng, 0, 15) == 0) return specials[testkit::uniform(rng, 0, 7)];
      return std::uniform_real_distribution<double>(-12, 24)(rng);
    };
    const IppiSize src_size{testkit::uniform(rng, 1, 12), testkit::uniform(rng, 1, 12)};
    const testkit::Image src = testkit::random_image(rng, src_size, 0);
    const IppiSize dst_size{testkit::uniform(rng, 1, 14), testkit::uniform(rng, 1, 14)};
    testkit::Image dst = testkit::random_image(rng, dst_size, 0);
    const testkit::Image before = dst;
    // The destination rectangle always lies inside the destination and has sides of at least 1, so
    // only the pixels outside it are checked.
    const int rx = testkit::uniform(rng, 0, dst_size.width - 1);
    const int ry = testkit::uniform(rng, 0, dst_size.height - 1);
    const IppiRect dst_roi{rx, ry, testkit::uniform(rng, 1, dst_size.width - rx),
                           testkit::uniform(rng, 1, dst_size.height - ry)};
    // The source rectangle may start at the image's edge, with its origin equal to the size, and
    // may reach up to 14 pixels past it.
    const IppiRect src_roi{testkit::uniform(rng, 0, src_size.width),
                           testkit::uniform(rng, 0, src_size.height), testkit::uniform(rng, 1, 14),
                           testkit::uniform(rng, 1, 14)};
    // Five mode codes: 2 and 4, each with and without the top bit, plus 1.
    const unsigned codes[] = {2, 0x80000002u, 1, 4, 0x80000004u};
    const unsigned code = codes[testkit::uniform(rng, 0, 4)];
    double from[4][2], to[4][2], matrix[2][3];
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 2; ++k)
        from[i][k] = coordinate(), to[i][k] = coordinate();
    for (int r = 0; r < 2; ++r)
      for (int k = 0; k < 3; ++k)
        matrix[r][k] = coordinate() / 6;
    // Half the time a multiple of 90 from -360 to 360; otherwise any value, NaN and infinity
    // included.
    const double angle =
        testkit::uniform(rng, 0, 1) ? 90.0 * testkit::uniform(rng, -4, 4) : coordinate() * 20;
    // The x shift is always rounded, and the y shift only half the time (see the call), so both
    // whole-pixel and fractional shifts occur.
    const double shift_x = std::round(coordinate()), shift_y = coordinate();
    // The status is ignored; only what the call wrote matters. seed % 4 spreads the four entries
    // evenly over the seeds.
    switch (seed % 4) {
      case 0:
        ippiWarpAffineQuads_8u_C4R(src.origin(), src_size, src.step, src_roi, from, dst.origin(),
                                   dst.step, dst_roi, to, code);
        break;
      case 1:
        ippiWarpPerspectiveQuads_8u_C4R(src.origin(), src_size, src.step, src_roi, from,
                                        dst.origin(), dst.step, dst_roi, to, code);
        break;
      case 2:
        ippiWarpAffineMatrix_8u_C4R(src.origin(), src_size, src.step, src_roi, dst.origin(),
                                    dst.step, dst_roi, matrix, code);
        break;
      default:
        ippiRotateShift_8u_C4R(src.origin(), src_size, src.step, src_roi, dst.origin(), dst.step,
                               dst_roi, angle, shift_x,
                               testkit::uniform(rng, 0, 1) ? std::round(shift_y) : shift_y, code);
    }
    for (int y = 0; y < dst_size.height; ++y)
      for (int x = 0; x < dst_size.width; ++x) {
        const bool inside = x >= dst_roi.x && x < dst_roi.x + dst_roi.width && y >= dst_roi.y &&
                            y < dst_roi.y + dst_roi.height;
        if (!inside) {
          ASSERT_EQ(std::memcmp(dst.at(x, y), before.at(x, y), 4), 0)
              << "seed " << seed << " wrote " << x << "," << y;
        }
      }
  }
}

}  // namespace
