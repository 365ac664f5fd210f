// ZQ_Bitmap's Windows codecs (GDI+): PNG keeps every byte including alpha, JPEG stays close and
// opaque and takes a quality, the picture's top row is the last memory row as with the BMP codec,
// real files decode at the size their headers state, and a file that is no picture leaves no
// bitmap.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "qorimaging/ZQ_MediaInfoLib.h"
#include "tests/testkit/testkit.h"

namespace {

std::vector<uint32_t> random_pixels(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> pixels(count);
  for (uint32_t& p : pixels)
    p = static_cast<uint32_t>(rng());
  return pixels;
}

TEST(BitmapWindows, PngKeepsEveryByteAndTheBmpCodecsOrientation) {
  testkit::TempDir dir;
  const int width = 7, height = 5;
  std::vector<uint32_t> pixels = random_pixels(width * height, 7);
  pixels[0] = 0x00000000u;  // fully transparent black
  pixels[1] = 0x80FF0000u;  // half-transparent red
  testkit::Bitmap image(width, height, pixels);
  const auto png = testkit::wide(dir.file("a.png"));
  const auto bmp = testkit::wide(dir.file("a.bmp"));
  ASSERT_EQ(ImageSave(image.get(), png.c_str(), QOR_WIDE("image/png")), 1);
  ASSERT_EQ(ImageSave(image.get(), bmp.c_str(), QOR_WIDE("image/bmp")), 1);
  testkit::Bitmap from_png, from_bmp;
  ASSERT_EQ(ImageLoad(from_png.get(), png.c_str()), 1);
  ASSERT_EQ(ImageLoad(from_bmp.get(), bmp.c_str()), 1);
  EXPECT_EQ(from_png.pixels(), pixels);
  ASSERT_EQ(from_bmp.width(), width);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(from_bmp.pixel(x, y) & 0xFFFFFF, from_png.pixel(x, y) & 0xFFFFFF) << x << "," << y;
  int w = 0, h = 0;
  ASSERT_EQ(GetImageSize(png.c_str(), &w, &h), 1);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
}

TEST(BitmapWindows, JpegIsCloseAndOpaque) {
  testkit::TempDir dir;
  // Halves on whole 16 x 16 blocks, so that subsampled colour does not blend them.
  const int width = 32, height = 32;
  std::vector<uint32_t> pixels(width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[y * width + x] = y < height / 2 ? 0x40204080u : 0xC0C08040u;
  testkit::Bitmap image(width, height, pixels);
  const auto jpg = testkit::wide(dir.file("a.jpg"));
  ASSERT_EQ(ImageSave(image.get(), jpg.c_str(), QOR_WIDE("image/jpeg")), 1);
  testkit::Bitmap loaded;
  ASSERT_EQ(ImageLoad(loaded.get(), jpg.c_str()), 1);
  ASSERT_EQ(loaded.width(), width);
  ASSERT_EQ(loaded.height(), height);
  for (int y : {height / 4, height * 3 / 4}) {
    const uint32_t got = loaded.pixel(width / 2, y);
    const uint32_t want = pixels[y * width + width / 2];
    EXPECT_EQ(got >> 24, 0xFFu);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF),
                  8)
          << "row " << y << " channel " << shift / 8;
  }
}

// Wine's GDI+ JPEG encoder ignores the quality parameter.
bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// "image/jpeg; quality=N" reaches the encoder: fewer bytes at a lower quality.
TEST(BitmapWindows, JpegQualityAsAParameterOfTheType) {
  testkit::TempDir dir;
  testkit::Bitmap image(64, 48, random_pixels(64 * 48, 11));
  const auto jpg = testkit::wide(dir.file("q.jpg"));
  const auto size_at = [&](const QORWCHAR* mime) {
    EXPECT_EQ(ImageSave(image.get(), jpg.c_str(), mime), 1);
    std::ifstream file(dir.file("q.jpg"), std::ios::binary | std::ios::ate);
    return static_cast<long long>(file.tellg());
  };
  EXPECT_EQ(ImageSave(image.get(), jpg.c_str(), QOR_WIDE("image/jpeg; quality=0")), 0);
  const long long low = size_at(QOR_WIDE("image/jpeg; quality=10"));
  if (under_wine()) GTEST_SKIP() << "Wine's JPEG encoder has one quality";
  EXPECT_LT(low, size_at(QOR_WIDE("image/jpeg")));
}

TEST(BitmapWindows, RealFilesDecodeAtTheirHeadersSize) {
  for (const char* name :
       {"cli/demo/sample.jpg", "cli/demo/overlay.png", "tests/data/exif-real/Canon_40D.jpg"}) {
    const auto path = testkit::wide(std::string(QOR_SOURCE_DIR) + "/" + name);
    int width = 0, height = 0;
    ASSERT_EQ(GetImageSize(path.c_str(), &width, &height), 1) << name;
    testkit::Bitmap image;
    ASSERT_EQ(ImageLoad(image.get(), path.c_str()), 1) << name;
    EXPECT_EQ(image.width(), width) << name;
    EXPECT_EQ(image.height(), height) << name;
    EXPECT_EQ(ImageGetBitCount(image.get()), 32);
  }
}

TEST(BitmapWindows, AFileThatIsNoPictureLeavesNoBitmap) {
  testkit::TempDir dir;
  std::ofstream(dir.file("bad.png"), std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
  std::ofstream(dir.file("bad.jpg"), std::ios::binary) << "\xFF\xD8\xFF\xE0 truncated";
  testkit::Bitmap image(2, 2, {1, 2, 3, 4});
  for (const char* name : {"bad.png", "bad.jpg", "missing.png"}) {
    EXPECT_EQ(ImageLoad(image.get(), testkit::wide(dir.file(name)).c_str()), 0) << name;
    EXPECT_EQ(ImageGetBits(image.get()), nullptr) << name;
  }
  // The reason of the last failure, "" after a success.
  EXPECT_STREQ(ImageGetLastError(), "no such file");
  EXPECT_EQ(ImageLoad(image.get(), testkit::wide(dir.file("bad.png")).c_str()), 0);
  EXPECT_STREQ(ImageGetLastError(), "damaged PNG file");
  const auto photo = testkit::wide(std::string(QOR_SOURCE_DIR) + "/cli/demo/sample.jpg");
  EXPECT_EQ(ImageLoad(image.get(), photo.c_str()), 1);
  EXPECT_STREQ(ImageGetLastError(), "");
}

}  // namespace
