// TIFF and GIF through the system's codecs: a TIFF and a GIF built byte by byte (so the expected
// pixels do not come from the code under test), and TIFF saving.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// A TIFF of 2 x 2 uncompressed RGB pixels, little-endian, built byte by byte.
std::string hand_made_tiff() {
  std::string out = "II*";
  out += '\0';
  const auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out += static_cast<char>(value >> (8 * i));
  };
  put(8, 4);  // the directory
  constexpr uint32_t kShort = 3, kLong = 4, kEntries = 9;
  constexpr uint32_t kBitsAt = 8 + 2 + 12 * kEntries + 4, kPixelsAt = kBitsAt + 6;
  const uint32_t entries[kEntries][4] = {
      {256, kShort, 1, 2}, {257, kShort, 1, 2}, {258, kShort, 3, kBitsAt},
      {259, kShort, 1, 1}, {262, kShort, 1, 2}, {273, kLong, 1, kPixelsAt},
      {277, kShort, 1, 3}, {278, kShort, 1, 2}, {279, kLong, 1, 12}};
  put(kEntries, 2);
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
    put(e[3], 4);
  }
  put(0, 4);  // no second directory
  for (int i = 0; i < 3; ++i)
    put(8, 2);
  for (int v : {255, 0, 0, 0, 255, 0, 0, 0, 255, 16, 32, 48})
    out += static_cast<char>(v);
  return out;
}

TEST(TiffGifWindows, DecodesAHandMadeTiffAndSavesTiff) {
  testkit::TempDir dir;
  const std::string path = dir.file("hand.tif");
  const std::string tiff = hand_made_tiff();
  std::ofstream(path, std::ios::binary)
      .write(tiff.data(), static_cast<std::streamsize>(tiff.size()));
  testkit::Bitmap image;
  ASSERT_EQ(ImageLoad(image.get(), testkit::wide(path).c_str()), 1);
  EXPECT_EQ(image.pixels(),
            (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF102030u}));
  // Saving writes a TIFF file. (Wine's codecs do not read back the 32-bit TIFF they write, so the
  // round trip itself is left to the Linux build and to Windows proper.)
  const std::string saved = dir.file("saved.tif");
  ASSERT_EQ(ImageSave(image.get(), testkit::wide(saved).c_str(), L"image/tiff"), 1);
  std::ifstream in(saved, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_TRUE(std::string(magic, 4) == std::string("II*\0", 4) ||
              std::string(magic, 4) == std::string("MM\0*", 4));
}

TEST(TiffGifWindows, DecodesAHandMadeGif) {
  // 2 x 1, a global table of red and blue, one frame of indexes 1, 0 (LZW, 3-bit codes: clear,
  // 1, 0, end).
  const unsigned char gif[] = {'G',  'I', 'F',  '8',  '7', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen
                               255,  0,   0,    0,    0,   255,                          // table
                               0x2C, 0,   0,    0,    0,   2,   0, 1, 0, 0,              // frame
                               2,    2,   0x0C, 0x0A, 0,   0x3B};
  testkit::TempDir dir;
  const std::string path = dir.file("hand.gif");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif), sizeof gif);
  testkit::Bitmap image;
  ASSERT_EQ(ImageLoad(image.get(), testkit::wide(path).c_str()), 1);
  EXPECT_EQ(image.pixels(), (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u}));
}

}  // namespace
