// Image objects: allocation at every depth, refused sizes and depths, null objects, fill and the
// two content re-makers.
#include "qorimaging/ZQ_Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Reads four bytes at `offset` in native byte order; memcpy puts no alignment demand on the header
// pointer.
uint32_t u32_at(const void* header, int offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(header) + offset, 4);
  return v;
}
uint16_t u16_at(const void* header, int offset) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(header) + offset, 2);
  return v;
}

// Pairs ImageCreate with ImageDestroy, so the object is released even when an ASSERT leaves the
// test early.
struct Object {
  void* p = ImageCreate();
  ~Object() { ImageDestroy(p); }
};

// The state every getter must report for a new object, a null object, and an object whose
// allocation was refused: null pointers and zero sizes.
void expect_no_bitmap(void* image) {
  EXPECT_EQ(ImageGetHeader(image), nullptr);
  EXPECT_EQ(ImageGetBits(image), nullptr);
  EXPECT_EQ(ImageGetPitch(image), 0);
  EXPECT_EQ(ImageGetBitCount(image), 0);
  EXPECT_EQ(ImageGetWidth(image), 0);
  EXPECT_EQ(ImageGetHeight(image), 0);
}

TEST(ZqBitmap, NewObjectHasNoBitmap) {
  Object image;
  ASSERT_NE(image.p, nullptr);
  expect_no_bitmap(image.p);
}

TEST(ZqBitmap, AllocatesEveryDepthWithHeaderTableAndZeroPixels) {
  struct Case {
    int width, height, bpp, pitch;
  };
  // Each pitch is a row's bits rounded up to whole 32-bit words. For example, 13 pixels at 1 bpp
  // are 13 bits, which take 4 bytes; 33 bits take 8; 5 pixels at 24 bpp are 15 bytes, padded to
  // 16.
  const Case cases[] = {{13, 3, 1, 4},  {33, 2, 1, 8}, {7, 3, 4, 4},    {9, 2, 4, 8},
                        {5, 4, 8, 8},   {3, 2, 16, 8}, {5, 3, 24, 16},  {4, 2, 24, 12},
                        {7, 5, 32, 28}, {1, 1, 32, 4}, {100, 1, 8, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " @" << c.bpp);
    Object image;
    ASSERT_EQ(ImageAllocate(image.p, c.width, c.height, c.bpp), 1);
    EXPECT_EQ(ImageGetPitch(image.p), c.pitch);
    EXPECT_EQ(ImageGetWidth(image.p), c.width);
    EXPECT_EQ(ImageGetHeight(image.p), c.height);
    EXPECT_EQ(ImageGetBitCount(image.p), c.bpp);

    const auto* header = static_cast<uint8_t*>(ImageGetHeader(image.p));
    ASSERT_NE(header, nullptr);
    // The header is checked field by field in the 40-byte layout: size, width, height, planes 1,
    // bit count, compression 0, and image bytes, which must equal pitch x height.
    EXPECT_EQ(u32_at(header, 0), 40u);
    EXPECT_EQ(static_cast<int>(u32_at(header, 4)), c.width);
    EXPECT_EQ(static_cast<int>(u32_at(header, 8)), c.height);
    EXPECT_EQ(u16_at(header, 12), 1);
    EXPECT_EQ(u16_at(header, 14), c.bpp);
    EXPECT_EQ(u32_at(header, 16), 0u);
    EXPECT_EQ(u32_at(header, 20), static_cast<uint32_t>(c.pitch * c.height));

    auto* bits = static_cast<uint8_t*>(ImageGetBits(image.p));
    ASSERT_NE(bits, nullptr);
    // The pixel block must start on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bits) % 64, 0u);
    const std::vector<uint8_t> zeros(static_cast<size_t>(c.pitch) * c.height, 0);
    EXPECT_EQ(std::memcmp(bits, zeros.data(), zeros.size()), 0);
    std::memset(bits, 0xA5, zeros.size());  // every byte of every row is ours to write

    // The colour table starts right after the 40-byte header. The last entry sits at 4 x (2^bpp -
    // 1), which is offset 40 + 60 at 4 bpp. Writing it shows the block reaches that far.
    if (c.bpp <= 8) {  // room for 2^bpp entries, writable
      auto* table = static_cast<uint8_t*>(ImageGetHeader(image.p)) + 40;
      const int last = (1 << c.bpp) - 1;
      std::memset(table + 4 * last, 0x5A, 4);
      EXPECT_EQ(u32_at(table, 4 * last), 0x5A5A5A5Au);
    }
  }
}

TEST(ZqBitmap, DefaultColourTables) {
  struct Case {
    int bpp, index;
    uint32_t entry;  // 0x00RRGGBB
  };
  // At 8 bpp the default table is a grey ramp, so index 77 (0x4D) gives 0x4D in every channel. At
  // 4 bpp, entries 1, 7, 8, 12 and 15 come from a 16-colour table.
  const Case cases[] = {{1, 0, 0x000000}, {1, 1, 0xFFFFFF},  {4, 0, 0x000000},  {4, 1, 0x800000},
                        {4, 7, 0xC0C0C0}, {4, 8, 0x808080},  {4, 12, 0x0000FF}, {4, 15, 0xFFFFFF},
                        {8, 0, 0x000000}, {8, 77, 0x4D4D4D}, {8, 255, 0xFFFFFF}};
  for (const Case& c : cases) {
    Object image;
    ASSERT_EQ(ImageAllocate(image.p, 2, 2, c.bpp), 1);
    EXPECT_EQ(u32_at(ImageGetHeader(image.p), 40 + 4 * c.index), c.entry)
        << c.bpp << " bpp, entry " << c.index;
  }
}

// A zero width or height is accepted. The header remains, there are no pixels, and the pitch is
// still width x 4. Fill then reports 0 because there is nothing to fill.
TEST(ZqBitmap, EmptySizesGiveHeaderWithoutPixels) {
  const int sizes[][2] = {{0, 0}, {0, 5}, {5, 0}};
  for (const auto& s : sizes) {
    Object image;
    ASSERT_EQ(ImageAllocate(image.p, s[0], s[1], 32), 1);
    EXPECT_NE(ImageGetHeader(image.p), nullptr);
    EXPECT_EQ(ImageGetBits(image.p), nullptr);
    EXPECT_EQ(ImageGetWidth(image.p), s[0]);
    EXPECT_EQ(ImageGetHeight(image.p), s[1]);
    EXPECT_EQ(ImageGetPitch(image.p), s[0] * 4);
    EXPECT_EQ(u32_at(ImageGetHeader(image.p), 20), 0u);
    EXPECT_EQ(ImageFill(image.p, 0xFF000000u), 0);
  }
}

TEST(ZqBitmap, RefusesBadDepthNegativeAndOverflowingSizesAndDropsOldBitmap) {
  struct Case {
    int width, height, bpp;
  };
  // The refused cases cover depths other than 1, 4, 8, 16, 24 and 32, negative sizes, and sizes
  // whose pitch or pitch x height passes INT32_MAX. For example, 65536 x 4 x 32768 is 2^33 bytes.
  const Case cases[] = {{4, 4, 0},
                        {4, 4, 2},
                        {4, 4, 7},
                        {4, 4, 48},
                        {4, 4, -32},
                        {-1, 4, 32},
                        {4, -1, 32},
                        {INT32_MIN, 1, 8},
                        {0x20000000, 1, 32},  // pitch 2^31: does not fit
                        {65536, 32768, 32},   // 2^33 bytes
                        {46341, 46341, 8},    // 46344 x 46341 > 2^31 - 1
                        {INT32_MAX, INT32_MAX, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " @" << c.bpp);
    Object image;
    // A valid 3x3 bitmap is made first, so each refusal must also discard it and leave the object
    // empty.
    ASSERT_EQ(ImageAllocate(image.p, 3, 3, 32), 1);
    EXPECT_EQ(ImageAllocate(image.p, c.width, c.height, c.bpp), 0);
    expect_no_bitmap(image.p);
    EXPECT_EQ(ImageReset(image.p, c.width, c.height, nullptr, c.bpp), 0);
    expect_no_bitmap(image.p);
  }
  Object image;  // the largest sizes that fit are still accepted (without touching memory)
  // 0x1FFFFFFF pixels of 32 bits give a pitch of 0x7FFFFFFC, the largest that fits an int. A
  // height of 0 means no pixel memory is taken.
  EXPECT_EQ(ImageAllocate(image.p, 0x1FFFFFFF, 0, 32), 1);
  EXPECT_EQ(ImageGetPitch(image.p), 0x7FFFFFFC);
}

// Every entry point given a null object does nothing and reports 0 or null.
TEST(ZqBitmap, NullObjectIsHarmless) {
  const QORWCHAR path[] = QOR_WIDE("/nonexistent.png");
  const QORWCHAR mime[] = QOR_WIDE("image/png");
  uint32_t data = 0;
  ImageDestroy(nullptr);
  expect_no_bitmap(nullptr);
  EXPECT_EQ(ImageLoad(nullptr, path), 0);
  EXPECT_EQ(ImageSave(nullptr, path, mime), 0);
  EXPECT_EQ(ImageAllocate(nullptr, 1, 1, 32), 0);
  EXPECT_EQ(ImageFill(nullptr, 1), 0);
  EXPECT_EQ(ImageSetContent(nullptr, 1, 1, &data), 0);
  EXPECT_EQ(ImageReset(nullptr, 1, 1, &data, 32), 0);
}

TEST(ZqBitmap, FillSetsEveryPixelOfA32BitBitmapOnly) {
  Object image;
  ASSERT_EQ(ImageAllocate(image.p, 5, 3, 32), 1);
  EXPECT_EQ(ImageFill(image.p, 0xFF000000u), 1);
  const auto* bits = static_cast<const uint32_t*>(ImageGetBits(image.p));
  for (int i = 0; i < 15; ++i)
    ASSERT_EQ(bits[i], 0xFF000000u) << i;

  // Fill works only on 32-bit bitmaps: on 24 bits it returns 0, and the zero-filled pixels stay
  // untouched.
  ASSERT_EQ(ImageAllocate(image.p, 5, 3, 24), 1);
  EXPECT_EQ(ImageFill(image.p, 0xFFFFFFFFu), 0);
  EXPECT_EQ(static_cast<const uint8_t*>(ImageGetBits(image.p))[0], 0);
}

TEST(ZqBitmap, SetContentCopiesRowsInMemoryOrder) {
  Object image;
  ASSERT_EQ(ImageAllocate(image.p, 1, 1, 8), 1);  // any earlier bitmap is replaced
  std::vector<uint32_t> data(3 * 2);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = 0x01020304u * static_cast<uint32_t>(i + 1);
  ASSERT_EQ(ImageSetContent(image.p, 3, 2, data.data()), 1);
  EXPECT_EQ(ImageGetBitCount(image.p), 32);
  EXPECT_EQ(ImageGetWidth(image.p), 3);
  EXPECT_EQ(ImageGetHeight(image.p), 2);
  EXPECT_EQ(ImageGetPitch(image.p), 12);
  EXPECT_EQ(std::memcmp(ImageGetBits(image.p), data.data(), 24), 0);

  // Its own pixels as the source, at a smaller size.
  ASSERT_EQ(ImageSetContent(image.p, 3, 1, ImageGetBits(image.p)), 1);
  // The source overlapped the block being replaced, yet its first row must come through intact.
  EXPECT_EQ(std::memcmp(ImageGetBits(image.p), data.data(), 12), 0);

  // Null data: zero-filled.
  ASSERT_EQ(ImageSetContent(image.p, 2, 2, nullptr), 1);
  const auto* bits = static_cast<const uint32_t*>(ImageGetBits(image.p));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(bits[i], 0u);

  // Empty and refused sizes: data not read.
  EXPECT_EQ(ImageSetContent(image.p, 0, 7, data.data()), 1);
  EXPECT_EQ(ImageGetBits(image.p), nullptr);
  EXPECT_EQ(ImageSetContent(image.p, -3, 2, data.data()), 0);
  expect_no_bitmap(image.p);
}

// The two ways the bitmap utilities drive an object: re-made as one pixel with the object itself
// (or the caller's data) as the unread pointer, then given new content.
TEST(ZqBitmap, ResetThenSetContent) {
  Object image;
  ASSERT_EQ(ImageAllocate(image.p, 9, 9, 8), 1);
  // The pointer passed here is not read: the result is one zero pixel even though it points at the
  // object itself.
  ASSERT_EQ(ImageReset(image.p, 1, 1, image.p, 32), 1);
  EXPECT_EQ(ImageGetWidth(image.p), 1);
  EXPECT_EQ(ImageGetHeight(image.p), 1);
  EXPECT_EQ(ImageGetBitCount(image.p), 32);
  EXPECT_EQ(*static_cast<const uint32_t*>(ImageGetBits(image.p)), 0u);

  Object fresh;
  const uint32_t pixels[4] = {1, 2, 3, 4};
  ASSERT_EQ(ImageGetHeader(fresh.p), nullptr);
  ASSERT_EQ(ImageReset(fresh.p, 1, 1, const_cast<uint32_t*>(pixels), 32), 1);
  ASSERT_EQ(ImageSetContent(fresh.p, 2, 2, pixels), 1);
  EXPECT_EQ(std::memcmp(ImageGetBits(fresh.p), pixels, sizeof pixels), 0);

  // Three pixels at 4 bits are 12 bits, rounded up to a pitch of 4. Entry 15 of the default
  // 16-colour table is white.
  ASSERT_EQ(ImageReset(fresh.p, 3, 2, nullptr, 4), 1);
  EXPECT_EQ(ImageGetPitch(fresh.p), 4);
  EXPECT_EQ(u32_at(ImageGetHeader(fresh.p), 40 + 4 * 15), 0xFFFFFFu);
}

}  // namespace

TEST(ZqBitmap, ReallocationClearsPixelsAndRewritesTheHeader) {
  // A re-made bitmap of a similar size may keep its block: it must still come back zero-filled,
  // with the new geometry, depth and colour table.
  struct Case {
    int width, height, bpp;
  };
  const Case sizes[] = {{64, 48, 32}, {64, 48, 32}, {60, 50, 32}, {64, 48, 8}, {3, 2, 32}};
  Object object;
  void* image = object.p;
  for (const Case& c : sizes) {
    ASSERT_EQ(ImageAllocate(image, c.width, c.height, c.bpp), 1);
    auto* bits = static_cast<uint8_t*>(ImageGetBits(image));
    const int pitch = ImageGetPitch(image);
    // The same rounding as above: for example, 60 pixels at 32 bpp give (1920 + 31) / 32 x 4 = 240
    // bytes.
    EXPECT_EQ(pitch, (c.width * c.bpp + 31) / 32 * 4);
    EXPECT_EQ(ImageGetBitCount(image), c.bpp);
    for (int i = 0; i < pitch * c.height; ++i)
      ASSERT_EQ(bits[i], 0) << c.width << "x" << c.height;
    const auto* header = static_cast<const uint8_t*>(ImageGetHeader(image));
    EXPECT_EQ(header[14], c.bpp);
    if (c.bpp == 8) {
      EXPECT_EQ(header[40 + 4 * 255], 255);  // the grey ramp's last entry
    }
    // The pixels are dirtied before the next allocation, so a reused block that was not cleared
    // would fail the zero check.
    std::memset(bits, 0xA5, static_cast<std::size_t>(pitch) * c.height);
  }
}

// Each 4096 x 2304 picture at 32 bits is 37,748,736 bytes. Each object is destroyed before the
// next one is created, so a freed block can come back.
TEST(ZqBitmap, LargeBlocksOfDestroyedObjectsComeBackZeroFilled) {
  // Bitmaps beyond the C library's reused heap blocks may be handed the block of one destroyed
  // before: whatever that one held, the new pixels are zero, at the same size and smaller ones.
  struct Case {
    int width, height;
  };
  const Case sizes[] = {{4096, 2304}, {4096, 2304}, {4000, 2300}, {3000, 3000}, {4096, 2304}};
  for (const Case& c : sizes) {
    void* image = ImageCreate();
    ASSERT_EQ(ImageAllocate(image, c.width, c.height, 32), 1);
    auto* bits = static_cast<uint8_t*>(ImageGetBits(image));
    const std::size_t bytes = std::size_t{4} * c.width * c.height;
    // find_if returns the end only when no byte is nonzero. The message names the size that
    // failed.
    ASSERT_EQ(std::find_if(bits, bits + bytes, [](uint8_t b) { return b != 0; }), bits + bytes)
        << c.width << "x" << c.height;
    EXPECT_EQ(ImageGetWidth(image), c.width);
    // The pixels are filled with a nonzero pattern before destruction, so the next object's zero
    // check would catch a recycled block handed out uncleared.
    std::memset(bits, 0xA5, bytes);
    ImageDestroy(image);
  }
}
