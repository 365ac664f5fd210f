// Resize primitives: the queries' rules and checks, the resampler's telling cases, an oracle that
// follows the antialiased rule literally (every source row, full intermediate), and every
// processor variant against the reference.
#include "primitives/resize/resize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "primitives/resize/resize_variants.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

constexpr uint32_t kAaLinear = ippInterpAntialias | ippInterpLinear;
// Non-finite factors and shifts: the queries and the resampler must turn them into factor errors
// or no-operation statuses rather than compute with them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A work buffer of exactly the queried size, ending at the end of its allocation (ASan guards
// it) and starting at an address that cycles through every alignment.
struct WorkBuffer {
  // The whole allocation: offset leading bytes, then exactly the queried size, so the last byte
  // the resampler may use is the vector's last byte.
  std::vector<uint8_t> bytes;
  // Bytes skipped before the buffer proper, 0 to 15, so over successive calls the start address
  // takes every remainder modulo 16.
  int offset = 0;
  uint8_t* data() { return bytes.data() + offset; }
};
// Queries the size for four channels, then lays the buffer out as above; e.g. offset 5 and size
// 100 give 105 bytes, with data() at byte 5.
WorkBuffer work_buffer(IppiRect src, IppiRect dst, uint32_t code) {
  // Shared by every call in the process, so offsets run 0, 1, ..., 15, 0, ... across tests as well
  // as within one.
  static int next_offset = 0;
  int size = 0;
  EXPECT_GE(ippiResizeGetBufferSize(src, dst, 4, code, &size), 0);
  WorkBuffer buffer;
  buffer.offset = next_offset++ % 16;
  // A zero size still gets one byte so data() points into an allocation; an empty vector may give
  // a null data(), which the resampler reports as a null buffer.
  buffer.bytes.resize(static_cast<std::size_t>(buffer.offset) + size + (size == 0));
  return buffer;
}

TEST(InterpolationCode, ModesAndFlagCombinations) {
  struct Case {
    uint32_t code;
    bool valid;
  };
  // Each single mode listed passes, and so does a mode with exactly one of the three top bits; two
  // or three top bits together, a top bit with no mode, all low bits set, and 0, 3, 9 or 17 fail.
  const Case cases[] = {
      {1, true},           {2, true},           {4, true},           {5, true},
      {7, true},           {8, true},           {16, true},          {0, false},
      {3, false},          {9, false},          {17, false},         {0x20000002, true},
      {0x40000002, true},  {0x80000002, true},  {0xA0000002, false}, {0xC0000002, false},
      {0x60000002, false}, {0xE0000002, false}, {0x20000000, false}, {0x1FFFFFFF, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(interpolation_code_valid(c.code), c.valid) << std::hex << c.code;
}

// The source rectangle is mapped by factor and shift, its start rounded with + 0.4999999999 and
// its end with + 0.5000000001 before truncation; checks run source size, then factors, then code,
// and a NaN shift is no error but maps to nothing.
TEST(ResizeGetDstRect, RoundsTheMappedCornersAndChecksInOrder) {
  struct Case {
    IppiRect src;
    double fx, fy, sx, sy;
    uint32_t code;
    IppStatus status;
    IppiRect want;
  };
  // The value every failing or empty case expects back, because such a call must not write the
  // rectangle.
  const IppiRect untouched{-7, -7, -7, -7};
  // E.g. source {2, 1, 4, 4} at 1.5 and 2 with shift 0.3 and -0.5 maps x to 3.3 .. 9.3, giving 3
  // .. 9, and y to 1.5 .. 9.5, giving 1 .. 10, so {3, 1, 6, 9}.
  const Case cases[] = {
      {{0, 0, 5, 3}, 0.5, 0.5, 0, 0, 2, ippStsNoErr, {0, 0, 3, 2}},  // 2.5 + 0.5000000001 -> 3
      {{0, 0, 4, 4}, 0.1, 0.1, 0, 0, 2, ippStsNoOperation, untouched},
      {{0, 0, 5, 3}, 0.1, 0.1, 0, 0, 2, ippStsNoOperation, untouched},  // height 0.3 -> 0
      {{2, 1, 4, 4}, 1.5, 2, 0.3, -0.5, 2, ippStsNoErr, {3, 1, 6, 9}},
      {{0, 0, 4, 4}, 1, 1, -2.6, 0, 2, ippStsNoErr, {0, 0, 1, 4}},  // -2.1 raised to 0
      // Exact coverage with an edge flag: floor / ceil.
      {{0, 0, 5, 3}, 0.5, 0.5, 0.2, 0, 0x80000002, ippStsNoErr, {0, 0, 3, 2}},
      {{1, 0, 5, 3}, 0.5, 0.5, 0.2, 0, 0x40000002, ippStsNoErr, {0, 0, 4, 2}},
      {{-1, 0, 5, 3}, 1, 1, 0, 0, 2, ippStsSizeErr, untouched},
      {{0, 0, 0, 3}, 1, 1, 0, 0, 2, ippStsSizeErr, untouched},
      {{0, 0, 5, 3}, 0, 1, 0, 0, 2, ippStsResizeFactorErr, untouched},
      {{0, 0, 5, 3}, 1, -1, 0, 0, 2, ippStsResizeFactorErr, untouched},
      {{0, 0, 5, 3}, kNaN, 1, 0, 0, 2, ippStsResizeFactorErr, untouched},
      {{0, 0, 5, 3}, 1, kInf, 0, 0, 2, ippStsResizeFactorErr, untouched},
      {{0, 0, 5, 3}, 1, 1, kNaN, 0, 2, ippStsNoOperation, untouched},
      {{0, 0, 5, 3}, 1, 1, 0, 0, 3, ippStsInterpolationErr, untouched},
      {{0, 0, 5, 3}, 0, 1, 0, 0, 3, ippStsResizeFactorErr, untouched},  // factor before code
      {{0, 0, 5, 3}, 1e300, 1, 0, 0, 2, ippStsNoErr, {0, 0, 2147483647, 3}},
  };
  for (const Case& c : cases) {
    // Starting from the sentinel shows whether the call wrote the rectangle at all.
    IppiRect got = untouched;
    EXPECT_EQ(ippiResizeGetDstRect(c.src, &got, c.fx, c.fy, c.sx, c.sy, c.code), c.status)
        << c.fx << " " << c.sx;
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
  }
  // With every argument wrong the null output pointer is what gets reported, so it is checked
  // before anything else.
  EXPECT_EQ(ippiResizeGetDstRect({-1, 0, 0, 0}, nullptr, 0, 0, 0, 0, 3), ippStsNullPtrErr);
}

TEST(ResizeGetBufferSize, SizesAndChecksInOrder) {
  // Rounds a count up to a multiple of 16 (45 to 48, 11520 unchanged). Each expected size is 16,
  // one term per axis of per-output count times output extent, one of output width × source height
  // × channels and one of output width × channels; the counts 6, 8 and 12 follow 2 × ceil(radius)
  // + 2.
  const auto a16 = [](std::int64_t n) { return (n + 15) / 16 * 16; };
  // 3840 x 2160 -> 1920 x 1080, linear antialiased: radius 2 on both axes.
  const std::int64_t big =
      16 + 8 * a16(6 * 1920) + 8 * a16(6 * 1080) + 8 * a16(1920 * 2160 * 4) + 4 * a16(1920 * 4);
  struct Case {
    IppiRect src, dst;
    int channels;
    uint32_t code;
    IppStatus status;
    std::int64_t size;  // -1: left alone
  };
  // Overflowing plans fail with a size error yet set size to 0; bad rectangles, channel counts and
  // codes leave it alone; the two ippStsNoAntialiasing cases still get a size.
  const Case cases[] = {
      {{0, 0, 3840, 2160}, {0, 0, 1920, 1080}, 4, kAaLinear, ippStsNoErr, big},
      // Upscaling keeps the unit radius; 3 x 3 -> 5 x 5 Lanczos (r0 3), 3 channels.
      {{0, 0, 3, 3},
       {0, 0, 5, 5},
       3,
       0x20000010,
       ippStsNoErr,
       16 + 8 * a16(8 * 5) + 8 * a16(8 * 5) + 8 * a16(5 * 3 * 3) + 4 * a16(5 * 3)},
      // Reduction by 2.5 with cubic: ceil(5) = 5.
      {{0, 0, 10, 4},
       {0, 0, 4, 4},
       1,
       0x20000004,
       ippStsNoErr,
       16 + 8 * a16(12 * 4) + 8 * a16(6 * 4) + 8 * a16(4 * 4) + 4 * a16(4)},
      {{0, 0, 10, 4},
       {0, 0, 4, 4},
       4,
       0x20000001,
       ippStsNoAntialiasing,
       16 + 4 * (a16(4) + a16(4))},
      {{0, 0, 10, 4}, {0, 0, 4, 4}, 4, 0x20000008, ippStsNoAntialiasing, 16 + 8 * 4 * a16(10)},
      {{0, 0, 10, 4}, {0, 0, 4, 4}, 4, 8, ippStsNoErr, 16 + 8 * 4 * a16(10)},
      {{0, 0, 60000, 60000}, {0, 0, 30000, 30000}, 4, kAaLinear, ippStsSizeErr, 0},
      {{0, 0, 2147483647, 2147483647},
       {0, 0, 2147483647, 2147483647},
       4,
       kAaLinear,
       ippStsSizeErr,
       0},
      {{0, 0, 2147483647, 2147483647}, {0, 0, 1, 1}, 4, 0x20000010, ippStsSizeErr, 0},
      {{0, 0, 10, 4}, {0, 0, 0, 4}, 4, kAaLinear, ippStsSizeErr, -1},
      {{0, -1, 10, 4}, {0, 0, 4, 4}, 4, kAaLinear, ippStsSizeErr, -1},
      {{0, 0, 10, 4}, {0, 0, 4, 4}, 2, kAaLinear, ippStsNumChannelsErr, -1},
      {{0, 0, 10, 4}, {0, 0, 4, 4}, 4, 0xA0000002, ippStsInterpolationErr, -1},
      {{0, 0, 10, 0}, {0, 0, 4, 4}, 2, 3, ippStsSizeErr, -1},  // size before channels and code
  };
  for (const Case& c : cases) {
    // Seeded with -1 so a case that expects the size left alone can tell whether it was written.
    int size = -1;
    EXPECT_EQ(ippiResizeGetBufferSize(c.src, c.dst, c.channels, c.code, &size), c.status)
        << c.src.width << "x" << c.src.height << " code " << std::hex << c.code;
    EXPECT_EQ(size, c.size) << c.src.width << "x" << c.src.height << " code " << std::hex << c.code;
  }
  // A null size pointer is reported before the size, channel and code errors in the same call.
  EXPECT_EQ(ippiResizeGetBufferSize({0, 0, 0, 0}, {0, 0, 0, 0}, 2, 3, nullptr), ippStsNullPtrErr);
}

// Calls the resampler on a whole-image source with a buffer of exactly the queried size.
IppStatus resample(const testkit::Image& src, testkit::Image& dst, IppiRect dst_roi, double fx,
                   double fy, double sx, double sy, uint32_t code, int variant = -1) {
  // The source rectangle is always the whole image, and the buffer is sized for exactly this pair
  // of rectangles.
  const IppiRect src_roi{0, 0, src.width, src.height};
  WorkBuffer buffer = work_buffer(src_roi, dst_roi, code);
  // A negative variant goes through the public entry; any other value indexes kResizeKernels and
  // runs that level's kernels directly.
  if (variant < 0)
    return ippiResizeScaleShift_8u_C4R(src.origin(), src.size(), src.step, src_roi, dst.origin(),
                                       dst.step, dst_roi, fx, fy, sx, sy, code, buffer.data());
  return resize_scale_shift_8u_c4(kResizeKernels[variant], src.origin(), src.size(), src.step,
                                  src_roi, dst.origin(), dst.step, dst_roi, fx, fy, sx, sy, code,
                                  buffer.data());
}

// Channel ch of each pixel holds the grey value plus ch, so a swapped or mixed channel shows in
// the bytes; values past 255 wrap as uint8_t.
testkit::Image image_of(IppiSize size, const std::vector<uint8_t>& grey) {
  testkit::Image image = testkit::filled_image(size, 0, 4, 0);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      for (int ch = 0; ch < 4; ++ch)
        image.at(x, y)[ch] = static_cast<uint8_t>(grey[y * size.width + x] + ch);
  return image;
}

TEST(ResizeScaleShift, UnitFactorAveragesEachPixelWithItsRightAndLowerNeighbours) {
  // clang-format off
  const testkit::Image src = image_of({3, 2}, {
      0,  40, 100,
      80, 120, 20});
  // clang-format on
  testkit::Image dst = testkit::filled_image({3, 2}, 0, 4, 0xEE);
  // At factor 1 the centre of pixel X maps to X + 0.5, halfway between columns X and X + 1, so
  // each axis weighs the two by 1/2.
  ASSERT_EQ(resample(src, dst, {0, 0, 3, 2}, 1, 1, 0, 0, kAaLinear), ippStsNoErr);
  // (0 + 40 + 80 + 120) / 4 = 60; the last column and row repeat the edge pixel.
  // clang-format off
  const testkit::Image want = image_of({3, 2}, {
      60, 70, 60,
      100, 70, 20});
  // clang-format on
  EXPECT_TRUE(testkit::same_region(dst.origin(), dst.step, want.origin(), want.step, {3, 2}, 4));
}

// One row repeated down the image, so the vertical pass at factor 1 changes nothing.
testkit::Image striped(const std::vector<uint8_t>& row, int height) {
  std::vector<uint8_t> grey;
  for (int y = 0; y < height; ++y)
    grey.insert(grey.end(), row.begin(), row.end());
  return image_of({static_cast<int>(row.size()), height}, grey);
}

TEST(ResizeScaleShift, UpscaleByTwoWeighsThreeQuartersAndOneQuarter) {
  const testkit::Image src = striped({0, 200, 100}, 6);
  testkit::Image dst = testkit::filled_image({6, 6}, 0, 4, 0);
  ASSERT_EQ(resample(src, dst, {0, 0, 6, 6}, 2, 1, 0, 0, kAaLinear), ippStsNoErr);
  // c = 0.25: 0.75 x 0 + 0.25 x 200 = 50; c = 0.75: 150; c = 1.25: 175; 1.75: 125; then the
  // clamped edge 100, 100.
  const uint8_t want[6] = {50, 150, 175, 125, 100, 100};
  for (int x = 0; x < 6; ++x)
    EXPECT_EQ(dst.at(x, 3)[0], want[x]) << x;
  // Channel 2 holds grey + 2 and the weights sum to 1: 0.25 × 2 + 0.75 × 202 = 152.
  EXPECT_EQ(dst.at(1, 0)[2], 152);  // channels alike
}

TEST(ResizeScaleShift, ReductionByFourUsesTheWidenedTent) {
  // Column 4X + 2 is the centre; taps 4X - 1 .. 4X + 5 weigh 1 2 3 4 3 2 1 (sum 16).
  std::vector<uint8_t> row(16, 0);
  row[7] = 160;  // destination column 1 (centre 6): weight 3/16 -> 30; column 2: 1/16 -> 10
  row[12] = 32;  // destination columns 2 (centre 10) and 3 (centre 14): weight 2/16 -> 4
  const testkit::Image src = striped(row, 4);
  testkit::Image dst = testkit::filled_image({4, 1}, 0, 4, 0);
  // All four source rows are alike and the vertical weights are normalised, so the one output row
  // equals the horizontal pass alone.
  ASSERT_EQ(resample(src, dst, {0, 0, 4, 1}, 0.25, 0.25, 0, 0, kAaLinear), ippStsNoErr);
  // Column 0 centres at 2 and its taps end at 6, one short of the 160 at column 7; taps left of
  // the image clamp to column 0, which is zero.
  EXPECT_EQ(dst.at(0, 0)[0], 0);
  EXPECT_EQ(dst.at(1, 0)[0], 30);
  // Both contributions add: 10 from column 7 and 4 from column 12.
  EXPECT_EQ(dst.at(2, 0)[0], 14);
  EXPECT_EQ(dst.at(3, 0)[0], 4);
}

TEST(ResizeScaleShift, WritesOnlyTheCoveredPartOfTheDestination) {
  std::mt19937 rng(7);
  const testkit::Image src = testkit::random_image(rng, {4, 4}, 0);
  testkit::Image dst = testkit::random_image(rng, {12, 10}, 1);
  const testkit::Image before = dst;
  // The source maps to x 3..11, y 2..10 at factor 2 with shift (3, 2); the rectangle asks 0..12.
  ASSERT_EQ(resample(src, dst, {0, 0, 12, 10}, 2, 2, 3, 2, kAaLinear), ippStsNoErr);
  // The loop also visits the ring one pixel outside the 12 × 10 rectangle; only x 3 .. 10, y 2 ..
  // 9 may change.
  for (int y = -1; y <= 10; ++y)
    for (int x = -1; x <= 12; ++x) {
      const bool written = x >= 3 && x < 11 && y >= 2 && y < 10;
      if (!written) {
        EXPECT_EQ(0, std::memcmp(dst.at(x, y), before.at(x, y), 4)) << x << "," << y;
      }
    }
  // The first written row's eight pixels must not all keep their old bytes.
  EXPECT_NE(0, std::memcmp(dst.at(3, 2), before.at(3, 2), 4 * 8));
}

TEST(ResizeScaleShift, ChecksInOrder) {
  std::mt19937 rng(3);
  const testkit::Image src = testkit::random_image(rng, {8, 8}, 0);
  testkit::Image dst = testkit::random_image(rng, {8, 8}, 0);
  const testkit::Image before = dst;
  // One fixed buffer of 1 << 16 bytes serves every case instead of a queried one.
  std::vector<uint8_t> buffer(1 << 16);
  struct Case {
    bool null_src, null_buffer;
    IppiSize size;
    IppiRect s, d;
    double fx, fy, sx;
    uint32_t code;
    IppStatus status;
  };
  const IppiRect whole{0, 0, 8, 8};
  // Each case also breaks a later check, so the status shows which check comes first: a zero width
  // with a zero factor and an invalid code gives a size error, a zero factor with an invalid code
  // a factor error.
  const Case cases[] = {
      {true, false, {8, 8}, whole, whole, 1, 1, 0, kAaLinear, ippStsNullPtrErr},
      {false, true, {8, 8}, whole, whole, 1, 1, 0, kAaLinear, ippStsNullPtrErr},
      {false, false, {0, 8}, whole, whole, 0, 1, 0, 3, ippStsSizeErr},
      {false, false, {8, 8}, {-1, 0, 8, 8}, whole, 1, 1, 0, kAaLinear, ippStsSizeErr},
      {false, false, {8, 8}, whole, {0, 0, 8, 0}, 1, 1, 0, kAaLinear, ippStsSizeErr},
      {false, false, {8, 8}, whole, whole, 0, 1, 0, 3, ippStsResizeFactorErr},
      {false, false, {8, 8}, whole, whole, 1, kNaN, 0, kAaLinear, ippStsResizeFactorErr},
      {false, false, {8, 8}, whole, whole, kInf, 1, 0, kAaLinear, ippStsResizeFactorErr},
      {false, false, {8, 8}, whole, whole, 2, 1, 0, 3, ippStsInterpolationErr},
      {false, false, {8, 8}, whole, whole, 2, 1, 0, 0x60000002, ippStsInterpolationErr},
      {false, false, {8, 8}, whole, whole, 2, 1, 0, 8, ippStsResizeFactorErr},  // super enlarging
      {false, false, {8, 8}, {8, 0, 2, 2}, whole, 1, 1, 0, kAaLinear, ippStsWrongIntersectROI},
      {false, false, {8, 8}, {0, 9, 2, 2}, whole, 1, 1, 0, kAaLinear, ippStsWrongIntersectROI},
      {false, false, {8, 8}, whole, whole, 0.05, 1, 0, kAaLinear, ippStsNoOperation},
      {false, false, {8, 8}, whole, whole, 1, 1, 8, kAaLinear, ippStsNoOperation},
      {false, false, {8, 8}, whole, whole, 1, 1, kNaN, kAaLinear, ippStsNoOperation},
      {false, false, {8, 8}, whole, whole, 1, 1, -kInf, kAaLinear, ippStsNoOperation},
      {false, false, {8, 8}, whole, whole, 1, 1, 0, 0x20000001, ippStsNoAntialiasing},
      {false, false, {8, 8}, whole, whole, 0.5, 1, 0, 0x20000008, ippStsNoAntialiasing},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, so each comparison sees only that case's writes.
    testkit::Image out = before;
    const IppStatus status = ippiResizeScaleShift_8u_C4R(
        c.null_src ? nullptr : src.origin(), c.size, src.step, c.s, out.origin(), out.step, c.d,
        c.fx, c.fy, c.sx, 0, c.code, c.null_buffer ? nullptr : buffer.data());
    EXPECT_EQ(status, c.status) << "fx " << c.fx << " code " << std::hex << c.code;
    // Errors, empty mappings and a source rectangle outside the image must leave every destination
    // byte as it was; e.g. factor 0.05 maps 8 columns to 0.4, which rounds to none, and shift 8
    // puts them at 8 .. 16, past the rectangle.
    if (status < 0 || status == ippStsNoOperation || status == ippStsWrongIntersectROI) {
      EXPECT_EQ(out.bytes, before.bytes);
    }
  }
  // A null destination is reported too, with every other argument valid.
  EXPECT_EQ(ippiResizeScaleShift_8u_C4R(src.origin(), {8, 8}, src.step, whole, nullptr, 0, whole, 1,
                                        1, 0, 0, kAaLinear, buffer.data()),
            ippStsNullPtrErr);
}

TEST(ResizeScaleShift, RefusesAPlanLargerThanTheQueriedBuffer) {
  // A factor far below the rectangles' ratio widens the taps past what the query counted.
  std::mt19937 rng(5);
  const testkit::Image src = testkit::random_image(rng, {4000, 1}, 0);
  testkit::Image dst = testkit::random_image(rng, {4000, 1}, 0);
  const testkit::Image before = dst;
  // At factor 1e-6 the 4000 columns map to 0.498 .. 0.502, which rounds to one output column with
  // a radius of 1 / 1e-6 = 1e6 source columns, far past what the query counted for 4000 to 4000,
  // so the call must return ippStsMemAllocErr.
  EXPECT_EQ(resample(src, dst, {0, 0, 4000, 1}, 1e-6, 1, 0.498, 0, kAaLinear), ippStsMemAllocErr);
  // Mapped to 0.49999999995 .. + 4e-297: one column, a radius of 1e300.
  EXPECT_EQ(resample(src, dst, {0, 0, 4000, 1}, 1e-300, 1, 0.49999999995, 0, kAaLinear),
            ippStsMemAllocErr);
  // Neither refused call writes anything.
  EXPECT_EQ(dst.bytes, before.bytes);
}

// ---- The antialiased rule, followed literally ----

struct Axis {
  std::vector<std::vector<int>> index;
  std::vector<std::vector<float>> weight;
};

// Distance d is already scaled; mode 4 is a cubic that is 1 at 0 and 0 at 1 and 2 (1 + 1 × (0.5 -
// 1 - 0.5) = 0), mode 16 a sinc windowed by sinc(d / 3) out to 3, and every other mode the tent 1
// - d.
double oracle_kernel(uint32_t mode, double d) {
  const auto sinc = [](double t) { return t == 0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t); };
  if (mode == 4) {
    if (d < 1) return 1 + d * (0.5 * d * d - d - 0.5);
    if (d < 2) return 1 + d * (-d * d / 6 + d - 11.0 / 6);
    return 0;
  }
  if (mode == 16) return d < 3 ? sinc(d) * sinc(d / 3) : 0;
  return std::max(1 - d, 0.0);
}

// Maps output centre X + 0.5 back to c = (X + 0.5) / factor - shift / factor; when reducing, the
// radius grows to r0 / factor and distances and weights scale by factor. E.g. factor 0.5, X = 1: c
// = 3, r = 2, taps 1 .. 5 weigh 0, 0.5, 1, 0.5, 0 times 0.5, normalised to 0, 0.25, 0.5, 0.25, 0.
Axis oracle_axis(uint32_t mode, double factor, double shift, int size, int first, int count) {
  const double r0 = mode == 4 ? 2 : mode == 16 ? 3 : 1;
  const double inv = 1 / factor, off = -shift / factor;
  const double r = inv >= 1 ? r0 * inv : r0, s = inv >= 1 ? 1 / inv : 1;
  Axis axis;
  for (int X = first; X < first + count; ++X) {
    const double c = (X + 0.5) * inv + off;
    // The first tap is the integer at or above c - r when that is positive, else the one at or
    // below it, so c - r = -0.5 starts at -1; the last tap is c + r truncated toward zero.
    const double k0 = c - r > 0 ? std::ceil(c - r) : std::floor(c - r);
    const double k1 = std::trunc(c + r);
    std::vector<double> raw;
    std::vector<int> index;
    double sum = 0;
    for (double k = k0; k <= k1; ++k) {
      const double w = oracle_kernel(mode, std::fabs(c - k) * s) * s;
      // Each weight is kept rounded to float while the sum adds the unrounded doubles; the
      // quotient is rounded to float again.
      raw.push_back(static_cast<float>(w));
      sum += w;
      // Indices beyond the image clamp to its edge, so an edge pixel weighs in once for each tap
      // that falls beyond it.
      index.push_back(static_cast<int>(std::clamp(k, 0.0, size - 1.0)));
    }
    std::vector<float> weight;
    for (double w : raw)
      weight.push_back(static_cast<float>(w / sum));
    axis.index.push_back(index);
    axis.weight.push_back(weight);
  }
  return axis;
}

// The output span is the mapped source cut to the rectangle, with corners rounded as
// ippiResizeGetDstRect rounds them; the horizontal pass then runs over every source row, not just
// the rows some output reads.
void oracle_resample(const testkit::Image& src, testkit::Image& dst, IppiRect d, double fx,
                     double fy, double sx, double sy, uint32_t mode) {
  const double dx0 = std::max(0 * fx + sx, double(d.x));
  const double dx1 = std::min(src.width * fx + sx, double(d.x) + d.width);
  const double dy0 = std::max(0 * fy + sy, double(d.y));
  const double dy1 = std::min(src.height * fy + sy, double(d.y) + d.height);
  // Negative corners become 0; an empty span writes nothing, as in the no-operation case.
  const int x0 = std::max(0, int(std::trunc(dx0 + 0.4999999999)));
  const int x1 = std::max(0, int(std::trunc(dx1 + 0.5000000001)));
  const int y0 = std::max(0, int(std::trunc(dy0 + 0.4999999999)));
  const int y1 = std::max(0, int(std::trunc(dy1 + 0.5000000001)));
  if (x0 >= x1 || y0 >= y1) return;
  const Axis xs = oracle_axis(mode, fx, sx, src.width, x0, x1 - x0);
  const Axis ys = oracle_axis(mode, fy, sy, src.height, y0, y1 - y0);
  // Four values per output column, stored row by row in one float array that holds every source
  // row.
  const int values = 4 * (x1 - x0);
  std::vector<float> intermediate(static_cast<std::size_t>(values) * src.height);
  for (int row = 0; row < src.height; ++row)
    for (int i = 0; i < x1 - x0; ++i)
      for (int ch = 0; ch < 4; ++ch) {
        double t = 0;
        for (std::size_t j = 0; j < xs.index[i].size(); ++j)
          t += double(src.at(xs.index[i][j], row)[ch]) * double(xs.weight[i][j]);
        intermediate[row * values + 4 * i + ch] = static_cast<float>(t);
      }
  for (int r = 0; r < y1 - y0; ++r)
    for (int v = 0; v < values; ++v) {
      float acc = 0;
      for (std::size_t j = 0; j < ys.index[r].size(); ++j)
        acc += intermediate[ys.index[r][j] * values + v] * ys.weight[r][j];
      // Adding 0.5000001 and then truncating sends floats just below a half upward: the float just
      // below 0.5, 0.49999997, becomes 1.00000007 and gives byte 1.
      const double rounded = double(acc) + 0.5000001;
      // Sums at or below zero give 0 and at or above 255 give 255.
      dst.at(x0, y0 + r)[v] = rounded <= 0 ? 0 : rounded >= 255 ? 255 : uint8_t(rounded);
    }
}

struct RandomCase {
  IppiSize src_size;
  IppiRect dst_roi;
  double fx, fy, sx, sy;
};

// Sources of 1 .. 37 × 1 .. 12; fx comes from 0.05 .. 4.00 one time in four, otherwise from the
// list like fy; one case in three gets shifts in -2.0 .. 6.0.
RandomCase random_case(std::mt19937& rng) {
  static const double kFactors[] = {0.25, 0.3, 0.5, 0.77, 1.0, 1.5, 2.0, 3.3, 0.125};
  RandomCase c;
  c.src_size = {testkit::uniform(rng, 1, 37), testkit::uniform(rng, 1, 12)};
  c.fx = testkit::uniform(rng, 0, 3) == 0 ? testkit::uniform(rng, 5, 400) / 100.0
                                          : kFactors[testkit::uniform(rng, 0, 8)];
  c.fy = kFactors[testkit::uniform(rng, 0, 8)];
  const bool shifted = testkit::uniform(rng, 0, 2) == 0;
  c.sx = shifted ? testkit::uniform(rng, -20, 60) / 10.0 : 0;
  c.sy = shifted ? testkit::uniform(rng, -20, 60) / 10.0 : 0;
  // The rectangle reaches 6 pixels past the unshifted mapped source and starts at an offset of 0
  // .. 2, so outputs near and outside its edges occur; e.g. width 10 at 0.3 gives int(9) = 9.
  const int w = std::max(1, int(c.src_size.width * c.fx + 6));
  const int h = std::max(1, int(c.src_size.height * c.fy + 6));
  c.dst_roi = {testkit::uniform(rng, 0, 2), testkit::uniform(rng, 0, 2), w, h};
  return c;
}

TEST(ResizeScaleShift, AntialiasedPathFollowsTheRuleLiterally) {
  // Fixed cases first: a wide strip into a few columns (a plan that only fits the buffer when
  // read straight from the bytes), one pixel in and out, then random sizes, factors and shifts.
  const RandomCase fixed[] = {
      {{200, 1}, {0, 0, 3, 1}, 0.015, 1, 0, 0},
      {{1, 1}, {0, 0, 5, 5}, 5, 5, 0, 0},
      {{37, 5}, {0, 0, 1, 1}, 1 / 37.0, 0.2, 0, 0},
  };
  // Seeds 151 .. 153 take the fixed cases in order; the seed still draws the image.
  for (uint32_t seed = 1; seed <= 153; ++seed) {
    std::mt19937 rng(seed);
    const RandomCase c = seed > 150 ? fixed[seed - 151] : random_case(rng);
    // Every third seed whose source is at least 6 × 6 uses mode 4 when odd and 16 when even; all
    // other seeds use 2.
    const uint32_t mode = seed % 3 == 0 && c.src_size.width >= 6 && c.src_size.height >= 6
                              ? (seed % 2 ? 4u : 16u)
                              : 2u;
    const testkit::Image src = testkit::random_image(rng, c.src_size, 0);
    // The canvas ends where the rectangle ends and starts random and identical in both images, so
    // bytes the resampler must leave alone are compared too.
    const IppiSize canvas{c.dst_roi.x + c.dst_roi.width, c.dst_roi.y + c.dst_roi.height};
    testkit::Image got = testkit::random_image(rng, canvas, 0);
    testkit::Image want = got;
    const IppStatus status =
        resample(src, got, c.dst_roi, c.fx, c.fy, c.sx, c.sy, ippInterpAntialias | mode);
    // Any warning is accepted; only an error stops the case.
    ASSERT_GE(status, 0);
    oracle_resample(src, want, c.dst_roi, c.fx, c.fy, c.sx, c.sy, mode);
    ASSERT_TRUE(testkit::same_region(got.origin(), got.step, want.origin(), want.step, canvas, 4))
        << "seed " << seed << " mode " << mode << " " << c.src_size.width << "x"
        << c.src_size.height << " f " << c.fx << "," << c.fy << " shift " << c.sx << "," << c.sy;
  }
}

TEST(ResizeScaleShift, EveryVariantGivesTheReferenceBytes) {
  static const uint32_t kCodes[] = {0x20000002, 0x20000004, 0x20000005, 0x20000006, 0x20000007,
                                    0x20000010, 2,          4,          16};
  // Wide rows too: blocks of columns over several chunks of widened pixels, and taps spanning
  // more than a chunk.
  const RandomCase wide[] = {
      {{700, 3}, {0, 0, 310, 3}, 0.43, 1, 0.2, 0},
      {{1000, 2}, {1, 0, 5, 2}, 0.003, 1, 0, 0},
      {{300, 2}, {0, 0, 820, 5}, 2.7, 2.5, -3, 0},
  };
  for (uint32_t seed = 1; seed <= 303; ++seed) {
    std::mt19937 rng(seed);
    RandomCase c = random_case(rng);
    // The rectangle keeps the size random_case drew from the old width, so the mapped source may
    // now overhang it or fall short of it.
    c.src_size.width = testkit::uniform(rng, 1, 70);  // past every vector width
    if (seed > 300) c = wide[seed - 301];
    const uint32_t code = kCodes[seed % 9];
    const testkit::Image src = testkit::random_image(rng, c.src_size, 0);
    const IppiSize canvas{c.dst_roi.x + c.dst_roi.width, c.dst_roi.y + c.dst_roi.height};
    const testkit::Image untouched = testkit::random_image(rng, canvas, 0);
    testkit::Image want = untouched;
    // kGeneric's bytes and status are the reference; every runnable variant must return the same
    // status, warnings included, and identical bytes.
    const IppStatus status = resample(src, want, c.dst_roi, c.fx, c.fy, c.sx, c.sy, code, kGeneric);
    ASSERT_GE(status, 0);
    for (int variant : testkit::runnable_variants()) {
      testkit::Image got = untouched;
      ASSERT_EQ(resample(src, got, c.dst_roi, c.fx, c.fy, c.sx, c.sy, code, variant), status);
      ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", seed " << seed;
    }
  }
}

// The vertical pass alone: any count of values (not only whole pixels, so every tail of the
// vector loops), and sums far outside 0..255, up to past the int range, that every level must
// hold to 0 and 255 as the reference's comparisons do.
TEST(ResizeKernels, EveryLevelGivesTheReferenceColumns) {
  struct Case {
    std::vector<std::vector<float>> rows;
    std::vector<float> weight;
    int count;
  };
  // 600 generated cases; the bytes each level returns must match across levels.
  testkit::expect_every_level_matches(
      600,
      [](std::mt19937& rng) {
        // Scales 1e4 and 1e8 push sums to about 6e10, past the int range; 0 selects the rounding
        // case below.
        static const float kScales[] = {1, 1, 1, 1e4f, 1e8f, 0};
        const float scale = kScales[testkit::uniform(rng, 0, 5)];
        std::uniform_real_distribution<float> value(-300, 600), weight(-1.5f, 1.5f);
        Case c;
        c.count = testkit::uniform(rng, 1, 80);
        // The rounding case uses a single row.
        c.rows.resize(scale == 0 ? 1 : testkit::uniform(rng, 1, 6));
        for (std::vector<float>& row : c.rows)
          for (int v = 0; v < c.count; ++v)
            // Scale 0: one tap of weight 1 over values just below a half, where the rounding
            // constant 0.5000001 (not 0.5) decides.
            row.push_back(scale == 0 ? std::nextafter(testkit::uniform(rng, 0, 2) + 0.5f, 0.0f)
                                     : value(rng) * scale);
        for (std::size_t j = 0; j < c.rows.size(); ++j)
          c.weight.push_back(scale == 0 ? 1.0f : weight(rng));
        return c;
      },
      [](const Case& c, int level) {
        std::vector<const float*> rows;
        for (const std::vector<float>& row : c.rows)
          rows.push_back(row.data());
        std::vector<float> acc(c.count);
        std::vector<uint8_t> out(c.count);
        kResizeKernels[level].column(rows.data(), c.weight.data(), static_cast<int>(rows.size()),
                                     c.count, acc.data(), out.data());
        return out;
      });
}

// The vector levels round their float sums in single precision; every float within 24 steps of
// each threshold n - 0.5 (n = 0..256, where byte 1 starts 3 steps below a half) and of 0, as one
// tap of weight 1, must give the reference's byte, at every position of the vector loops.
TEST(ResizeKernels, EveryLevelRoundsTheFloatsAroundEachHalfAsTheReference) {
  // For each n, 24 floats step down from n - 0.5 and 24 step up, the start pushed twice: 257 × 48
  // = 12336 values, and 12342 with the specials.
  std::vector<float> values;
  for (int n = 0; n <= 256; ++n) {
    float below = n - 0.5f, above = n - 0.5f;
    for (int step = 0; step < 24; ++step) {
      values.push_back(below);
      values.push_back(above);
      below = std::nextafter(below, -1000.0f);
      above = std::nextafter(above, 1000.0f);
    }
  }
  // Signed zeros, tiny magnitudes and ±3e9, which lies past the int range.
  for (const float special : {0.0f, -0.0f, 1e-30f, -1e-30f, 3e9f, -3e9f})
    values.push_back(special);
  const float* rows[] = {values.data()};
  const float weight[] = {1.0f};
  const int count = static_cast<int>(values.size());
  std::vector<float> acc(values.size());
  std::vector<uint8_t> want(values.size());
  // The generic level's bytes are the reference; acc is reused by every level.
  kResizeKernels[kGeneric].column(rows, weight, 1, count, acc.data(), want.data());
  for (int level : testkit::runnable_variants()) {
    std::vector<uint8_t> got(values.size());
    kResizeKernels[level].column(rows, weight, 1, count, acc.data(), got.data());
    // Each value sits at its own index, so the values near each threshold fall at different
    // positions of the vector loops.
    for (int v = 0; v < count; ++v)
      ASSERT_EQ(got[v], want[v]) << "level " << level << ", value " << values[v];
  }
}

// ---- Paths without antialiasing ----

TEST(ResizeScaleShift, NearestRepeatsPixels) {
  const testkit::Image src = image_of({2, 2}, {10, 20, 30, 40});
  testkit::Image dst = testkit::filled_image({4, 4}, 0, 4, 0);
  // At factor 2 each source pixel fills a 2 × 2 block.
  ASSERT_EQ(resample(src, dst, {0, 0, 4, 4}, 2, 2, 0, 0, ippInterpNearest), ippStsNoErr);
  const testkit::Image want =
      image_of({4, 4}, {10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40});
  EXPECT_TRUE(testkit::same_region(dst.origin(), dst.step, want.origin(), want.step, {4, 4}, 4));
}

TEST(ResizeScaleShift, SuperSamplingAveragesCoveredArea) {
  // Factor 0.5: output pixel X covers source [2X, 2X + 2], so pixel 2X + 1 counts fully and its
  // neighbours by half (the edge pixels also cover what lies beyond the image).
  const testkit::Image src = striped({0, 100, 40, 200, 0, 0}, 6);
  testkit::Image dst = testkit::filled_image({3, 3}, 0, 4, 0);
  ASSERT_EQ(resample(src, dst, {0, 0, 3, 3}, 0.5, 0.5, 0, 0, ippInterpSuper), ippStsNoErr);
  EXPECT_EQ(dst.at(0, 1)[0], 60);   // (0 / 2 + 100 + 40 / 2) / 2
  EXPECT_EQ(dst.at(1, 1)[0], 110);  // (40 / 2 + 200 + 0 / 2) / 2
  // Column 2 covers source 4 .. 6, where every pixel is zero.
  EXPECT_EQ(dst.at(2, 1)[0], 0);
  // Uniform images stay uniform at any factor.
  const testkit::Image grey = testkit::filled_image({9, 7}, 0, 4, 77);
  testkit::Image small = testkit::filled_image({4, 3}, 0, 4, 0);
  // Shifted by 0.1, the grey source maps to x 0.1 .. 3.7 and y 0 .. 2.59, which round to all 4 × 3
  // pixels, so every byte is written and must stay 77.
  ASSERT_EQ(resample(grey, small, {0, 0, 4, 3}, 0.4, 0.37, 0.1, 0, ippInterpSuper), ippStsNoErr);
  for (uint8_t byte : small.bytes)
    EXPECT_EQ(byte, 77);
}

TEST(ResizeScaleShift, EdgeFlagsBlendThePartlyCoveredBorder) {
  // A white 2 x 2 source at factor 1 with shift 0.25: it covers x and y 0.25 .. 2.25. Whole
  // pixels 1 is written; column and row 0 are covered by 0.75, column and row 2 by 0.25.
  const testkit::Image src = testkit::filled_image({2, 2}, 0, 4, 200);
  // Both flags give the same alpha; only smoothing also scales the colour channels by the
  // coverage.
  for (uint32_t flag : {ippInterpEdgeSmooth, ippInterpEdgeCoverage}) {
    testkit::Image dst = testkit::filled_image({4, 4}, 0, 4, 0);
    ASSERT_EQ(resample(src, dst, {0, 0, 4, 4}, 1, 1, 0.25, 0.25, flag | ippInterpNearest),
              ippStsNoErr);
    EXPECT_EQ(dst.at(1, 1)[0], 200);
    const bool smooth = flag == ippInterpEdgeSmooth;
    EXPECT_EQ(dst.at(0, 1)[0], smooth ? 150 : 200);  // 0.75 x 200 over 0
    EXPECT_EQ(dst.at(0, 1)[3], 150);
    EXPECT_EQ(dst.at(2, 1)[3], 50);
    EXPECT_EQ(dst.at(1, 2)[3], 50);
    // 200 × 0.5625 = 112.5, which std::lround takes to 113.
    EXPECT_EQ(dst.at(0, 0)[3], std::lround(200 * 0.75 * 0.75));  // corner: both coverages
    // Column and row 3 lie past 2.25, so they keep the 0 they were filled with.
    EXPECT_EQ(dst.at(3, 3)[3], 0);                               // beyond the mapped source
  }
}

}  // namespace
}  // namespace qor
