#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// Owns the object a conversion returns.
struct Converted {
  explicit Converted(void* source) : object(ConvertImgTo32B(source)) {}
  ~Converted() { ImageDestroy(object); }
  uint8_t* row(int y) const {
    return static_cast<uint8_t*>(ImageGetBits(object)) + y * ImageGetPitch(object);
  }
  // Pixel x of memory row y, as 0xAARRGGBB.
  uint32_t pixel(int x, int y) const {
    uint32_t value;
    std::memcpy(&value, row(y) + 4 * x, 4);
    return value;
  }
  void* object;
};

uint8_t* source_row(void* image, int y) {
  return static_cast<uint8_t*>(ImageGetBits(image)) + y * ImageGetPitch(image);
}

uint8_t* colour_table(void* image) {
  return static_cast<uint8_t*>(ImageGetHeader(image)) + 40;
}

void set_entry(void* image, int index, uint8_t blue, uint8_t green, uint8_t red) {
  uint8_t* entry = colour_table(image) + 4 * index;
  entry[0] = blue, entry[1] = green, entry[2] = red, entry[3] = 4;
}

TEST(ConvertImgTo32B, CutsTheWidthToAMultipleOfFour) {
  struct Case {
    int width, height, depth, want_width;
  };
  const Case cases[] = {{10, 2, 32, 8}, {3, 5, 24, 0}, {4, 1, 8, 4}, {7, 3, 1, 4}, {13, 2, 16, 12}};
  for (const Case& c : cases) {
    testkit::Bitmap source;
    ImageAllocate(source.get(), c.width, c.height, c.depth);
    Converted result(source.get());
    ASSERT_NE(result.object, nullptr);
    EXPECT_EQ(ImageGetWidth(result.object), c.want_width) << c.width << " at " << c.depth;
    EXPECT_EQ(ImageGetHeight(result.object), c.height);
    EXPECT_EQ(ImageGetBitCount(result.object), 32);
  }
}

TEST(ConvertImgTo32B, ExpandsPalettes) {
  {
    testkit::Bitmap source;
    ImageAllocate(source.get(), 4, 2, 8);
    set_entry(source.get(), 5, 1, 2, 3);
    set_entry(source.get(), 255, 9, 8, 7);
    source_row(source.get(), 1)[2] = 5;
    source_row(source.get(), 0)[3] = 255;
    Converted result(source.get());
    EXPECT_EQ(result.pixel(2, 1), 0xFF030201u);
    EXPECT_EQ(result.pixel(3, 0), 0xFF070809u);
  }
  {
    testkit::Bitmap source;
    ImageAllocate(source.get(), 4, 1, 4);
    set_entry(source.get(), 1, 10, 11, 12);
    set_entry(source.get(), 2, 20, 21, 22);
    source_row(source.get(), 0)[0] = 0x21;
    source_row(source.get(), 0)[1] = 0x12;
    Converted result(source.get());
    EXPECT_EQ(result.pixel(0, 0), 0xFF161514u);
    EXPECT_EQ(result.pixel(1, 0), 0xFF0C0B0Au);
    EXPECT_EQ(result.pixel(2, 0), 0xFF0C0B0Au);
    EXPECT_EQ(result.pixel(3, 0), 0xFF161514u);
  }
}

// A 1-bit row of width 12 holds a whole byte and a half: all 12 pixels are converted, the last
// four from the high nibble of the second byte, instead of being left as allocated.
TEST(ConvertImgTo32B, Regression_Issue6_OneBitRowConvertsItsLastPixels) {
  testkit::Bitmap source;
  ImageAllocate(source.get(), 12, 2, 1);
  set_entry(source.get(), 0, 0, 0, 0);
  set_entry(source.get(), 1, 255, 255, 255);
  source_row(source.get(), 0)[0] = 0b10000001;
  source_row(source.get(), 0)[1] = 0b01010000;
  source_row(source.get(), 1)[1] = 0b00001111;  // bits past the 12th pixel are not pixels
  Converted result(source.get());
  const uint32_t black = 0xFF000000, white = 0xFFFFFFFF;
  const uint32_t want_row0[12] = {white, black, black, black, black, black,
                                  black, white, black, white, black, white};
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(result.pixel(x, 0), want_row0[x]) << "column " << x;
    EXPECT_EQ(result.pixel(x, 1), black) << "column " << x;
  }
}

TEST(ConvertImgTo32B, CopiesTrueColourBytes) {
  std::mt19937 rng(5);
  for (int depth : {24, 32}) {
    for (int width : {4, 8, 12, 36, 37}) {
      testkit::Bitmap source;
      ImageAllocate(source.get(), width, 3, depth);
      const int bytes = depth / 8;
      for (int y = 0; y < 3; ++y)
        for (int i = 0; i < bytes * width; ++i)
          source_row(source.get(), y)[i] = rng() & 0xFF;
      Converted result(source.get());
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width - width % 4; ++x) {
          const uint8_t* in = source_row(source.get(), y) + bytes * x;
          const uint8_t* out = result.row(y) + 4 * x;
          ASSERT_EQ(std::memcmp(in, out, 3), 0) << depth << " bits, " << x << "," << y;
          ASSERT_EQ(out[3], depth == 32 ? in[3] : 255) << depth << " bits, " << x << "," << y;
        }
    }
  }
}

TEST(ConvertImgTo32B, SixteenBitPixelsTakeTheFollowingByte) {
  testkit::Bitmap source;
  ImageAllocate(source.get(), 5, 2, 16);  // pitch 12: two bytes of padding per row
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 12; ++i)
      source_row(source.get(), y)[i] = static_cast<uint8_t>(16 * y + i);
  Converted result(source.get());
  EXPECT_EQ(result.pixel(0, 0), 0xFF020100u);
  EXPECT_EQ(result.pixel(3, 0), 0xFF080706u);
  EXPECT_EQ(result.pixel(3, 1), 0xFF181716u);
}

// Width a multiple of 4 and no row padding: the byte after the last pixel of the last row lies
// past the source buffer, and counts as 0 rather than being read. 32 x 2 pixels of 16 bits fill
// the image library's 64-byte-rounded block exactly, so a read past it is outside the block.
TEST(ConvertImgTo32B, Regression_Issue6_SixteenBitLastPixelStaysInsideTheSource) {
  testkit::Bitmap source;
  ImageAllocate(source.get(), 32, 2, 16);
  ASSERT_EQ(ImageGetPitch(source.get()), 64);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 64; ++i)
      source_row(source.get(), y)[i] = static_cast<uint8_t>(64 * y + i);
  Converted result(source.get());
  EXPECT_EQ(result.pixel(31, 0), 0xFF403F3Eu) << "the next row's first byte is inside";
  EXPECT_EQ(result.pixel(31, 1), 0xFF007F7Eu);
}

TEST(ConvertImgTo32B, UnsupportedAndMissingSources) {
  EXPECT_EQ(ConvertImgTo32B(nullptr), nullptr);
  testkit::Bitmap empty;
  EXPECT_EQ(ConvertImgTo32B(empty.get()), nullptr);
  {
    // A 2-bit source: the allocated object comes back unconverted.
    testkit::Bitmap source;
    ImageAllocate(source.get(), 8, 2, 8);
    std::memset(source_row(source.get(), 0), 7, 8);
    const uint16_t two = 2;
    std::memcpy(static_cast<uint8_t*>(ImageGetHeader(source.get())) + 14, &two, 2);
    Converted result(source.get());
    ASSERT_NE(result.object, nullptr);
    EXPECT_EQ(ImageGetWidth(result.object), 8);
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(result.pixel(x, 0), 0u);
  }
}

TEST(ConvertImgTo32B, Regression_Issue6_DepthsAbove32AreRefused) {
  testkit::Bitmap source;
  ImageAllocate(source.get(), 8, 2, 32);
  const uint16_t depth = 48;
  std::memcpy(static_cast<uint8_t*>(ImageGetHeader(source.get())) + 14, &depth, 2);
  EXPECT_EQ(ConvertImgTo32B(source.get()), nullptr);
}

// A header whose bit count names a conversion the object's own buffer does not have (a palette
// the object lacks, wider pixels than its rows hold) is refused, never read by that depth.
TEST(ConvertImgTo32B, Regression_Issue15_HeaderDepthMustBeTheObjectsOwn) {
  struct Case {
    int object_bpp;
    uint16_t header_bpp;
  };
  for (const Case c : {Case{1, 8}, Case{4, 8}, Case{1, 4}, Case{8, 1}, Case{16, 8}, Case{32, 8},
                       Case{1, 24}, Case{8, 32}, Case{16, 24}}) {
    testkit::Bitmap source;
    ASSERT_EQ(ImageAllocate(source.get(), 40, 3, c.object_bpp), 1);
    for (int y = 0; y < 3; ++y)
      std::memset(source_row(source.get(), y), 0xFF,
                  static_cast<size_t>(ImageGetPitch(source.get())));
    std::memcpy(static_cast<uint8_t*>(ImageGetHeader(source.get())) + 14, &c.header_bpp, 2);
    void* result = ConvertImgTo32B(source.get());
    EXPECT_EQ(result, nullptr) << c.object_bpp << "-bit object, header " << c.header_bpp;
    ImageDestroy(result);
  }
}

}  // namespace
