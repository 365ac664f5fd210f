// ZQ_Image: every kernel level against the reference, the resampling and rotation geometry on
// small fixtures, and each check's result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/image/plane_kernels.h"
#include "qorimaging/ZQ_Image.h"
#include "tests/testkit/testkit.h"

namespace {

using testkit::Image;

// Collects each level from the generic one up to, but not including, qor::kVariantCount for which
// ZQImageKernelsForLevel returns kernels. Levels this machine cannot run are skipped, so every
// comparison below covers only the levels available here.
std::vector<int> runnable_levels() {
  std::vector<int> levels;
  for (int level = zq::kGeneric; level < qor::kVariantCount; ++level)
    if (ZQImageKernelsForLevel(level) != nullptr) levels.push_back(level);
  return levels;
}

// One random single-channel plane with no margin, so its rows are the plane's own samples; the
// step comes from testkit's Image.
Image plane(std::mt19937& rng, int width, int height) {
  return testkit::random_image(rng, {width, height}, /*margin=*/0, /*channels=*/1);
}

// A plane holding the given rows (packed).
struct Fixture {
  // Rows are packed, so the step passed for a fixture is its width.
  int width, height;
  std::vector<uint8_t> bytes;
  const uint8_t* data() const { return bytes.data(); }
  // Row-major lookup, index y * width + x: for a 9-wide plane, (2, 1) is byte 11.
  uint8_t at(int x, int y) const { return bytes[static_cast<std::size_t>(y) * width + x]; }
};

// Byte i holds i * 7 + 3, kept to its low eight bits: 3, 10, 17, and so on, with sample 36 at 255
// and sample 37 wrapping to 6. Since 7 is odd, values repeat only every 256 samples, so neighbours
// always differ and a sample moved by one position shows.
Fixture numbered(int width, int height) {
  Fixture f{width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height)};
  for (std::size_t i = 0; i < f.bytes.size(); ++i)
    f.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return f;
}

// Three hundred seeded trials; the generic level's status and bytes are the reference, and every
// runnable level must reproduce both.
TEST(PlaneResize, EveryLevelGivesTheReferenceBytes) {
  const int codes[] = {ZQ_INTERP_NEAREST, ZQ_INTERP_LINEAR, ZQ_INTERP_CUBIC};
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const int sw = testkit::uniform(rng, 1, 70), sh = testkit::uniform(rng, 1, 12);
    const Image src = plane(rng, sw, sh);
    // The rectangle starts inside the source, but its width and height may reach three past the
    // source edge, which exercises clipping.
    const ZQRect rect{testkit::uniform(rng, 0, sw - 1), testkit::uniform(rng, 0, sh - 1),
                      testkit::uniform(rng, 1, sw + 3), testkit::uniform(rng, 1, sh + 3)};
    const ZQSize region{testkit::uniform(rng, 1, 90), testkit::uniform(rng, 1, 16)};
    // Factors from strong reduction to enlargement, sometimes exactly the region's.
    const double fx = seed % 5 == 0 ? double(region.width) / rect.width
                                    : std::exp(std::uniform_real_distribution<>(-2.5, 1.5)(rng));
    const double fy = std::exp(std::uniform_real_distribution<>(-2.0, 1.5)(rng));
    // seed % 3 picks the interpolation, so each code gets a hundred trials.
    const int code = codes[seed % 3];
    // Both results start from the same random destination, so bytes the resize leaves alone must
    // also match between levels.
    const Image untouched = plane(rng, region.width, region.height);
    Image want = untouched;
    const int want_status =
        ZQImagePlaneResizeAt(zq::kGeneric, src.origin(), {sw, sh}, src.step, &rect, want.origin(),
                             want.step, region, fx, fy, code);
    // Only a non-negative reference status is accepted, so a trial the reference rejects cannot
    // pass by all levels rejecting it alike.
    ASSERT_GE(want_status, 0) << "seed " << seed;
    for (int level : runnable_levels()) {
      Image got = untouched;
      EXPECT_EQ(ZQImagePlaneResizeAt(level, src.origin(), {sw, sh}, src.step, &rect, got.origin(),
                                     got.step, region, fx, fy, code),
                want_status);
      // ASSERT stops at the first level that differs and reports both the level and the seed, so
      // the failure can be replayed.
      ASSERT_EQ(got.bytes, want.bytes) << "level " << level << ", seed " << seed;
    }
  }
}

// A single wide case, 1921 samples reduced to 1283, with factors equal to the exact region ratios.
// PlaneResize's output is the reference here.
TEST(PlaneResize, FrameSizedPlanesMatchAcrossLevels) {
  std::mt19937 rng(7);
  const Image src = plane(rng, 1921, 37);
  const ZQRect rect{0, 0, 1921, 37};
  const Image untouched = plane(rng, 1283, 25);
  Image want = untouched;
  PlaneResize(src.origin(), {1921, 37}, src.step, &rect, want.origin(), want.step, {1283, 25},
              1283.0 / 1921, 25.0 / 37, ZQ_INTERP_LINEAR);
  for (int level : runnable_levels()) {
    Image got = untouched;
    ZQImagePlaneResizeAt(level, src.origin(), {1921, 37}, src.step, &rect, got.origin(), got.step,
                         {1283, 25}, 1283.0 / 1921, 25.0 / 37, ZQ_INTERP_LINEAR);
    ASSERT_EQ(got.bytes, want.bytes) << "level " << level;
  }
}

TEST(PlaneResize, UnitFactorCopiesTheRegion) {
  const Fixture src = numbered(9, 7);
  // x 2, y 1, 5 wide, 4 high: destination (x, y) must equal source (x + 2, y + 1), with no
  // blending at factor 1 for any code.
  const ZQRect rect{2, 1, 5, 4};
  for (int code : {ZQ_INTERP_NEAREST, ZQ_INTERP_LINEAR, ZQ_INTERP_CUBIC}) {
    std::vector<uint8_t> dst(5 * 4, 0);
    ASSERT_EQ(PlaneResize(src.data(), {9, 7}, 9, &rect, dst.data(), 5, {5, 4}, 1.0, 1.0, code),
              ZQ_STS_OK);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(dst[y * 5 + x], src.at(x + 2, y + 1)) << code;
  }
}

TEST(PlaneResize, LinearEnlargementWeighsByDistance) {
  // Centres of destination samples 1, 2, 3 fall at 0.25, 0.75, 1.25 source samples; sample 0
  // (at -0.25) leans on the repeated edge.
  const uint8_t src[4] = {0, 100, 200, 240};
  const ZQRect rect{0, 0, 4, 1};
  uint8_t dst[8] = {};
  ASSERT_EQ(PlaneResize(src, {4, 1}, 4, &rect, dst, 8, {8, 1}, 2.0, 1.0, ZQ_INTERP_LINEAR),
            ZQ_STS_OK);
  // With centres at (x + 0.5) / 2 - 0.5, sample 4 lies at 1.75 (100 + 0.75 * 100 = 175), sample 5
  // at 2.25 (200 + 0.25 * 40 = 210), and sample 7 at 3.25 repeats the last value, 240.
  const uint8_t want[8] = {0, 25, 75, 125, 175, 210, 230, 240};
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(dst[x], want[x]) << x;
}

TEST(PlaneResize, ReductionAveragesInsteadOfSkipping) {
  // One-sample stripes reduced to a third: every output sees both stripe values.
  std::vector<uint8_t> src(60 * 6);
  for (std::size_t i = 0; i < src.size(); ++i)
    src[i] = (i % 60) % 2 == 0 ? 0 : 255;
  const ZQRect rect{0, 0, 60, 6};
  for (int code : {ZQ_INTERP_LINEAR, ZQ_INTERP_CUBIC}) {
    // Filled with 7, which lies outside the accepted bounds, so a sample left unwritten also
    // fails.
    std::vector<uint8_t> dst(20 * 2, 7);
    ASSERT_EQ(PlaneResize(src.data(), {60, 6}, 60, &rect, dst.data(), 20, {20, 2}, 1.0 / 3, 1.0 / 3,
                          code),
              ZQ_STS_OK);
    for (uint8_t v : dst) {
      EXPECT_GE(v, 100) << code;
      EXPECT_LE(v, 155) << code;
    }
  }
  // A flat plane stays flat at any factor (weights sum exactly to one).
  std::vector<uint8_t> flat(31 * 9, 201), out(13 * 5, 0);
  const ZQRect all{0, 0, 31, 9};
  ASSERT_EQ(PlaneResize(flat.data(), {31, 9}, 31, &all, out.data(), 13, {13, 5}, 13.0 / 31, 5.0 / 9,
                        ZQ_INTERP_CUBIC),
            ZQ_STS_OK);
  for (uint8_t v : out)
    EXPECT_EQ(v, 201);
}

TEST(PlaneResize, WritesOnlyTheMappedPartOfTheRegion) {
  // 16 x 9 scaled by 0.5625 covers 9 x 5.06 samples: 9 columns and 5 rows of the region.
  std::vector<uint8_t> src(16 * 9, 90), dst(16 * 9, 1);
  const ZQRect rect{0, 0, 16, 9};
  ASSERT_EQ(PlaneResize(src.data(), {16, 9}, 16, &rect, dst.data(), 16, {16, 9}, 0.5625, 0.5625,
                        ZQ_INTERP_NEAREST),
            ZQ_STS_OK);
  // 16 * 0.5625 = 9 columns, and 9 * 0.5625 = 5.06 gives 5 whole rows; the rest of the region
  // keeps its 1s.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(dst[y * 16 + x], x < 9 && y < 5 ? 90 : 1) << x << "," << y;
}

// Each case breaks one argument. The destination must still be all 1s after every case, which
// shows that the checks run before any byte is written.
TEST(PlaneResize, ChecksComeFirstAndWriteNothing) {
  std::vector<uint8_t> src(8 * 8, 50), dst(8 * 8, 1);
  const ZQRect ok{0, 0, 8, 8};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const uint8_t* src;
    ZQSize size;
    int src_step;
    ZQRect rect;
    bool null_rect;
    uint8_t* dst;
    int dst_step;
    ZQSize region;
    double fx, fy;
    int code;
    int want;
  };
  // clang-format off
  const Case cases[] = {
      {nullptr,    {8, 8}, 8, ok, false, dst.data(), 8, {8, 8}, 1, 1, 2, ZQ_STS_NULL_POINTER},
      {src.data(), {8, 8}, 8, ok, true,  dst.data(), 8, {8, 8}, 1, 1, 2, ZQ_STS_NULL_POINTER},
      {src.data(), {8, 8}, 8, ok, false, nullptr,    8, {8, 8}, 1, 1, 2, ZQ_STS_NULL_POINTER},
      {src.data(), {0, 8}, 8, ok, false, dst.data(), 8, {8, 8}, 1, 1, 2, ZQ_STS_SIZE},
      {src.data(), {8, 8}, 8, {-1, 0, 8, 8}, false, dst.data(), 8, {8, 8}, 1, 1, 2, ZQ_STS_SIZE},
      {src.data(), {8, 8}, 8, {0, 0, 0, 8}, false, dst.data(), 8, {8, 8}, 1, 1, 2, ZQ_STS_SIZE},
      {src.data(), {8, 8}, 8, ok, false, dst.data(), 8, {8, 0}, 1, 1, 2, ZQ_STS_SIZE},
      {src.data(), {8, 8}, 0, ok, false, dst.data(), 8, {8, 8}, 1, 1, 2, ZQ_STS_STEP},
      {src.data(), {8, 8}, 8, ok, false, dst.data(), -8, {8, 8}, 1, 1, 2, ZQ_STS_STEP},
      {src.data(), {8, 8}, 8, ok, false, dst.data(), 8, {8, 8}, 0, 1, 2, ZQ_STS_FACTOR},
      {src.data(), {8, 8}, 8, ok, false, dst.data(), 8, {8, 8}, 1, -1, 2, ZQ_STS_FACTOR},
      {src.data(), {8, 8}, 8, ok, false, dst.data(), 8, {8, 8}, inf, 1, 2, ZQ_STS_FACTOR},
      {src.data(), {8, 8}, 8, ok, false, dst.data(), 8, {8, 8}, 1, nan, 2, ZQ_STS_FACTOR},
      {src.data(), {8, 8}, 8, ok, false, dst.data(), 8, {8, 8}, 1, 1, 3, ZQ_STS_INTERPOLATION},
      {src.data(), {8, 8}, 8, ok, false, dst.data(), 8, {8, 8}, 1, 1, 0x20000002, ZQ_STS_INTERPOLATION},
      {src.data(), {8, 8}, 8, {8, 0, 4, 4}, false, dst.data(), 8, {8, 8}, 1, 1, 2, ZQ_STS_SIZE},
      {src.data(), {8, 8}, 8, ok, false, dst.data(), 8, {8, 8}, 0.01, 1, 2, ZQ_STS_NOTHING_WRITTEN},
  };
  // clang-format on
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A null rectangle is requested through null_rect, because the case table stores the rectangle
    // by value.
    const Case& c = cases[i];
    EXPECT_EQ(PlaneResize(c.src, c.size, c.src_step, c.null_rect ? nullptr : &c.rect, c.dst,
                          c.dst_step, c.region, c.fx, c.fy, c.code),
              c.want)
        << "case " << i;
    // Also holds for the last case: at factor 0.01 the 8 samples shrink to 0.08, so no whole
    // destination sample exists.
    EXPECT_EQ(dst, std::vector<uint8_t>(8 * 8, 1)) << "case " << i;
  }
}

// Quarter and half turns with random rectangles and shifts, compared across levels as in the
// resize test.
TEST(PlaneRotate, QuarterTurnsMatchAcrossLevels) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const int sw = testkit::uniform(rng, 1, 50), sh = testkit::uniform(rng, 1, 50);
    const Image src = plane(rng, sw, sh);
    const ZQRect rect{testkit::uniform(rng, 0, sw - 1), testkit::uniform(rng, 0, sh - 1),
                      testkit::uniform(rng, 1, sw), testkit::uniform(rng, 1, sh)};
    const int dw = testkit::uniform(rng, 1, 60), dh = testkit::uniform(rng, 1, 60);
    // The destination image is 4 larger each way, so a rect offset by up to 4 stays inside it. dw
    // or dh of 1 or 2 gives a width or height of -1 or 0, and those trials compare a rejecting
    // status plus untouched bytes.
    const ZQRect dst_rect{testkit::uniform(rng, 0, 4), testkit::uniform(rng, 0, 4), dw - 2, dh - 2};
    // 90 * (seed % 3 + 1) - 360 * (seed % 2): seed 1 gives -180, seed 2 gives 270, seed 5 gives
    // -90, seed 6 gives 90. Six angles in all: ±90, ±180, ±270.
    const double angle = 90.0 * (seed % 3 + 1) - 360.0 * (seed % 2);
    // Shifts from -10 to 60 can move the result partly or wholly off the destination rect.
    const double xs = testkit::uniform(rng, -10, 60), ys = testkit::uniform(rng, -10, 60);
    const Image untouched = plane(rng, dw + 4, dh + 4);
    Image want = untouched;
    const int want_status =
        ZQImagePlaneRotateAt(zq::kGeneric, src.origin(), {sw, sh}, src.step, &rect, want.origin(),
                             want.step, &dst_rect, angle, xs, ys, ZQ_INTERP_LINEAR);
    for (int level : runnable_levels()) {
      Image got = untouched;
      EXPECT_EQ(ZQImagePlaneRotateAt(level, src.origin(), {sw, sh}, src.step, &rect, got.origin(),
                                     got.step, &dst_rect, angle, xs, ys, ZQ_INTERP_LINEAR),
                want_status);
      ASSERT_EQ(got.bytes, want.bytes) << "level " << level << ", seed " << seed;
    }
  }
}

TEST(PlaneRotate, QuarterTurnsMoveEverySampleExactly) {
  // A W x H plane turned into an H x W one: with the last index as the shift every sample lands.
  const int w = 37, h = 21;
  const Fixture src = numbered(w, h);
  const ZQRect rect{0, 0, w, h}, dst_rect{0, 0, h, w};
  struct Case {
    double angle, x_shift, y_shift;
    int (*source_x)(int x, int y);
    int (*source_y)(int x, int y);
  };
  // At 90 the destination (0, 0) reads source (36, 0). 270 and -90 share one mapping: (0, 0) reads
  // (0, 20).
  const Case cases[] = {
      {90, 0, w - 1, [](int, int y) { return w - 1 - y; }, [](int x, int) { return x; }},
      {270, h - 1, 0, [](int, int y) { return y; }, [](int x, int) { return h - 1 - x; }},
      {-90, h - 1, 0, [](int, int y) { return y; }, [](int x, int) { return h - 1 - x; }},
  };
  for (const Case& c : cases) {
    for (int level : runnable_levels()) {
      std::vector<uint8_t> dst(static_cast<std::size_t>(w) * h, 0);
      ASSERT_EQ(ZQImagePlaneRotateAt(level, src.data(), {w, h}, w, &rect, dst.data(), h, &dst_rect,
                                     c.angle, c.x_shift, c.y_shift, ZQ_INTERP_NEAREST),
                ZQ_STS_OK);
      // The destination is h wide and w high, so y runs over w rows and x over h columns.
      for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x)
          ASSERT_EQ(dst[y * h + x], src.at(c.source_x(x, y), c.source_y(x, y)))
              << "angle " << c.angle << " at " << x << "," << y;
    }
  }
  // Half turn: both axes reversed.
  std::vector<uint8_t> dst(static_cast<std::size_t>(w) * h, 0);
  const ZQRect same{0, 0, w, h};
  // With shifts w - 1 and h - 1, the destination (0, 0) reads the source (36, 20).
  ASSERT_EQ(PlaneRotate(src.data(), {w, h}, w, &rect, dst.data(), w, &same, 180, w - 1, h - 1, 1),
            ZQ_STS_OK);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(dst[y * w + x], src.at(w - 1 - x, h - 1 - y));
}

TEST(PlaneRotate, ShiftByTheSizeLeavesAnEdgeUnwritten) {
  // Turning by 90 with the destination height as shift moves source column 0 to row W, outside:
  // row 0 keeps its bytes and every other row is the column before.
  const int w = 6, h = 4;
  const Fixture src = numbered(w, h);
  const ZQRect rect{0, 0, w, h}, dst_rect{0, 0, h, w};
  std::vector<uint8_t> dst(w * h, 0xEE);
  ASSERT_EQ(PlaneRotate(src.data(), {w, h}, w, &rect, dst.data(), h, &dst_rect, 90, 0, w, 1),
            ZQ_STS_OK);
  // Row 0 would need source column 6, one past the last, so it keeps 0xEE.
  for (int x = 0; x < h; ++x)
    EXPECT_EQ(dst[x], 0xEE);
  for (int y = 1; y < w; ++y)
    for (int x = 0; x < h; ++x)
      EXPECT_EQ(dst[y * h + x], src.at(w - y, x));
}

TEST(PlaneRotate, OtherAnglesInterpolate) {
  const Fixture src = numbered(8, 6);
  const ZQRect rect{0, 0, 8, 6};
  // Angle 0, shift 0: the interpolating path reproduces the plane.
  std::vector<uint8_t> copy(8 * 6, 0);
  ASSERT_EQ(PlaneRotate(src.data(), {8, 6}, 8, &rect, copy.data(), 8, &rect, 0, 0, 0, 2),
            ZQ_STS_OK);
  EXPECT_EQ(copy, src.bytes);
  // Half a sample to the right: sample x is the mean of source x - 1 and x, rounded half up;
  // column 0 lies outside the moved rectangle and keeps its bytes.
  std::vector<uint8_t> half(8 * 6, 0xEE);
  ASSERT_EQ(PlaneRotate(src.data(), {8, 6}, 8, &rect, half.data(), 8, &rect, 0, 0.5, 0, 2),
            ZQ_STS_OK);
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(half[y * 8], 0xEE);
    for (int x = 1; x < 8; ++x)
      EXPECT_EQ(half[y * 8 + x], static_cast<int>((src.at(x - 1, y) + src.at(x, y)) / 2.0 + 0.5));
  }
  // A quarter turn with a half-sample shift interpolates between the two rows it falls between.
  std::vector<uint8_t> between(6 * 8, 0xEE);
  const ZQRect turned_rect{0, 0, 6, 8};
  ASSERT_EQ(
      PlaneRotate(src.data(), {8, 6}, 8, &rect, between.data(), 6, &turned_rect, 90, 0.5, 7, 2),
      ZQ_STS_OK);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(between[y * 6], 0xEE);
    for (int x = 1; x < 6; ++x)
      EXPECT_EQ(between[y * 6 + x],
                static_cast<int>((src.at(7 - y, x - 1) + src.at(7 - y, x)) / 2.0 + 0.5))
          << x << "," << y;
  }
  // 45 degrees about the centre of a flat plane: a diamond of the value, corners untouched.
  std::vector<uint8_t> flat(21 * 21, 77), turned(21 * 21, 0);
  const ZQRect square{0, 0, 21, 21};
  const double c = std::sqrt(0.5), s = std::sqrt(0.5);
  // Forward map of the centre (10, 10) must stay at (10, 10).
  const double xs = 10 - (c * 10 + s * 10), ys = 10 - (-s * 10 + c * 10);
  ASSERT_EQ(
      PlaneRotate(flat.data(), {21, 21}, 21, &square, turned.data(), 21, &square, 45, xs, ys, 2),
      ZQ_STS_OK);
  EXPECT_EQ(turned[10 * 21 + 10], 77);
  EXPECT_EQ(turned[0], 0);
  EXPECT_EQ(turned[20 * 21 + 20], 0);
  // Each sample is either 77 or the untouched 0, so no blend with the outside appears along the
  // diamond's edge.
  for (uint8_t v : turned)
    EXPECT_TRUE(v == 0 || v == 77);
}

// Each case breaks one argument. The first two give a NaN angle and a huge shift, the last two a
// shift that moves the whole rectangle off the destination.
TEST(PlaneRotate, ChecksComeFirstAndWriteNothing) {
  std::vector<uint8_t> src(8 * 8, 50), dst(8 * 8, 1);
  const ZQRect ok{0, 0, 8, 8};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const uint8_t* src;
    ZQRect rect;
    int src_step;
    uint8_t* dst;
    ZQRect dst_rect;
    double angle, x_shift;
    int code;
    int want;
  };
  // clang-format off
  const Case cases[] = {
      {src.data(), ok, 8, dst.data(), ok, nan, 0, 2, ZQ_STS_OUT_OF_RANGE},
      {src.data(), ok, 8, dst.data(), ok, 90, 1e300, 2, ZQ_STS_OUT_OF_RANGE},
      {nullptr,    ok, 8, dst.data(), ok, 90, 0, 2, ZQ_STS_NULL_POINTER},
      {src.data(), ok, 8, nullptr,    ok, 90, 0, 2, ZQ_STS_NULL_POINTER},
      {src.data(), {0, 0, 8, 0}, 8, dst.data(), ok, 90, 0, 2, ZQ_STS_SIZE},
      {src.data(), ok, 8, dst.data(), {0, -1, 8, 8}, 90, 0, 2, ZQ_STS_SIZE},
      {src.data(), ok, 0, dst.data(), ok, 90, 0, 2, ZQ_STS_STEP},
      {src.data(), ok, 8, dst.data(), ok, 90, 0, 4, ZQ_STS_INTERPOLATION},
      {src.data(), {9, 0, 4, 4}, 8, dst.data(), ok, 90, 0, 2, ZQ_STS_SIZE},
      {src.data(), {0, 0, 1, 8}, 8, dst.data(), ok, 30, 0, 2, ZQ_STS_RECT},
      {src.data(), ok, 8, dst.data(), ok, 90, 8, 2, ZQ_STS_NOTHING_WRITTEN},  // lands at x >= 8
      {src.data(), ok, 8, dst.data(), ok, 0, 100.5, 2, ZQ_STS_NOTHING_WRITTEN},
  };
  // clang-format on
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The source size, the destination step and the y shift stay fixed, so each case differs only
    // in the fields of its row.
    EXPECT_EQ(PlaneRotate(c.src, {8, 8}, c.src_step, &c.rect, c.dst, 8, &c.dst_rect, c.angle,
                          c.x_shift, 0, c.code),
              c.want)
        << "case " << i;
    EXPECT_EQ(dst, std::vector<uint8_t>(8 * 8, 1)) << "case " << i;
  }
}

}  // namespace
