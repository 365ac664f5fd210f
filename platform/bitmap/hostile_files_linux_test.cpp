// Files made to hurt the loader: TIFFs with missing or cut strips, headers that claim far more
// pixels than their few bytes can hold (TIFF, GIF, PNG, JPEG, BMP run-length data), and the reason
// ImageGetLastError gives for a failed load or save. Every file here is small and built in the
// test; with QOR_FUZZ_SEED_DIR set, each is also written there (the fuzz targets' seeds).
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

using testkit::Bitmap;
using testkit::TempDir;
using testkit::wide;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out += static_cast<char>(v);
  return out;
}
void put_le(std::string& s, uint32_t v, int count) {
  for (int i = 0; i < count; ++i)
    s += static_cast<char>(v >> (8 * i));
}
void put_be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i)
    s += static_cast<char>(v >> (8 * i));
}

// Writes the file, and a copy into the fuzz seed folder when one is named.
std::string write(const TempDir& dir, const std::string& name, const std::string& content) {
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary).write(content.data(), std::ssize(content));
  if (const char* seeds = std::getenv("QOR_FUZZ_SEED_DIR"))
    std::ofstream(std::string(seeds) + "/" + name, std::ios::binary)
        .write(content.data(), std::ssize(content));
  return path;
}

int load(const Bitmap& image, const std::string& path) {
  return ImageLoad(image.get(), wide(path).c_str());
}

// Resident memory of this process, in MiB.
int64_t resident_mib() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE) >> 20;
}

// ---- A little-endian TIFF made by hand: header, one directory, then the strips' bytes ----

struct Tag {
  uint16_t tag;
  std::vector<uint32_t> values;  // stored as LONGs
  bool into_data = false;        // values are offsets into `data`, made absolute here
};

std::string tiff_file(std::vector<Tag> tags, const std::string& data) {
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
  const uint32_t directory_end = 8 + 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
  uint32_t arrays = 0;
  for (const Tag& t : tags)
    if (t.values.size() > 1) arrays += 4 * static_cast<uint32_t>(t.values.size());
  const uint32_t data_at = directory_end + arrays;
  std::string out = bytes({'I', 'I', 42, 0});
  put_le(out, 8, 4);
  put_le(out, static_cast<uint32_t>(tags.size()), 2);
  std::string array_bytes;
  for (const Tag& t : tags) {
    put_le(out, t.tag, 2);
    put_le(out, 4, 2);  // LONG
    put_le(out, static_cast<uint32_t>(t.values.size()), 4);
    std::string values;
    for (uint32_t v : t.values)
      put_le(values, t.into_data ? data_at + v : v, 4);
    if (t.values.size() == 1) {
      out += values;
    } else {
      put_le(out, directory_end + static_cast<uint32_t>(array_bytes.size()), 4);
      array_bytes += values;
    }
  }
  put_le(out, 0, 4);  // no next directory
  return out + array_bytes + data;
}

// 8-bit grey, `strips` strips of `rows` rows each at the given offsets into the data.
std::string grey_tiff(uint32_t width, uint32_t height, uint32_t rows, uint32_t compression,
                      std::vector<uint32_t> offsets, std::vector<uint32_t> counts,
                      const std::string& data) {
  return tiff_file({{TIFFTAG_IMAGEWIDTH, {width}},
                    {TIFFTAG_IMAGELENGTH, {height}},
                    {TIFFTAG_BITSPERSAMPLE, {8}},
                    {TIFFTAG_COMPRESSION, {compression}},
                    {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK}},
                    {TIFFTAG_STRIPOFFSETS, offsets, true},
                    {TIFFTAG_SAMPLESPERPIXEL, {1}},
                    {TIFFTAG_ROWSPERSTRIP, {rows}},
                    {TIFFTAG_STRIPBYTECOUNTS, counts}},
                   data);
}

// The stored bytes of a 16 x 8 grey picture in one strip, compressed by libtiff.
std::string compressed_strip(const TempDir& dir, int compression) {
  const std::string path = dir.file("source.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 8);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
  uint8_t row[16];
  for (uint32_t y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x)
      row[x] = static_cast<uint8_t>(x * 16 + y);
    TIFFWriteScanline(tiff, row, y, 0);
  }
  TIFFClose(tiff);
  tiff = TIFFOpen(path.c_str(), "r");
  std::string strip(static_cast<size_t>(TIFFRawStripSize(tiff, 0)), '\0');
  TIFFReadRawStrip(tiff, 0, strip.data(), std::ssize(strip));
  TIFFClose(tiff);
  return strip;
}

class Hostile : public ::testing::Test {
 protected:
  TempDir dir;
};

// A 16 x 32 grey TIFF in 4 strips of 8 rows: whole it loads; with strips past the end of the
// file or cut short it is refused at the first bad strip, not filled in with invented rows.
TEST_F(Hostile, TiffWithMissingDataIsRefusedAtTheFirstBadStrip) {
  std::string pixels;
  for (int i = 0; i < 16 * 32; ++i)
    pixels += static_cast<char>(i * 7);
  const std::string whole =
      grey_tiff(16, 32, 8, COMPRESSION_NONE, {0, 128, 256, 384}, {128, 128, 128, 128}, pixels);
  {
    Bitmap image;
    ASSERT_EQ(load(image, write(dir, "whole.tif", whole)), 1) << ImageGetLastError();
    EXPECT_STREQ(ImageGetLastError(), "");
    // The file's top row is the last memory row; grey g becomes 0xFFgggggg.
    EXPECT_EQ(image.pixel(1, 0), 0xFF070707u);
    EXPECT_EQ(image.pixel(15, 31), 0xFF000000u | 0x010101u * ((511 * 7) & 255));
  }
  const struct {
    const char* name;
    std::string file;
    const char* reason;
  } cases[] = {
      {"tiff-strips-past-end.tif",
       grey_tiff(16, 32, 8, COMPRESSION_NONE, {0, 128, 4096, 8192}, {128, 128, 128, 128},
                 pixels.substr(0, 256)),
       "TIFF strip 3 of 4 is missing"},
      {"tiff-cut.tif", whole.substr(0, whole.size() - 200), "TIFF strip 3 of 4 is cut short"},
      {"tiff-short-count.tif",
       grey_tiff(16, 32, 8, COMPRESSION_NONE, {0, 128, 256, 384}, {128, 128, 128, 100}, pixels),
       "TIFF strip 4 of 4 holds too little data for its size"},
      {"tiff-no-count.tif",
       grey_tiff(16, 32, 8, COMPRESSION_NONE, {0, 128, 256, 384}, {128, 0, 128, 128}, pixels),
       "TIFF strip 2 of 4 is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap image(1, 1, {0xFFFFFFFFu});
    EXPECT_EQ(load(image, write(dir, c.name, c.file)), 0);
    EXPECT_STREQ(ImageGetLastError(), c.reason);
    EXPECT_EQ(ImageGetBitCount(image.get()), 0);
  }
}

// Headers that claim a huge picture over a strip of a few dozen bytes: refused before the
// picture is allocated, however the strip is compressed.
TEST_F(Hostile, TiffLargerThanItsStripsCanHoldIsRefused) {
  const int64_t before = resident_mib();
  const struct {
    const char* name;
    int compression;
    uint32_t width, height;
  } cases[] = {
      {"tiff-lzw-16384x16384.tif", COMPRESSION_LZW, 16384, 16384},
      {"tiff-lzw-65536x4096.tif", COMPRESSION_LZW, 65536, 4096},
      {"tiff-deflate-16384x16384.tif", COMPRESSION_ADOBE_DEFLATE, 16384, 16384},
      {"tiff-packbits-4096x4096.tif", COMPRESSION_PACKBITS, 4096, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string strip = compressed_strip(dir, c.compression);
    const auto count = static_cast<uint32_t>(strip.size());
    // As made, the strip loads as the 16 x 8 picture it holds.
    Bitmap image;
    ASSERT_EQ(load(image, write(dir, "small.tif",
                                grey_tiff(16, 8, 8, c.compression, {0}, {count}, strip))),
              1)
        << ImageGetLastError();
    EXPECT_EQ(image.pixel(3, 2), 0xFF323232u);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(load(image, write(dir, c.name,
                                  grey_tiff(c.width, c.height, c.height, c.compression, {0},
                                            {count}, strip))),
                0);
      EXPECT_STREQ(ImageGetLastError(), "TIFF strip 1 of 1 holds too little data for its size");
    }
  }
  EXPECT_LT(resident_mib() - before, 64);
}

// A 34-byte GIF, a PNG, a JPEG and a TIFF whose headers claim 16384 x 16384 (or near), each
// loaded twice in one process: refused, and the process does not take on the claimed size.
TEST_F(Hostile, SmallFilesClaimingHugePicturesTouchLittleMemory) {
  std::string gif = "GIF89a";
  gif += bytes({0x00, 0x40, 0x00, 0x40, 0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  gif += bytes({0x2C, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x40, 0});
  gif += bytes({2, 1, 0x44, 0, 0x3B});

  // PNG: 16384 x 16384 RGB with an IDAT of a few bytes.
  const auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    put_be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : body) {
      crc ^= b;
      for (int k = 0; k < 8; ++k)
        crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    put_be32(out, ~crc);
    return out.substr(0, 4) + body + out.substr(4);
  };
  std::string ihdr;
  put_be32(ihdr, 16384);
  put_be32(ihdr, 16384);
  ihdr += bytes({8, 2, 0, 0, 0});
  const std::string png = bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) +
                          chunk("IHDR", ihdr) + chunk("IDAT", bytes({0x78, 0x9C, 0x63, 0, 0})) +
                          chunk("IEND", "");

  // JPEG: a real 16 x 16 file whose frame header says 16000 x 16000.
  Bitmap small;
  std::mt19937 rng{7};
  testkit::fill_random(small, rng, 16, 16);
  const std::string small_jpeg = dir.file("small.jpg");
  ASSERT_EQ(ImageSave(small.get(), wide(small_jpeg).c_str(), u"image/jpeg"), 1);
  std::ifstream in(small_jpeg, std::ios::binary);
  std::string jpeg(std::istreambuf_iterator<char>(in), {});
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg.replace(sof + 5, 4, bytes({0x3E, 0x80, 0x3E, 0x80}));

  const std::string lzw = compressed_strip(dir, COMPRESSION_LZW);
  const std::string tiff = grey_tiff(16384, 16384, 16384, COMPRESSION_LZW, {0},
                                     {static_cast<uint32_t>(lzw.size())}, lzw);

  const struct {
    const char* name;
    std::string file;
    const char* reason;  // the start of it
  } cases[] = {
      {"gif-16384x16384.gif", gif, "GIF data too short for its size"},
      {"png-16384x16384.png", png, "truncated PNG (16384 x 16384"},
      {"jpeg-16000x16000.jpg", jpeg, "truncated JPEG (16000 x 16000"},
      {"tiff-16384x16384.tif", tiff, "TIFF strip 1 of 1 holds too little data"},
  };
  const int64_t before = resident_mib();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(dir, c.name, c.file);
    for (int round = 0; round < 2; ++round) {
      Bitmap image;
      EXPECT_EQ(load(image, path), 0);
      EXPECT_EQ(std::string(ImageGetLastError()).rfind(c.reason, 0), 0u) << ImageGetLastError();
    }
  }
  EXPECT_LT(resident_mib() - before, 64);
}

// ---- BMP run-length data ----

// An 8- or 4-bit run-length BMP of that size: two palette entries, then the stream.
std::string rle_bmp(int32_t width, int32_t height, int bpp, const std::string& stream) {
  const uint32_t offset = 14 + 40 + 8;
  std::string out = "BM";
  put_le(out, offset + static_cast<uint32_t>(stream.size()), 4);
  put_le(out, 0, 4);
  put_le(out, offset, 4);
  put_le(out, 40, 4);
  put_le(out, static_cast<uint32_t>(width), 4);
  put_le(out, static_cast<uint32_t>(height), 4);
  put_le(out, 1, 2);
  put_le(out, bpp, 2);
  put_le(out, bpp == 8 ? 1 : 2, 4);  // BI_RLE8, BI_RLE4
  for (uint32_t v : {static_cast<uint32_t>(stream.size()), 0u, 0u, 2u, 0u})
    put_le(out, v, 4);
  put_le(out, 0x000000FF, 4);  // entry 0: blue
  put_le(out, 0x00FF0000, 4);  // entry 1: red
  return out + stream;
}

// A stream of a few bytes cannot describe hundreds of megapixels: refused. Deltas still skip
// legitimately: a 300 x 600 picture reached by three deltas of up to 255 rows loads.
TEST_F(Hostile, BmpRunLengthPictureIsBoundedByWhatItsStreamCanCover) {
  const std::string runs = bytes({4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1});  // 3 rows of 4
  std::string long_stream;
  for (int i = 0; i < 15; ++i)
    long_stream += bytes({255, 1, 0, 0});
  const struct {
    const char* name;
    int32_t width, height;
    int bpp;
    std::string stream;
  } cases[] = {
      {"rle8-16384x16384.bmp", 16384, 16384, 8, long_stream},
      {"rle8-1x268435456.bmp", 1, 1 << 28, 8, runs},
      {"rle8-268435456x1.bmp", 1 << 28, 1, 8, runs},
      {"rle8-65535x4096.bmp", 65535, 4096, 8, runs},
      {"rle4-16384x16384.bmp", 16384, 16384, 4, long_stream},
      {"rle8-deltas-only.bmp", 4096, 4096, 8, bytes({0, 2, 255, 255, 0, 2, 255, 255, 0, 1})},
  };
  const int64_t before = resident_mib();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap image;
    EXPECT_EQ(load(image, write(dir, c.name, rle_bmp(c.width, c.height, c.bpp, c.stream))), 0);
    EXPECT_EQ(std::string(ImageGetLastError()).rfind("BMP run-length data too short", 0), 0u)
        << ImageGetLastError();
  }
  EXPECT_LT(resident_mib() - before, 64);

  // Up 255, 255 and 88 rows to the top row, then 255 + 45 red pixels across it.
  const std::string skips = bytes({0, 2, 0, 255, 0, 2, 0, 255, 0, 2, 0, 89, 255, 1, 45, 1, 0, 1});
  Bitmap image;
  ASSERT_EQ(load(image, write(dir, "rle8-deltas.bmp", rle_bmp(300, 600, 8, skips))), 1)
      << ImageGetLastError();
  EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(image.pixel(299, 0), 0xFFFF0000u);
  EXPECT_EQ(image.pixel(0, 1), 0xFF0000FFu);  // skipped: entry 0
  EXPECT_EQ(image.pixel(299, 599), 0xFF0000FFu);
}

// ---- The reason of a failed load or save ----

TEST_F(Hostile, ImageGetLastErrorSaysWhyALoadOrSaveFailed) {
  Bitmap picture;
  std::mt19937 rng{3};
  testkit::fill_random(picture, rng, 20, 10);
  const std::string good = dir.file("good.jpg");
  ASSERT_EQ(ImageSave(picture.get(), wide(good).c_str(), u"image/jpeg"), 1);
  EXPECT_STREQ(ImageGetLastError(), "");
  std::ifstream in(good, std::ios::binary);
  const std::string jpeg(std::istreambuf_iterator<char>(in), {});
  const std::string truncated = write(dir, "truncated.jpg", jpeg.substr(0, jpeg.size() - 60));
  const std::string text = write(dir, "notes.png", "these are notes, not a picture\n");

  const struct {
    const char* what;
    std::string path;
    const char* reason;
  } loads[] = {
      {"missing file", dir.file("missing.png"), "no such file"},
      {"a folder", dir.path(), "not a regular file"},
      {"not a picture", text, "not a picture file we read (PNG, JPEG, BMP, TIFF or GIF)"},
      {"truncated JPEG", truncated, "truncated JPEG"},
  };
  for (const auto& c : loads) {
    SCOPED_TRACE(c.what);
    Bitmap image;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load(image, c.path), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // no line: the reason is kept
    EXPECT_STREQ(ImageGetLastError(), c.reason);
  }

  const struct {
    const char* what;
    std::string path;
    const char16_t* type;
    const char* reason;
  } saves[] = {
      {"unknown type", dir.file("out.foo"), u"image/foo", "unknown type 'image/foo'"},
      {"bad parameter", dir.file("out.jpg"), u"image/jpeg; size=3",
       "unknown type 'image/jpeg; size=3'"},
      {"quality for PNG", dir.file("out.png"), u"image/png; quality=50",
       "a quality applies to image/jpeg only"},
      {"missing folder", dir.file("no/such/folder/out.png"), u"image/png",
       "cannot create the file (no such folder)"},
      {"onto a folder", dir.path(), u"image/png",
       "cannot create the file (a folder has that name)"},
  };
  for (const auto& c : saves) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ImageSave(picture.get(), wide(c.path).c_str(), c.type), 0);
    EXPECT_STREQ(ImageGetLastError(), c.reason);
  }
  Bitmap empty;
  EXPECT_EQ(ImageSave(empty.get(), wide(dir.file("e.png")).c_str(), u"image/png"), 0);
  EXPECT_STREQ(ImageGetLastError(), "the object holds no picture");

  // Each thread has its own: a success here leaves another thread's failure as it was.
  EXPECT_EQ(load(picture, dir.file("missing.png")), 0);
  std::thread([&] {
    Bitmap image;
    EXPECT_STREQ(ImageGetLastError(), "");
    EXPECT_EQ(load(image, good), 1);
    EXPECT_STREQ(ImageGetLastError(), "");
  }).join();
  EXPECT_STREQ(ImageGetLastError(), "no such file");
}

}  // namespace
