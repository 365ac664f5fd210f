// TIFF and GIF through the system's codecs: a TIFF round trip, and a GIF built byte by byte (so
// the expected pixels do not come from the code under test).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

TEST(TiffGifWindows, TiffRoundTripIsExact) {
  testkit::TempDir dir;
  std::mt19937 rng(77);
  for (const bool opaque : {false, true}) {
    SCOPED_TRACE(opaque ? "opaque" : "alpha");
    testkit::Bitmap source, loaded;
    testkit::fill_random(source, rng, 19, 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 19; ++x)
        source.set_pixel(x, y, source.pixel(x, y) | 0xFF000000u);
    if (!opaque) source.set_pixel(3, 2, 0x80406080u);  // one pixel half transparent
    const std::wstring path = testkit::wide(dir.file("round.tif"));
    ASSERT_EQ(ImageSave(source.get(), path.c_str(), L"image/tiff"), 1);
    ASSERT_EQ(ImageLoad(loaded.get(), path.c_str()), 1);
    EXPECT_EQ(loaded.pixels(), source.pixels());
  }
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
