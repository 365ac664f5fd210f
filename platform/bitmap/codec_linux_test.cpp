// ImageLoad and ImageSave: round trips, decoding of hand-built PNG and BMP files (so the expected
// pixels do not come from the code under test), real camera files, and files that must fail.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

using testkit::Bitmap;
using testkit::TempDir;
using testkit::wide;
using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, top row first

// Built from this source file's location through __FILE__ rather than from the working directory,
// so the test data is found however the test binary is started.
const std::string kRealDir =
    std::filesystem::path(__FILE__).parent_path().string() + "/../../tests/data/exif-real";
const std::string kBmpSuiteDir =
    std::filesystem::path(__FILE__).parent_path().string() + "/../../tests/data/bmpsuite";

// Returns ImageLoad's result as it stands; the tests treat 1 as success and 0 as failure, and wide
// turns the UTF-8 path into the char16_t path the API takes.
int load(const Bitmap& image, const std::string& path) {
  return ImageLoad(image.get(), wide(path).c_str());
}
int save(const Bitmap& image, const std::string& path, const char16_t* mime) {
  return ImageSave(image.get(), wide(path).c_str(), mime);
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// the iterator then starts at end of stream.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Replaces the file with exactly these bytes; binary mode keeps the stream from translating any
// line endings.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
}

// Appends the most significant byte first, as PNG stores its lengths and CRCs: 0x01020304 becomes
// 01 02 03 04.
void put_be32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    s += static_cast<char>(v >> shift);
}
// Appends the low byte first, keeping only `bytes` of them: put_le(s, 0x1234, 2) gives 34 12. BMP
// fields and deflate block lengths use this order.
void put_le(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    s += static_cast<char>(v >> (8 * i));
}

// ---- A minimal PNG writer: stored (uncompressed) deflate blocks, filter 0 on every row ----

uint32_t crc32(const std::string& bytes) {
  // Bitwise CRC-32 as PNG defines it: reflected polynomial 0xEDB88320, register starting at all
  // ones, result complemented.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The length field counts the data only, while the CRC covers type and data but not the length, as
// PNG requires; a wrong CRC makes a reader refuse the chunk.
std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  put_be32(out, static_cast<uint32_t>(data.size()));
  out += type + data;
  put_be32(out, crc32(type + data));
  return out;
}

// Wraps raw bytes in a zlib stream made only of stored deflate blocks, so the PNG needs no
// compressor and its pixel bytes can be read straight from the test.
std::string zlib_stored(const std::string& raw) {
  // CMF 0x78 means deflate with a 32K window, and 0x7801 is 31 x 991, which satisfies the header
  // check that the two bytes be a multiple of 31.
  std::string out = "\x78\x01";
  size_t at = 0;
  // A do-while, so empty input still gets one final, empty block; the oversized PNG case relies on
  // this through zlib_stored("").
  do {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    // Block header byte: BFINAL set only on the last block, BTYPE 00 (stored). A stored block then
    // starts on a byte boundary, so the header takes the whole byte.
    out += static_cast<char>(at + n == raw.size() ? 1 : 0);
    // LEN and then NLEN, its ones' complement: for 12 bytes, 0C 00 then F3 FF. A block holds at
    // most 65535 bytes, which is why raw is split.
    put_le(out, static_cast<uint32_t>(n), 2);
    put_le(out, static_cast<uint32_t>(~n & 0xFFFF), 2);
    out += raw.substr(at, n);
    at += n;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes: a starts at 1 and b at 0, both taken modulo 65521, and the
  // sum is written big-endian with b in the high half.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw)
    a = (a + c) % 65521, b = (b + a) % 65521;
  put_be32(out, b << 16 | a);
  return out;
}

struct PngLayout {
  // depth is bits per sample and colour_type the IHDR code the cases use: 0 grey, 2 RGB, 3
  // palette, 4 grey with alpha, 6 RGBA.
  int width, height, depth, colour_type;
  std::vector<std::string> rows;  // packed samples of each row, top row first
  std::string extra_chunks;       // PLTE, tRNS ...
  // Needed because png_file finds bytes per pixel by integer division of row length by width,
  // which would be wrong for pixels smaller than a byte.
  bool adam7 = false;             // only for whole-byte pixels
};

std::string png_file(const PngLayout& layout) {
  std::string ihdr;
  put_be32(ihdr, layout.width);
  put_be32(ihdr, layout.height);
  // Compression method 0, filter method 0, and interlace method 1 (Adam7) when adam7 is set, else
  // 0.
  ihdr += {static_cast<char>(layout.depth), static_cast<char>(layout.colour_type), 0, 0,
           static_cast<char>(layout.adam7)};
  // Each scanline is preceded by filter type 0 (None), so the raw sample bytes go into the stream
  // unchanged.
  std::string raw;
  if (!layout.adam7) {
    for (const std::string& row : layout.rows)
      raw += '\0' + row;
  } else {
    // For the 3 x 3 RGBA case: 12 bytes / 3 pixels = 4 bytes per pixel.
    const size_t bytes_per_pixel = layout.rows[0].size() / layout.width;
    // Adam7's seven passes: starting column and row, and the step between pixels in each
    // direction.
    const int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
    const int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < 7; ++pass) {
      // A pass whose first column or row lies outside the picture adds no scanlines. At 3 x 3 that
      // drops pass 2 (column 4) and pass 3 (row 4); the rest take (0,0); (2,0); (0,2),(2,2);
      // (1,0),(1,2); and all of row 1.
      if (x0[pass] >= layout.width) continue;
      for (int y = y0[pass]; y < layout.height; y += dy[pass]) {
        // Every reduced scanline of a pass carries its own filter byte.
        raw += '\0';
        for (int x = x0[pass]; x < layout.width; x += dx[pass])
          raw += layout.rows[y].substr(x * bytes_per_pixel, bytes_per_pixel);
      }
    }
  }
  // Any extra chunks go between IHDR and IDAT, where PNG requires PLTE and tRNS to be.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + layout.extra_chunks +
         chunk("IDAT", zlib_stored(raw)) + chunk("IEND", "");
}

// Each value is truncated to a char, so 0 to 255 go through as single bytes.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out += static_cast<char>(v);
  return out;
}

// ---- A minimal BMP writer ----

struct BmpLayout {
  // bpp is the BMP bit count; a negative height is written as is and marks the rows as stored
  // top-down.
  int width, height, bpp;  // negative height: rows top-down
  std::vector<uint32_t> palette;
  // bmp_file pads each row to the pitch with zero bytes.
  std::vector<std::string> rows;  // packed, unpadded, in file order
};

// Writes a 14-byte file header, then a 40-byte info header, the colour table, and the rows.
// Offsets used by the damaged-file cases: data offset 10, header size 14, width 18, height 22,
// planes 26, bit count 28, compression 30, colours used 46.
std::string bmp_file(const BmpLayout& layout) {
  // Rows pad to a multiple of 4 bytes: width 3 at 24 bpp gives (72 + 31) / 32 * 4 = 12; width 10
  // at 1 bpp gives 4.
  const int pitch = (layout.width * layout.bpp + 31) / 32 * 4;
  const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(layout.palette.size());
  std::string out = "BM";
  // The file size counts the rows given, not the height, so a layout with no rows ends at the
  // pixel offset and run-length data can be appended after it.
  put_le(out, offset + pitch * static_cast<uint32_t>(layout.rows.size()), 4);
  put_le(out, 0, 4);
  put_le(out, offset, 4);
  // A negative height is cast to its two's-complement 32-bit pattern, which is how BMP stores a
  // top-down height.
  for (uint32_t v :
       {40u, static_cast<uint32_t>(layout.width), static_cast<uint32_t>(layout.height)})
    put_le(out, v, 4);
  put_le(out, 1, 2);
  put_le(out, layout.bpp, 2);
  // Compression 0, image size 0, both resolutions 0, colours used = palette entries, colours
  // important 0.
  for (uint32_t v : {0u, 0u, 0u, 0u, static_cast<uint32_t>(layout.palette.size()), 0u})
    put_le(out, v, 4);
  // Each entry is a little-endian 0x00RRGGBB, so it lands in the file as blue, green, red, 0.
  for (uint32_t entry : layout.palette)
    put_le(out, entry, 4);
  for (const std::string& row : layout.rows)
    out += row + std::string(pitch - row.size(), '\0');
  return out;
}

// ---- Round trips ----

class Codec : public ::testing::Test {
 protected:
  // A fresh temporary directory for each test.
  TempDir dir;
  // A fixed seed, so every run uses the same random pictures.
  std::mt19937 rng{1234};
};

// The upper-case "IMAGE/PNG" checks that the type is matched without regard to case.
TEST_F(Codec, PngAndBmpRoundTripsAreExactWithAlpha) {
  const std::pair<const char16_t*, const char*> formats[] = {
      {u"image/png", "png"}, {u"image/bmp", "bmp"}, {u"IMAGE/PNG", "png"}};
  const int sizes[][2] = {{1, 1}, {7, 5}, {64, 3}, {3, 70}};
  for (const auto& [mime, ext] : formats) {
    for (const auto& s : sizes) {
      SCOPED_TRACE(::testing::Message() << ext << " " << s[0] << "x" << s[1]);
      Bitmap source, loaded;
      testkit::fill_random(source, rng, s[0], s[1]);
      // White, fully transparent (an all-transparent BMP would read as opaque).
      if (s[0] * s[1] > 1) source.set_pixel(0, 0, 0x00FFFFFFu);
      const std::string path = dir.file(std::string("round.") + ext);
      ASSERT_EQ(save(source, path, mime), 1);
      ASSERT_EQ(load(loaded, path), 1);
      // Whatever the file format, a loaded bitmap is 32 bits per pixel.
      ASSERT_EQ(ImageGetBitCount(loaded.get()), 32);
      // An exact comparison, alpha included: both formats must be lossless.
      EXPECT_EQ(loaded.pixels(), source.pixels());
    }
  }
}

TEST_F(Codec, JpegRoundTripIsCloseAndOpaque) {
  Bitmap source, loaded;
  std::vector<uint32_t> pixels;
  // Red runs 0 to 240, green 0 to 232 and blue 100 to 209, so no channel overflows a byte; alpha
  // is 0x40 so the check below shows the JPEG path drops it.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 41; ++x)
      pixels.push_back(0x40000000u | (6 * x) << 16 | (8 * y) << 8 | (100 + 2 * x + y));
  Bitmap smooth(41, 30, pixels);
  const std::string path = dir.file("round.jpg");
  ASSERT_EQ(save(smooth, path, u"image/jpeg"), 1);
  ASSERT_EQ(load(loaded, path), 1);
  ASSERT_EQ(loaded.width(), 41);
  ASSERT_EQ(loaded.height(), 30);
  const Pixels got = loaded.pixels();
  for (size_t i = 0; i < got.size(); ++i) {
    // Alpha must come back as 255.
    ASSERT_EQ(got[i] >> 24, 0xFFu) << i;
    for (int shift = 0; shift < 24; shift += 8) {
      // Each of the three colour bytes may differ by up to 8 from the source.
      const int diff = static_cast<int>(got[i] >> shift & 255) - (pixels[i] >> shift & 255);
      ASSERT_LE(std::abs(diff), 8) << "pixel " << i << " byte " << shift / 8;
    }
  }
}

// "image/jpeg; quality=N" sets the encoder's quality: fewer bytes at a lower one; without the
// parameter, 90.
TEST_F(Codec, JpegQualityAsAParameterOfTheType) {
  // Random noise makes the encoded size depend strongly on quality.
  Bitmap noisy;
  testkit::fill_random(noisy, rng, 64, 48);
  // Every call overwrites the same file and returns its size in bytes.
  const auto size_at = [&](const char16_t* mime) {
    const std::string path = dir.file("quality.jpg");
    EXPECT_EQ(save(noisy, path, mime), 1);
    return std::filesystem::file_size(path);
  };
  const auto low = size_at(u"image/jpeg; quality=10");
  const auto default_quality = size_at(u"image/jpeg");
  // The space after ';' is optional.
  EXPECT_LT(low, size_at(u"image/jpeg;quality=50"));
  // Without a quality parameter the file has the same size as at quality 90.
  EXPECT_EQ(default_quality, size_at(u"image/jpeg; quality=90"));
  EXPECT_LT(default_quality, size_at(u"IMAGE/JPEG; quality=100"));
}

// A BMP holds the rows as they are, at any depth, with the (edited) colour table.
TEST_F(Codec, BmpKeepsLowDepthsAndTheirColourTable) {
  for (int bpp : {1, 4, 8, 16, 24}) {
    SCOPED_TRACE(bpp);
    Bitmap source, loaded;
    // Allocates at the given depth; the bytes written below fill every row completely, padding
    // included.
    ASSERT_EQ(ImageAllocate(source.get(), 13, 3, bpp), 1);
    auto* bits = static_cast<uint8_t*>(ImageGetBits(source.get()));
    for (int i = 0; i < ImageGetPitch(source.get()) * 3; ++i)
      bits[i] = static_cast<uint8_t>(rng());
    // For indexed depths the colour table follows the 40-byte header: 4 bytes per entry and 2^bpp
    // entries, i.e. 4 << bpp bytes (1024 at 8 bpp).
    if (bpp <= 8) {
      auto* table = static_cast<uint8_t*>(ImageGetHeader(source.get())) + 40;
      for (int i = 0; i < 4 << bpp; ++i)
        table[i] = static_cast<uint8_t>(rng());
    }
    const std::string path = dir.file("depth.bmp");
    ASSERT_EQ(save(source, path, u"image/bmp"), 1);
    ASSERT_EQ(load(loaded, path), 1);
    ASSERT_EQ(ImageGetBitCount(loaded.get()), 32);
    const auto* table = static_cast<const uint8_t*>(ImageGetHeader(source.get())) + 40;
    for (int y = 0; y < 3; ++y) {
      // Memory rows run bottom-up, so picture row y is memory row 2 - y.
      const uint8_t* row = bits + (2 - y) * ImageGetPitch(source.get());
      for (int x = 0; x < 13; ++x) {
        uint32_t want = 0;
        if (bpp <= 8) {
          // Pixels are packed from the most significant bits: at 4 bpp, x = 1 reads byte 0 shifted
          // by 8 - 4 - 4 = 0, the low nibble; at 1 bpp, x = 9 reads byte 1 shifted by 6.
          const int index = (row[x * bpp / 8] >> (8 - bpp - x * bpp % 8)) & ((1 << bpp) - 1);
          // Copies the entry's first three bytes (blue, green, red) into want; the fourth table
          // byte is ignored.
          std::memcpy(&want, table + 4 * index, 3);
        } else if (bpp == 16) {
          // Little-endian 5-5-5: blue in the low five bits, then green, then red; each is scaled
          // by five * 255 / 31 with truncation, so 16 becomes 131.
          const int v = row[2 * x] | row[2 * x + 1] << 8;
          for (int c = 0; c < 3; ++c) {
            const int five = v >> (5 * c) & 31;
            want |= static_cast<uint32_t>(five * 255 / 31) << (8 * c);
          }
        } else {
          // 24-bit rows hold blue, green, red for each pixel.
          std::memcpy(&want, row + 3 * x, 3);
        }
        // These depths carry no alpha, so every loaded pixel is opaque.
        ASSERT_EQ(loaded.pixel(x, y), 0xFF000000u | want) << x << "," << y;
      }
    }
  }
}

TEST_F(Codec, NonAsciiPaths) {
  Bitmap source, loaded;
  testkit::fill_random(source, rng, 4, 4);
  // Accented letters, a CJK character and an emoji outside the Basic Multilingual Plane, which
  // needs a surrogate pair in UTF-16.
  const std::u16string path = wide(dir.path()) + u"/\u00e9t\u00e9 \u6f22\U0001F600.png";
  ASSERT_EQ(ImageSave(source.get(), path.c_str(), u"image/png"), 1);
  ASSERT_EQ(ImageLoad(loaded.get(), path.c_str()), 1);
  EXPECT_EQ(loaded.pixels(), source.pixels());
  // The same name in UTF-8, which is how the file must appear on disk.
  EXPECT_TRUE(
      std::filesystem::exists(dir.path() + "/\xc3\xa9t\xc3\xa9 \xe6\xbc\xa2\xf0\x9f\x98\x80.png"));

  // A high surrogate followed by an ordinary letter cannot be turned into UTF-8, so both calls
  // must fail.
  const char16_t lone[] = {u'/', u't', 0xD800, u'x', 0};
  EXPECT_EQ(ImageSave(source.get(), lone, u"image/png"), 0);
  EXPECT_EQ(ImageLoad(loaded.get(), lone), 0);
}

TEST_F(Codec, SaveFailures) {
  Bitmap image, empty, pixelless, grey;
  testkit::fill_random(image, rng, 4, 4);
  // A bitmap with zero width: allocation succeeds but there are no pixels to save.
  ASSERT_EQ(ImageAllocate(pixelless.get(), 0, 5, 32), 1);
  // An 8-bit bitmap, which PNG and JPEG saving refuse although BMP would accept it.
  ASSERT_EQ(ImageAllocate(grey.get(), 4, 4, 8), 1);
  const std::string path = dir.file("out");
  struct Case {
    const char* what;
    const Bitmap& image;
    std::string path;
    const char16_t* mime;
  };
  // Bad qualities (0, 101, none given), a parameter on PNG and an unknown parameter are all
  // refused, as are null and unknown types.
  const Case cases[] = {
      {"unknown type", image, path, u"image/gif"},
      {"null type", image, path, nullptr},
      {"no bitmap", empty, path, u"image/png"},
      {"no pixels", pixelless, path, u"image/bmp"},
      {"8-bit PNG", grey, path, u"image/png"},
      {"8-bit JPEG", grey, path, u"image/jpeg"},
      {"missing folder", image, dir.file("none/out.png"), u"image/png"},
      {"full device", image, "/dev/full", u"image/png"},
      {"full device", image, "/dev/full", u"image/jpeg"},
      {"full device", image, "/dev/full", u"image/bmp"},
      {"quality 0", image, path, u"image/jpeg; quality=0"},
      {"quality 101", image, path, u"image/jpeg; quality=101"},
      {"quality without a number", image, path, u"image/jpeg; quality="},
      {"quality of PNG", image, path, u"image/png; quality=50"},
      {"another parameter", image, path, u"image/jpeg; colours=3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageSave(c.image.get(), wide(c.path).c_str(), c.mime), 0) << c.what;
    // Checks the shared output path after every case, so a failed save must not leave a partial
    // file there.
    EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
  }
  // A save to /dev/full fails on write, and cleanup must not delete the device.
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // a device is never unlinked
  EXPECT_EQ(ImageSave(image.get(), nullptr, u"image/png"), 0);
}

// ---- Decoding files we did not write ----

struct DecodeCase {
  const char* what;
  std::string file;
  int width, height;
  // Expected pixels as 0xAARRGGBB, top row first.
  Pixels want;
};

// Every case is written to the same path, overwriting the previous one.
void expect_decodes(const TempDir& dir, const DecodeCase& c) {
  SCOPED_TRACE(c.what);
  const std::string path = dir.file("fixture");
  write_file(path, c.file);
  Bitmap image;
  ASSERT_EQ(load(image, path), 1);
  ASSERT_EQ(image.width(), c.width);
  ASSERT_EQ(image.height(), c.height);
  ASSERT_EQ(ImageGetBitCount(image.get()), 32);
  EXPECT_EQ(image.pixels(), c.want);
}

TEST_F(Codec, DecodesPngColourTypesTopRowLast) {
  const std::string rgba = bytes({255, 0, 0, 255, 0, 255, 0, 128,  //
                                  0, 0, 255, 0, 1, 2, 3, 4});
  // Worked values: RGBA bytes 255,0,0,255 give 0xFFFF0000. Grey 1 bit: 0xA5 is 10100101 and the
  // top bit of 0x80 is the ninth pixel, the rest is padding. 16-bit samples keep their high byte:
  // grey 0xABAB and alpha 0x1111 give 0x11ABABAB. The 2-bit byte 00011000 holds indices 0, 1, 2;
  // tRNS gives the first two alpha 0 and 77 (0x4D) and the third, which it omits, 255. The 16-bit
  // pixel equal to the tRNS key becomes transparent.
  const DecodeCase cases[] = {
      {"RGBA 8",
       png_file({2, 2, 8, 6, {rgba.substr(0, 8), rgba.substr(8)}, ""}),
       2,
       2,
       {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x04010203}},
      {"RGB 8",
       png_file({1, 2, 8, 2, {bytes({10, 20, 30}), bytes({40, 50, 60})}, ""}),
       1,
       2,
       {0xFF0A141E, 0xFF28323C}},
      {"grey 8",
       png_file({3, 1, 8, 0, {bytes({0, 127, 255})}, ""}),
       3,
       1,
       {0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF}},
      {"grey 1",
       png_file({9, 1, 1, 0, {bytes({0xA5, 0x80})}, ""}),
       9,
       1,
       {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF000000,
        0xFFFFFFFF, 0xFFFFFFFF}},
      {"grey+alpha 16",
       png_file({2, 1, 16, 4, {bytes({0xAB, 0xAB, 0x11, 0x11, 0, 0, 0xFF, 0xFF})}, ""}),
       2,
       1,
       {0x11ABABAB, 0xFF000000}},
      {"palette 2 with tRNS",
       png_file(
           {3,
            1,
            2,
            3,
            {bytes({0b00011000})},
            chunk("PLTE", bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})) + chunk("tRNS", bytes({0, 77}))}),
       3,
       1,
       {0x00010203, 0x4D040506, 0xFF070809}},
      {"RGB 16 colour key",
       png_file({2,
                 1,
                 16,
                 2,
                 {bytes({0, 5, 0, 6, 0, 7, 0x80, 0x80, 0x40, 0x40, 0x20, 0x20})},
                 chunk("tRNS", bytes({0, 5, 0, 6, 0, 7}))}),
       2,
       1,
       {0x00000000, 0xFF804020}},
      {"Adam7 RGBA 3x3",
       png_file({3,
                 3,
                 8,
                 6,
                 {bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                  bytes({13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}),
                  bytes({25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36})},
                 "",
                 true}),
       3,
       3,
       {0x04010203, 0x08050607, 0x0C090A0B, 0x100D0E0F, 0x14111213, 0x18151617, 0x1C191A1B,
        0x201D1E1F, 0x24212223}},
  };
  for (const DecodeCase& c : cases)
    expect_decodes(dir, c);
}

TEST_F(Codec, DecodesBmpDepthsAndRowOrders) {
  // Three entries, so an index of 3 or more is past the table.
  const std::vector<uint32_t> palette3 = {0x00102030, 0x00405060, 0x00708090};
  // Bottom-up rows: the file's first row is the picture's bottom row, so the expected list starts
  // with the second row, bytes 11, 12, 13 read as blue, green, red to give 0xFF0D0C0B. A 32-bit
  // file whose fourth bytes are all zero reads as opaque. Index 200 past the short table gives
  // black. 0x21 holds indices 2 then 1; 0x81 is 10000001.
  const DecodeCase cases[] = {
      {"24 bottom-up",
       bmp_file(
           {3,
            2,
            24,
            {},
            {bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), bytes({11, 12, 13, 14, 15, 16, 17, 18, 19})}}),
       3,
       2,
       {0xFF0D0C0B, 0xFF100F0E, 0xFF131211, 0xFF030201, 0xFF060504, 0xFF090807}},
      {"24 top-down",
       bmp_file({1, -2, 24, {}, {bytes({1, 2, 3}), bytes({4, 5, 6})}}),
       1,
       2,
       {0xFF030201, 0xFF060504}},
      {"32 keeps alpha",
       bmp_file({2, 1, 32, {}, {bytes({1, 2, 3, 0, 4, 5, 6, 7})}}),
       2,
       1,
       {0x00030201, 0x07060504}},
      {"32 without alpha",
       bmp_file({2, 1, 32, {}, {bytes({1, 2, 3, 0, 4, 5, 6, 0})}}),
       2,
       1,
       {0xFF030201, 0xFF060504}},
      // 16 * 255 / 31 truncated is 131 (0x83), as other readers give.
      {"16 five-five-five", bmp_file({1, 1, 16, {}, {bytes({0x3F, 0x40})}}), 1, 1, {0xFF8308FF}},
      {"8 short table, index past it",
       bmp_file({3, 1, 8, palette3, {bytes({2, 0, 200})}}),
       3,
       1,
       {0xFF708090, 0xFF102030, 0xFF000000}},
      {"4",
       bmp_file({3, 1, 4, palette3, {bytes({0x21, 0x00})}}),
       3,
       1,
       {0xFF708090, 0xFF405060, 0xFF102030}},
      {"1 top-down",
       bmp_file({10, -1, 1, {0, 0xFFFFFF}, {bytes({0x81, 0x40})}}),
       10,
       1,
       {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
        0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
  };
  for (const DecodeCase& c : cases)
    expect_decodes(dir, c);
}

// An 8 x 8 Adobe CMYK JPEG (inks stored inverted, 255 = none) of one colour: C 255, M 128, Y 0,
// K 200 as stored, that is red 200, green 100, blue 0.
TEST_F(Codec, DecodesAdobeCmykJpeg) {
  const std::string hex =
      "ffd8ffee000e41646f626500640000000000ffdb004300020101010101020101010202020202040302020202"
      "0504040304060506060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0aff"
      "c000140800080008044311004d11005911004b1100ffc4001600010101000000000000000000000000000900"
      "0affc40014100100000000000000000000000000000000ffda000e0443004d0059004b00003f007f133fe481"
      "ffd9";
  std::string file;
  // Two hex digits make one byte.
  for (size_t i = 0; i < hex.size(); i += 2)
    file += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  write_file(dir.file("cmyk.jpg"), file);
  Bitmap image;
  ASSERT_EQ(load(image, dir.file("cmyk.jpg")), 1);
  ASSERT_EQ(image.width(), 8);
  for (uint32_t p : image.pixels()) {
    EXPECT_EQ(p >> 24, 0xFFu);
    // Each colour channel may be off by 3 from the stated colour.
    EXPECT_NEAR(p >> 16 & 255, 200, 3);
    EXPECT_NEAR(p >> 8 & 255, 100, 3);
    EXPECT_NEAR(p & 255, 0, 3);
  }
}

TEST(CodecReal, CameraJpegDecodesUpright) {
  Bitmap canon, dusk;
  ASSERT_EQ(load(canon, kRealDir + "/Canon_40D.jpg"), 1);
  EXPECT_EQ(canon.width(), 100);
  EXPECT_EQ(canon.height(), 68);
  EXPECT_EQ(ImageGetBitCount(canon.get()), 32);
  // 100 pixels x 4 bytes = 400: 32-bit rows need no padding.
  EXPECT_EQ(ImageGetPitch(canon.get()), 400);

  // A blue dusk sky over dark water: the file's top rows, the last in memory, are the blue ones
  // (mean blue about 133 there, about 65 in the bottom rows).
  ASSERT_EQ(load(dusk, kRealDir + "/Ricoh_Caplio_RR330.jpg"), 1);
  ASSERT_EQ(dusk.height(), 75);
  // Mean blue over the 10 rows starting at first_row.
  auto mean_blue = [&](int first_row) {
    int64_t sum = 0;
    for (int y = first_row; y < first_row + 10; ++y)
      for (int x = 0; x < dusk.width(); ++x)
        sum += dusk.pixel(x, y) & 255;
    return sum / (10 * dusk.width());
  };
  // Rows 0 to 9 against rows 65 to 74, the last ten of 75.
  EXPECT_GT(mean_blue(0), mean_blue(65) + 40);
}

// ---- Files that must not decode: no bitmap afterwards, even when there was one ----

TEST_F(Codec, BadFilesLeaveNoBitmap) {
  // A 4 x 4 RGB picture of 'x' bytes.
  const std::string good_png =
      png_file({4, 4, 8, 2, std::vector<std::string>(4, std::string(12, 'x')), ""});
  Bitmap jpeg_source;
  testkit::fill_random(jpeg_source, rng, 64, 64);
  // The good JPEG comes from this library's own encoder, so the failures below show only the
  // damage.
  ASSERT_EQ(save(jpeg_source, dir.file("good.jpg"), u"image/jpeg"), 1);
  const std::string good_jpeg = read_file(dir.file("good.jpg"));
  const std::string good_bmp = bmp_file({3, 2, 8, {0, 1, 2}, {bytes({0, 1, 2}), bytes({2, 1, 0})}});
  // Overwrites bytes of a copy starting at `at`, leaving the length unchanged.
  auto patched = [](std::string file, size_t at, std::initializer_list<int> values) {
    for (int v : values)
      file[at++] = static_cast<char>(v);
    return file;
  };
  // 20000 x 20000 = 400 million pixels; the bytes after the size are depth 8, colour type 6, and
  // compression, filter and interlace 0.
  std::string huge_png_header;  // 20000 x 20000: more pixels than any decode accepts
  put_be32(huge_png_header, 20000);
  put_be32(huge_png_header, 20000);
  huge_png_header += bytes({8, 6, 0, 0, 0});

  // PNG byte 29 (8 signature + 4 length + 4 type + 13 data) is the first byte of the IHDR CRC. BMP
  // patches, little-endian: width {0,1} is 256; offset {0,0,1} is 65536; colours used {0,1} is 256
  // entries, and 9 entries end at 54 + 36 = 90, past the pixel offset 66; width {0,0,0,0x10} is
  // 0x10000000; height {0,0,0,0x80} is the most negative 32-bit value; compression 2 is the 4-bit
  // run-length code.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "hello, world"},
      {"PNG signature only", good_png.substr(0, 8)},
      {"PNG cut in IDAT", good_png.substr(0, good_png.size() - 30)},
      {"PNG bad IHDR CRC", patched(good_png, 29, {0})},
      {"PNG too large", std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", huge_png_header) +
                            chunk("IDAT", zlib_stored("")) + chunk("IEND", "")},
      {"JPEG cut in half", good_jpeg.substr(0, good_jpeg.size() / 2)},
      {"JPEG header only", good_jpeg.substr(0, 200)},
      {"JPEG start only", "\xFF\xD8\xFF"},
      {"BMP cut short", good_bmp.substr(0, good_bmp.size() - 1)},
      {"BMP height lies", patched(good_bmp, 22, {3})},
      {"BMP width lies", patched(good_bmp, 18, {0, 1})},
      {"BMP offset inside header", patched(good_bmp, 10, {20})},
      {"BMP offset past end", patched(good_bmp, 10, {0, 0, 1})},
      {"BMP table too long", patched(good_bmp, 46, {0, 1})},
      {"BMP table overlaps pixels", patched(good_bmp, 46, {9})},
      {"BMP zero width", patched(good_bmp, 18, {0})},
      {"BMP 4-bit run-length code at 8 bits", patched(good_bmp, 30, {2})},
      {"BMP 2 bits", patched(good_bmp, 28, {2})},
      {"BMP two planes", patched(good_bmp, 26, {2})},
      {"BMP core header", patched(good_bmp, 14, {12})},
      {"BMP too large", patched(good_bmp, 18, {0, 0, 0, 0x10})},
      {"BMP most negative height", patched(good_bmp, 22, {0, 0, 0, 0x80})},
  };
  for (const auto& [what, file] : cases) {
    SCOPED_TRACE(what);
    const std::string path = dir.file("bad");
    write_file(path, file);
    Bitmap image;
    // Each load starts from an existing 2 x 2 bitmap, so a failure must also clear one that was
    // there.
    testkit::fill_random(image, rng, 2, 2);
    EXPECT_EQ(load(image, path), 0);
    EXPECT_EQ(ImageGetHeader(image.get()), nullptr);
    EXPECT_EQ(ImageGetBits(image.get()), nullptr);
    EXPECT_EQ(image.width(), 0);
  }
  // The unpatched fixtures are sound.
  for (const std::string* file : {&good_png, &good_jpeg, &good_bmp}) {
    write_file(dir.file("good"), *file);
    Bitmap image;
    EXPECT_EQ(load(image, dir.file("good")), 1);
  }
}

TEST(CodecReal, DamagedOrMissingFilesLeaveNoBitmap) {
  // A damaged file, a missing file, a directory and an empty path.
  for (const std::string& path :
       {kRealDir + "/corrupted.jpg", kRealDir + "/no-such-file.jpg", kRealDir, std::string()}) {
    SCOPED_TRACE(path);
    Bitmap image;
    ASSERT_EQ(ImageAllocate(image.get(), 2, 2, 32), 1);
    EXPECT_EQ(load(image, path), 0);
    EXPECT_EQ(ImageGetHeader(image.get()), nullptr);
  }
  Bitmap image;
  EXPECT_EQ(ImageLoad(image.get(), nullptr), 0);
}

// ---- The BMP suite's good set ----

// FNV-1a 64 of the pixels as top-down rows of blue, green, red, alpha bytes (what
// tests/data/bmpsuite/make_reference.py computes from an independent decoder's output).
uint64_t pixel_digest(const Pixels& pixels) {
  // FNV-1a 64-bit offset basis.
  uint64_t hash = 0xCBF29CE484222325u;
  for (const uint32_t pixel : pixels)
    for (int shift = 0; shift < 32; shift += 8)
      hash = (hash ^ ((pixel >> shift) & 0xFF)) * 0x100000001B3u;
  return hash;
}

TEST(BmpSuite, Regression_Issue15_EveryGoodFileLoadsAndMatchesAnIndependentDecoder) {
  std::ifstream table(kBmpSuiteDir + "/reference.txt");
  std::map<std::string, Pixels> decoded;
  std::string name;
  // Each line is name, width, height, hex digest; blank and '#' lines are skipped.
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int width = 0, height = 0;
    std::string digest;
    fields >> name >> width >> height >> digest;
    SCOPED_TRACE(name);
    Bitmap image;
    ASSERT_EQ(load(image, kBmpSuiteDir + "/" + name), 1);
    EXPECT_EQ(image.width(), width);
    EXPECT_EQ(image.height(), height);
    decoded[name] = image.pixels();
    EXPECT_EQ(pixel_digest(decoded[name]), std::stoull(digest, nullptr, 16));
  }
  // Fails if reference.txt is missing or short, since then fewer names are decoded.
  EXPECT_EQ(decoded.size(), 27u);
  // Files of one depth and palette show one picture, whatever their encoding and header.
  const std::vector<std::vector<std::string>> same_pixels = {
      {"pal1.bmp", "pal1wb.bmp"},
      {"pal8.bmp", "pal8-0.bmp", "pal8os2.bmp", "pal8rle.bmp", "pal8topdown.bmp", "pal8v4.bmp",
       "pal8v5.bmp"},
      {"rgb16.bmp", "rgb16bfdef.bmp"},
      {"rgb16-565.bmp", "rgb16-565pal.bmp"},
      {"rgb24.bmp", "rgb24pal.bmp", "rgb32.bmp", "rgb32bf.bmp", "rgb32bfdef.bmp"}};
  // Each file in a group must match the group's first file.
  for (const std::vector<std::string>& group : same_pixels)
    for (const std::string& other : group)
      EXPECT_TRUE(decoded[other] == decoded[group[0]]) << other << " differs from " << group[0];
}

// Damaged run-length data: runs longer than the row, deltas past the picture, an absolute run
// cut off by the end of the file. Everything lands inside the picture (AddressSanitizer checks
// the writes); pixels the data never reaches keep colour 0.
TEST_F(Codec, Regression_Issue15_DamagedRunLengthDataStaysInsideThePicture) {
  // Index 0 black, 1 blue, 2 green.
  const std::vector<uint32_t> palette = {0x000000, 0x0000FF, 0x00FF00};
  const uint32_t black = 0xFF000000, blue = 0xFF0000FF, green = 0xFF00FF00;
  const auto rle_file = [&](int bpp, const std::string& data) {
    // No rows, so the file ends at the pixel offset and the run-length data is appended there.
    std::string file = bmp_file({4, 2, bpp, palette, {}});
    // Compression field at byte 30: 1 is 8-bit and 2 is 4-bit run-length coding.
    file[30] = static_cast<char>(bpp == 8 ? 1 : 2);
    return file + data;
  };
  // Second case: 0,0 ends the bottom row; 0,9 is an absolute run of 9 indices on the top row, and
  // only 1,2,1,2 fit, giving blue, green, blue, green. Third case: a run of 9 alternating nibbles
  // 1,2 fills the bottom row; the absolute run 0,3 gives 2,1,2 on the top row, whose last pixel
  // stays black; the delta 200,200 and the run after it land outside. 0,1 ends the picture at
  // once.
  const DecodeCase cases[] = {
      {"8-bit run past the row, delta past the picture, absolute run cut short",
       rle_file(8, bytes({200, 1, 0, 0, 0, 2, 5, 0, 2, 1, 0, 2, 250, 250, 3, 2, 0, 5, 2, 1})),
       4,
       2,
       {black, black, black, black, blue, blue, blue, blue}},
      {"8-bit absolute run longer than the row",
       rle_file(8, bytes({0, 0, 0, 9, 1, 2, 1, 2, 1, 2, 1, 2, 1, 0})),
       4,
       2,
       {blue, green, blue, green, black, black, black, black}},
      {"4-bit runs alternate nibbles, delta far off, run after the last row",
       rle_file(4, bytes({9, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 2, 200, 200, 4, 0x11, 0, 1})),
       4,
       2,
       {green, blue, green, black, blue, green, blue, green}},
      {"4-bit absolute run cut by the end of the file",
       rle_file(4, bytes({0, 7, 0x12})),
       4,
       2,
       {black, black, black, black, blue, green, black, black}},
      {"8-bit end of the picture at once",
       rle_file(8, bytes({0, 1})),
       4,
       2,
       {black, black, black, black, black, black, black, black}},
  };
  for (const DecodeCase& c : cases)
    expect_decodes(dir, c);
}

// The headers and masks other readers take: OS/2 1.x, 5-6-5 and custom 16- and 32-bit masks,
// and alpha only where an alpha mask says so.
TEST_F(Codec, Regression_Issue15_DecodesOs2HeadersAndColourMasks) {
  // A BMP of one row with an info header of info_bytes, compression, masks written from byte 40
  // of the info header (so inside a header of 56 bytes or more, after a 40-byte one).
  const auto masked = [](int width, int bpp, uint32_t compression, int info_bytes,
                         const std::vector<uint32_t>& masks, const std::string& row) {
    // After a 40-byte header the masks come after it, counted in the pixel offset; larger headers
    // hold them inside.
    const uint32_t mask_bytes = info_bytes == 40 ? 4 * static_cast<uint32_t>(masks.size()) : 0;
    const uint32_t offset = 14 + info_bytes + mask_bytes;
    std::string out = "BM";
    // The rows in these cases are 4 bytes or less, so one padded row of 4 bytes follows the
    // offset.
    put_le(out, offset + 4, 4);
    put_le(out, 0, 4);
    put_le(out, offset, 4);
    std::string info;
    for (uint32_t v : {static_cast<uint32_t>(info_bytes), static_cast<uint32_t>(width), 1u})
      put_le(info, v, 4);
    put_le(info, 1, 2);
    put_le(info, bpp, 2);
    // The 20 zero bytes cover image size, two resolutions, colours used and colours important, so
    // the masks start at byte 40 of the info header.
    put_le(info, compression, 4);
    info += std::string(20, '\0');
    for (uint32_t mask : masks)
      put_le(info, mask, 4);
    // Pads the header out to info_bytes; with a 40-byte header the masks run past 40 and are kept.
    info.resize(std::max<std::size_t>(info.size(), info_bytes), '\0');
    // Pads the row to a multiple of 4 bytes.
    return out + info + row + std::string((4 - row.size() % 4) % 4, '\0');
  };
  std::string os2 = "BM";
  put_le(os2, 0, 4);
  put_le(os2, 0, 4);
  // 32 = 14 + 12-byte core header + two 3-byte table entries.
  put_le(os2, 14 + 12 + 6, 4);
  // A 12-byte header is the OS/2 1.x form, whose size fields are 16 bits.
  put_le(os2, 12, 4);
  for (uint32_t v : {2u, 1u, 1u, 1u})  // width, height, planes, bits per pixel: 16 bits each
    put_le(os2, v, 2);
  // 0x40 is 01000000: indices 0 and 1 from the top bits, then three padding bytes to fill a 4-byte
  // row; entries read as blue, green, red, so 10 20 30 gives 0xFF302010.
  os2 += bytes({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x40, 0, 0, 0});  // 3-byte entries; 0 1
  // 5-6-5: 0x0820 has red 1 (1 * 255 / 31 = 8) and green 1 (255 / 63 = 4), giving 0xFF080400.
  // 4-4-4-4: 0x8321 scales each nibble by 17, giving 0x88332211. Ten-bit: 0x200003FF has red
  // 0x200, whose top eight bits are 0x80, and blue 0x3FF, giving 0xFF8000FF. Alpha bitfields:
  // 0x04030201 through the masks gives red 2, green 1, blue 4, alpha 3.
  const DecodeCase cases[] = {
      {"OS/2 1.x header, 3-byte colour table", os2, 2, 1, {0xFF302010, 0xFF605040}},
      {"16-bit 5-6-5",
       masked(2, 16, 3, 40, {0xF800, 0x07E0, 0x001F}, bytes({0xFF, 0xFF, 0x20, 0x08})),
       2,
       1,
       {0xFFFFFFFF, 0xFF080400}},
      {"16-bit 4-4-4-4 with alpha in a version 5 header",
       masked(1, 16, 3, 124, {0x0F00, 0x00F0, 0x000F, 0xF000}, bytes({0x21, 0x83})),
       1,
       1,
       {0x88332211}},
      {"32-bit alpha mask in a version 4 header",
       masked(2, 32, 3, 108, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
              bytes({1, 2, 3, 0, 4, 5, 6, 0x80})),
       2,
       1,
       {0x00030201, 0x80060504}},
      {"32-bit masks without alpha: the fourth byte is not alpha",
       masked(1, 32, 3, 40, {0xFF, 0xFF00, 0xFF0000}, bytes({1, 2, 3, 4})),
       1,
       1,
       {0xFF010203}},
      {"32-bit ten-bit channels keep their top eight bits",
       masked(1, 32, 3, 56, {0x3FF00000, 0xFFC00, 0x3FF, 0}, bytes({0xFF, 0x03, 0x00, 0x20})),
       1,
       1,
       {0xFF8000FF}},
      {"32-bit BI_ALPHABITFIELDS after a 40-byte header",
       masked(1, 32, 6, 40, {0xFF00, 0xFF, 0xFF000000, 0xFF0000}, bytes({1, 2, 3, 4})),
       1,
       1,
       {0x03020104}},
  };
  for (const DecodeCase& c : cases)
    expect_decodes(dir, c);
  // A mask with a hole in it has no value to scale: refused.
  const std::string holes = masked(1, 32, 3, 40, {0xF0F00000, 0xFF00, 0xFF}, bytes({0, 0, 0, 0}));
  const std::string path = dir.file("holes.bmp");
  write_file(path, holes);
  Bitmap image;
  // The load must report failure.
  EXPECT_EQ(load(image, path), 0);
}

}  // namespace
