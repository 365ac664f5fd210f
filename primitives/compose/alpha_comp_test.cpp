/*
 * Checks the four-channel alpha composition kernels of every level the machine can run against the
 * generic level, over all twelve operation codes. The checks cover random regions of many widths,
 * an exhaustive grid of sample and alpha values, and a destination that is one of the sources. A
 * set of hand-worked single pixels pins the expected bytes. The order in which the public entry
 * point rejects bad arguments is also checked. Most tests call the kernels directly, so they skip
 * the argument checks and take the generic kernel's output as the expected bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "primitives/compose/compose.h"
#include "primitives/compose/compose_variants.h"
#include "primitives/core/status.h"
#include "tests/testkit/testkit.h"

namespace {

// Looks up the composition kernel of a level in the family table. Only levels from
// testkit::runnable_variants() or kGeneric are passed.
qor::AlphaCompKernel* alpha_comp(int level) {
  return qor::kComposeKernels[level].alpha_comp;
}
using qor::kGeneric;

// Widths around every vector length, with odd ones for the tails.
constexpr int kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 33};

TEST(AlphaComp, EveryVariantGivesTheReferenceBytes) {
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    std::mt19937 rng(seed);
    // Seeds 1 to 14 walk kWidths in order (seed 1 gives width 1, seed 14 gives 33); later seeds
    // draw widths from 1 to 70.
    const int width = seed <= std::size(kWidths) ? kWidths[seed - 1] : testkit::uniform(rng, 1, 70);
    const IppiSize roi{width, testkit::uniform(rng, 1, 5)};
    const testkit::Image a = testkit::random_image(rng, roi, 1);
    const testkit::Image b = testkit::random_image(rng, roi, 1);
    const testkit::Image canvas = testkit::random_image(rng, roi, 1);  // bytes are canaries
    // Codes 0 to 11 are every IppiAlphaType, straight and premultiplied.
    for (int op = 0; op < 12; ++op) {
      testkit::Image want = canvas;
      alpha_comp(kGeneric)(a.origin(), a.step, b.origin(), b.step, want.origin(), want.step, roi,
                           op);
      for (int variant : testkit::runnable_variants()) {
        testkit::Image got = canvas;
        alpha_comp(variant)(a.origin(), a.step, b.origin(), b.step, got.origin(), got.step, roi,
                            op);
        // The whole byte buffers are compared, so a variant that writes outside the region where
        // the generic kernel does not also fails here.
        ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << ", op " << op << ", seed "
                                         << seed << ", " << roi.width << "x" << roi.height;
      }
    }
  }
}

// Every (sample, alpha) pair of A against every alpha of B, so each rounding and saturation
// corner of the twelve rules is met by every variant.
TEST(AlphaComp, EveryVariantMatchesOnAllSampleAlphaPairs) {
  // A step of 1024 is 256 pixels of 4 bytes, so the rows are packed with no padding.
  const IppiSize roi{256, 256};
  std::vector<uint8_t> a(256 * 256 * 4), b(a.size());
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* pa = &a[(y * 256 + x) * 4];
      uint8_t* pb = &b[(y * 256 + x) * 4];
      // A's first sample and B's alpha both equal x, and A's alpha equals y, so every (A sample, A
      // alpha) pair appears exactly once.
      pa[0] = static_cast<uint8_t>(x), pa[1] = static_cast<uint8_t>(255 - x);
      pa[2] = static_cast<uint8_t>(x ^ y), pa[3] = static_cast<uint8_t>(y);
      pb[0] = static_cast<uint8_t>(y), pb[1] = static_cast<uint8_t>(255 - y);
      // x + y wraps in the cast; for example x = 200, y = 100 gives 300, stored as 44.
      pb[2] = static_cast<uint8_t>(x + y), pb[3] = static_cast<uint8_t>(x);
    }
  for (int op = 0; op < 12; ++op) {
    // want and got both start zeroed, so the comparison covers the whole buffer.
    std::vector<uint8_t> want(a.size());
    alpha_comp(kGeneric)(a.data(), 1024, b.data(), 1024, want.data(), 1024, roi, op);
    for (int variant : testkit::runnable_variants()) {
      std::vector<uint8_t> got(a.size());
      alpha_comp(variant)(a.data(), 1024, b.data(), 1024, got.data(), 1024, roi, op);
      ASSERT_EQ(got, want) << "variant " << variant << ", op " << op;
    }
  }
}

TEST(AlphaComp, DestinationMayBeEitherSource) {
  std::mt19937 rng(7);
  const IppiSize roi{37, 3};
  const testkit::Image a = testkit::random_image(rng, roi, 0);
  const testkit::Image b = testkit::random_image(rng, roi, 0);
  for (int op = 0; op < 12; ++op) {
    testkit::Image want = testkit::random_image(rng, roi, 0);
    // The expected bytes come from the checked public entry point into a separate image, and its
    // status must be ippStsNoErr.
    ASSERT_EQ(ippiAlphaComp_8u_C4R(a.origin(), a.step, b.origin(), b.step, want.origin(), want.step,
                                   roi, op),
              ippStsNoErr);
    for (int variant : testkit::runnable_variants()) {
      // Each variant gets a fresh copy of A, because the in-place call overwrites it.
      testkit::Image in_a = a;
      alpha_comp(variant)(in_a.origin(), in_a.step, b.origin(), b.step, in_a.origin(), in_a.step,
                          roi, op);
      EXPECT_TRUE(testkit::same_region(in_a.origin(), in_a.step, want.origin(), want.step, roi, 4))
          << "dst = A, variant " << variant << ", op " << op;
      testkit::Image in_b = b;
      // Here A is read unchanged while B is overwritten, so each pixel's inputs must be read
      // before that pixel is written.
      alpha_comp(variant)(a.origin(), a.step, in_b.origin(), in_b.step, in_b.origin(), in_b.step,
                          roi, op);
      EXPECT_TRUE(testkit::same_region(in_b.origin(), in_b.step, want.origin(), want.step, roi, 4))
          << "dst = B, variant " << variant << ", op " << op;
    }
  }
}

// One pixel of A over/in/... one pixel of B, written as 0xAARRGGBB.
uint32_t compose_one(uint32_t a, uint32_t b, int op, int variant) {
  uint8_t pa[4], pb[4], out[4];
  // On a little-endian host, 0xAARRGGBB lands as bytes B, G, R, A, which puts alpha in byte 3.
  std::memcpy(pa, &a, 4);
  std::memcpy(pb, &b, 4);
  // A step of 4 and a 1x1 region compose exactly one pixel.
  alpha_comp(variant)(pa, 4, pb, 4, out, 4, {1, 1}, op);
  uint32_t result;
  std::memcpy(&result, out, 4);
  return result;
}

// Worked example for transparent A over B = 0x80FFFFFF: each colour of 255 is premultiplied by
// alpha 128, giving 255 x 128 / 255 = 128, so the result is 0x80808080. For plus, 0xC0 + 0x80 =
// 0x140 saturates to 0xFF.
TEST(AlphaComp, TellingPixels) {
  struct Case {
    uint32_t a, b;
    int op;
    uint32_t want;
    const char* what;
  };
  // clang-format off
  const Case cases[] = {
      {0xFF102030, 0x80FFFFFF, ippAlphaOver, 0xFF102030, "opaque A is copied"},
      {0x00102030, 0x80FFFFFF, ippAlphaOver, 0x80808080, "transparent A leaves B premultiplied"},
      {0x80FFFFFF, 0xFFFFFFFF, ippAlphaOver, 0xFFFFFFFF, "255 at 128 over opaque white"},
      {0x80FFFFFF, 0xFF000000, ippAlphaOver, 0xFF808080, "255 at 128 over opaque black"},
      {0xFFC0C0C0, 0xFF808080, ippAlphaPlus, 0xFFFFFFFF, "plus saturates colour and alpha"},
      {0xFF102030, 0xFF050607, ippAlphaPlus, 0xFF152637, "plus below saturation"},
      {0xFF102030, 0x80FFFFFF, ippAlphaIn, 0x80081018, "in keeps A inside B's coverage"},
      {0xFF102030, 0x80FFFFFF, ippAlphaOut, 0x7F070F17, "out keeps A outside B's coverage"},
      {0x40FFFFFF, 0x20000000, ippAlphaATop, 0x20080808, "atop takes B's alpha"},
      {0xFFFFFFFF, 0xFFFFFFFF, ippAlphaXor, 0x00000000, "xor of two opaque pixels clears"},
      {0x80808080, 0xFFFFFFFF, ippAlphaOverPremul, 0xFFFFFFFF, "premultiplied over"},
      {0xFFFFFFFF, 0x80000000, ippAlphaInPremul, 0x80808080, "premultiplied in"},
      {0xFFFFFFFF, 0x80000000, ippAlphaOutPremul, 0x7F7F7F7F, "premultiplied out"},
      {0x40FFFFFF, 0xC0FFFFFF, ippAlphaATopPremul, 0xC0FFFFFF, "premultiplied atop saturates"},
      {0x40FFFFFF, 0x40FFFFFF, ippAlphaXorPremul, 0x5EFFFFFF, "premultiplied xor saturates colour"},
      {0xC0C0C0C0, 0x80808080, ippAlphaPlusPremul, 0xFFFFFFFF, "premultiplied plus saturates"},
  };
  // clang-format on
  for (const Case& c : cases)
    for (int variant : testkit::runnable_variants())
      EXPECT_EQ(compose_one(c.a, c.b, c.op, variant), c.want)
          << c.what << ", variant " << variant << std::hex << ", got 0x"
          << compose_one(c.a, c.b, c.op, variant);
}

// Each case breaks more than one rule, and the earliest check wins. A null A with a zero size and
// code 12 still gives ippStsNullPtrErr. A zero width with code 12 gives ippStsSizeErr.
TEST(AlphaComp, ChecksInOrder) {
  // out starts as 1, 2, 3, 4, so any write by a rejected call shows up in out[0].
  uint8_t a[4] = {}, b[4] = {}, out[4] = {1, 2, 3, 4};
  struct Case {
    const uint8_t *a, *b;
    uint8_t* dst;
    IppiSize roi;
    int op;
    IppStatus want;
  };
  const Case cases[] = {
      {nullptr, b, out, {0, 0}, 12, ippStsNullPtrErr},
      {a, nullptr, out, {1, 1}, 0, ippStsNullPtrErr},
      {a, b, nullptr, {1, 1}, 0, ippStsNullPtrErr},
      {a, b, out, {0, 1}, 12, ippStsSizeErr},
      {a, b, out, {1, -1}, 0, ippStsSizeErr},
      {a, b, out, {1, 1}, 12, ippStsAlphaTypeErr},
      {a, b, out, {1, 1}, -1, ippStsAlphaTypeErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ippiAlphaComp_8u_C4R(c.a, 4, c.b, 4, c.dst, 4, c.roi, c.op), c.want);
    EXPECT_EQ(out[0], 1) << "a failed check writes nothing";
  }
  // The new status code -50 must have its own text.
  EXPECT_STREQ(ippStatusToText(ippStsAlphaTypeErr),
               "ippStsAlphaTypeErr: Illegal type of image compositing operation.");
}

}  // namespace
