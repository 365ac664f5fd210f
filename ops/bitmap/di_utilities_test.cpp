/*
 * Tests for the bitmap edits: each builds its input from a hand-made info header or testkit
 * bitmaps, makes one call, then compares every byte or pixel that could change with what the rules
 * predict, including inputs that must leave everything untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// A 40-byte info header with its size at offset 0, width at 4, height at 8 and bit count 32 at 14;
// the other fields stay zero.
std::vector<uint8_t> info_header(int32_t width, int32_t height) {
  std::vector<uint8_t> header(40, 0);
  const int32_t size = 40;
  const uint16_t bits = 32;
  std::memcpy(&header[0], &size, 4);
  std::memcpy(&header[4], &width, 4);
  std::memcpy(&header[8], &height, 4);
  std::memcpy(&header[14], &bits, 2);
  return header;
}

TEST(DIChangeAlphaWithValue, WritesOnlyTheAlphaBytesOfBottomUpBitmaps) {
  struct Case {
    int32_t width, height;
    std::vector<int> written;  // byte offsets that become the alpha value
  };
  // For 3 x 2 the stride is ((3 x 32 + 31) >> 3) & ~3 = 12, so the two rows fill 24 bytes and the
  // alpha lands on every fourth byte from 3 to 23; 1 x 1 writes byte 3 alone.
  const Case cases[] = {
      {3, 2, {3, 7, 11, 15, 19, 23}},
      {3, -2, {}},  // top-down: left alone
      {0, 2, {}},
      {-3, 2, {}},
      {1, 1, {3}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(24);
    // Each byte holds its own offset, so any byte left alone still equals i.
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> header = info_header(c.width, c.height);
    DIChangeAlphaWithValue(pixels.data(), header.data(), 0xAB);
    for (int i = 0; i < 24; ++i) {
      const bool written = std::find(c.written.begin(), c.written.end(), i) != c.written.end();
      EXPECT_EQ(pixels[i], written ? 0xAB : i) << c.width << "x" << c.height << ", byte " << i;
    }
  }
}

TEST(DIMakeBlackOnTransPixel, PaintsBlackWhereTheMaskIsFullyTransparent) {
  testkit::Bitmap dst(3, 2,
                      {0x12345678, 0x00000000, 0x80FFFFFF, 0xFFABCDEF, 0x01020304, 0x7F000001});
  testkit::Bitmap mask(3, 2,
                       {0x00FFFFFF, 0x01FFFFFF, 0x00000000, 0xFF000000, 0x00123456, 0x80FFFFFF});
  DIMakeBlackOnTransPixel(dst.get(), mask.get());
  // Mask pixels 0, 2 and 4 have alpha byte 0 and turn opaque black; mask pixel 1 has alpha 1 and
  // leaves its destination pixel alone.
  EXPECT_EQ(dst.pixels(), (std::vector<uint32_t>{0xFF000000, 0x00000000, 0xFF000000, 0xFFABCDEF,
                                                 0xFF000000, 0x7F000001}));
  EXPECT_EQ(mask.pixel(0, 0), 0x00FFFFFFu) << "the mask is not written";
}

// A wider mask is read by its own pitch: its row 1 starts at its own row 1, not width x 4 bytes
// into its row 0 as the destination's width would put it.
TEST(DIMakeBlackOnTransPixel, Regression_Issue6_WiderMaskIsReadByItsOwnPitch) {
  testkit::Bitmap dst(2, 2, {0x11111111, 0x22222222, 0x33333333, 0x44444444});
  // In its own row 0 the mask is transparent only at x = 1, so only destination pixel (1, 0) turns
  // black.
  testkit::Bitmap mask(4, 2,
                       {0xFF000000, 0x00000000, 0xFF000000, 0xFF000000,  //
                        0xFF000000, 0xFF000000, 0x00000000, 0x00000000});
  DIMakeBlackOnTransPixel(dst.get(), mask.get());
  EXPECT_EQ(dst.pixels(), (std::vector<uint32_t>{0x11111111, 0xFF000000, 0x33333333, 0x44444444}));
}

TEST(DIMakeBlackOnTransPixel, Regression_Issue6_WritesNothingUnlessBothAre32BitAndMaskCovers) {
  testkit::Bitmap dst(3, 3, std::vector<uint32_t>(9, 0x12345678));
  testkit::Bitmap narrow(2, 3, std::vector<uint32_t>(6, 0));
  testkit::Bitmap low(3, 2, std::vector<uint32_t>(6, 0));
  testkit::Bitmap grey;
  ImageAllocate(grey.get(), 3, 3, 8);
  testkit::Bitmap empty;
  // Each mask fails one check: too narrow, too short, 8-bit, no pixels, or null.
  for (void* mask : {narrow.get(), low.get(), grey.get(), empty.get(), static_cast<void*>(nullptr)})
    DIMakeBlackOnTransPixel(dst.get(), mask);
  // The roles reversed: an 8-bit destination, then a null one.
  DIMakeBlackOnTransPixel(grey.get(), dst.get());
  DIMakeBlackOnTransPixel(nullptr, dst.get());
  EXPECT_EQ(dst.pixels(), std::vector<uint32_t>(9, 0x12345678));
}

TEST(DIChangeContent, GivesTheObjectTheCallersPixels) {
  const std::vector<uint32_t> data = {0x01020304, 0x05060708, 0x090A0B0C,
                                      0x0D0E0F10, 0x11121314, 0x15161718};
  // Without a bitmap, the object first gets the 1 x 1 one; with a 7 x 7 24-bit one, it is replaced
  // outright.
  for (bool has_bitmap : {false, true}) {
    testkit::Bitmap image;
    if (has_bitmap) ImageAllocate(image.get(), 7, 7, 24);
    EXPECT_EQ(DIChangeContent(image.get(), 3, 2, const_cast<uint32_t*>(data.data())), 1);
    ASSERT_EQ(ImageGetWidth(image.get()), 3);
    ASSERT_EQ(ImageGetHeight(image.get()), 2);
    ASSERT_EQ(ImageGetBitCount(image.get()), 32);
    EXPECT_EQ(std::memcmp(ImageGetBits(image.get()), data.data(), 24), 0) << "memory order";
  }
}

TEST(DIReset, RemakesAOnePixelBitmapAndPassesTheResultOn) {
  testkit::Bitmap image(5, 4, std::vector<uint32_t>(20, 0xFFFFFFFF));
  EXPECT_EQ(DIReset(image.get()), 1);
  EXPECT_EQ(ImageGetWidth(image.get()), 1);
  EXPECT_EQ(ImageGetHeight(image.get()), 1);
  EXPECT_EQ(ImageGetBitCount(image.get()), 32);
  // With a null image, ImageReset's 0 comes straight back from DIReset.
  EXPECT_EQ(DIReset(nullptr), 0);
}

}  // namespace
