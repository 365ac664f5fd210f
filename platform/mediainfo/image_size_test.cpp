// GetImageSize: files written by the image library's own encoders, real camera files (against
// what the decoder finds), every truncation of a header, and headers that state a false size.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "qorimaging/ZQ_MediaInfoLib.h"
#include "tests/testkit/testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating matters because size_of reuses one probe name: a short prefix must fully replace the
// longer file written before it.
void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The file the image library writes for a 37 x 21 picture of the given MIME type.
Bytes encoded(const testkit::TempDir& dir, const QORWCHAR* mime) {
  // Width and height differ, so a header parser that swapped the two fields would fail the checks.
  testkit::Bitmap image(37, 21, std::vector<uint32_t>(37 * 21, 0xFF336699u));
  const std::string path = dir.file("encoded");
  EXPECT_EQ(ImageSave(image.get(), testkit::wide(path).c_str(), mime), 1);
  return read_file(path);
}

// Result and size of GetImageSize on the bytes; the size stays -7 x -7 unless it succeeds.
struct Answer {
  int result, width, height;
};
Answer size_of(const testkit::TempDir& dir, const Bytes& bytes) {
  const std::string path = dir.file("probe");
  write_file(path, bytes);
  // The -7 sentinels show whether GetImageSize wrote its outputs; every failing case expects them
  // untouched.
  Answer answer{0, -7, -7};
  answer.result = GetImageSize(testkit::wide(path).c_str(), &answer.width, &answer.height);
  return answer;
}

// PNG CRC-32 (reflected polynomial 0xEDB88320), used to recompute the IHDR check value after a
// field is edited.
uint32_t crc32(const uint8_t* bytes, std::size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}
void put_be32(Bytes& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
void put_le32(Bytes& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
// PNG with the IHDR fields changed and its CRC made right again.
Bytes png_with(Bytes png, std::size_t at, uint32_t value) {
  put_be32(png, at, value);
  // PNG offsets: signature 0–7, IHDR length 8–11, type 12–15, width 16–19, height 20–23. The CRC
  // covers type plus 13 data bytes (12–28) and is stored big-endian at 29–32.
  put_be32(png, 29, crc32(png.data() + 12, 17));
  return png;
}
// The search starts at 2 to skip the start-of-image marker and returns the offset of the 0xFF
// byte. On a miss it records a failure and returns 0, so later edits land near the file's start.
std::size_t find_marker(const Bytes& jpeg, uint8_t marker) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  ADD_FAILURE() << "marker not found";
  return 0;
}

TEST(GetImageSize, ReadsTheSizeOfEachFormatFromItsHeader) {
  testkit::TempDir dir;
  for (const QORWCHAR* mime : {QOR_WIDE("image/png"), QOR_WIDE("image/jpeg"), QOR_WIDE("image/bmp"),
                               QOR_WIDE("image/tiff")}) {
    const Answer answer = size_of(dir, encoded(dir, mime));
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.width, 37);
    EXPECT_EQ(answer.height, 21);
  }
  // A top-down BMP (negative height) and the 12-byte core header.
  Bytes bmp = encoded(dir, QOR_WIDE("image/bmp"));
  // Offset 22 is the signed info-header height: 14 bytes of file header, 4 of info size, 4 of
  // width.
  put_le32(bmp, 22, static_cast<uint32_t>(-21));
  EXPECT_EQ(size_of(dir, bmp).height, 21);
  // Core header: info size 12 at offset 14, width 5 + 1 × 256 = 261 at 18, height 3 at 20, one
  // plane, 24 bits per pixel.
  Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0,  0,
                0,   12,  0, 0, 0, 5, 1, 3, 0, 1, 0,  24, 0};
  const Answer answer = size_of(dir, core);
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.width, 261);
  EXPECT_EQ(answer.height, 3);
}

// A classic TIFF: byte order, 42, the first directory at 8, its entries (tag, type, count 1, a
// value in the first bytes of the value field), no next directory.
struct TiffEntry {
  uint16_t tag, type;
  uint32_t value;
};
// Entries start at offset 10, 12 bytes each. A SHORT value fills the first two bytes of its value
// field and is zero-padded. Passing magic 43 builds the BigTIFF signature that must be refused.
Bytes tiff_header(bool little, std::vector<TiffEntry> entries, uint16_t magic = 42) {
  Bytes out;
  const auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out.push_back(static_cast<uint8_t>(value >> (8 * (little ? i : bytes - 1 - i))));
  };
  out = {little ? uint8_t{'I'} : uint8_t{'M'}, little ? uint8_t{'I'} : uint8_t{'M'}};
  put(magic, 2);
  put(8, 4);
  put(static_cast<uint32_t>(entries.size()), 2);
  for (const TiffEntry& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    put(1, 4);
    if (e.type == 3) {
      put(e.value, 2);
      put(0, 2);
    } else {
      put(e.value, 4);
    }
  }
  put(0, 4);
  return out;
}
// The 6-byte signature is followed by little-endian width and height at offsets 6–9, then zeroed
// flags, background and aspect bytes.
Bytes gif_header(const char* version, uint16_t width, uint16_t height) {
  Bytes out(version, version + 6);
  for (uint16_t v : {width, height}) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  out.insert(out.end(), {0, 0, 0, 0x3B});  // no colour table, no frame: only the header counts
  return out;
}

TEST(GetImageSize, ReadsTiffAndGifHeaders) {
  testkit::TempDir dir;
  constexpr uint16_t kShort = 3, kLong = 4, kAscii = 2;
  const struct {
    const char* what;
    Bytes file;
    int result, width, height;
  } cases[] = {
      {"TIFF II, SHORT width, LONG height",
       tiff_header(true,
                   {{254, kLong, 0}, {256, kShort, 300}, {257, kLong, 70000}, {258, kShort, 8}}),
       1, 300, 70000},
      {"TIFF MM, LONG width, SHORT height", tiff_header(false, {{256, kLong, 5}, {257, kShort, 7}}),
       1, 5, 7},
      {"GIF89a", gif_header("GIF89a", 513, 2), 1, 513, 2},
      {"GIF87a", gif_header("GIF87a", 1, 65535), 1, 1, 65535},
      {"TIFF without a width", tiff_header(true, {{257, kShort, 7}}), 0, -7, -7},
      {"TIFF width as text", tiff_header(true, {{256, kAscii, 5}, {257, kShort, 7}}), 0, -7, -7},
      {"TIFF height 0", tiff_header(false, {{256, kShort, 5}, {257, kShort, 0}}), 0, -7, -7},
      {"TIFF width beyond 2^31 - 1",
       tiff_header(true, {{256, kLong, 0x80000000u}, {257, kShort, 7}}), 0, -7, -7},
      {"BigTIFF", tiff_header(true, {{256, kShort, 5}, {257, kShort, 7}}, 43), 0, -7, -7},
      {"GIF width 0", gif_header("GIF89a", 0, 2), 0, -7, -7},
      {"GIF88a", gif_header("GIF88a", 3, 2), 0, -7, -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer answer = size_of(dir, c.file);
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(answer.width, c.width);
    EXPECT_EQ(answer.height, c.height);
    // Only files that parse get the truncation sweep; each of their prefixes must then fail.
    if (c.result == 0) continue;
    // Every header cut short of its size fields gives 0.
    const std::size_t needed = c.file[0] == 'G' ? 10 : 8 + 2 + 12 * (c.file[0] == 'I' ? 3 : 2);
    for (std::size_t n = 0; n < needed; ++n)
      EXPECT_EQ(size_of(dir, Bytes(c.file.begin(), c.file.begin() + n)).result, 0) << n;
  }
  // A first directory past the end of the file, or inside the header.
  Bytes tiff = tiff_header(true, {{256, kShort, 5}, {257, kShort, 7}});
  // 4096 lies far past this 38-byte file, so reading the entry count there fails.
  put_le32(tiff, 4, 4096);
  EXPECT_EQ(size_of(dir, tiff).result, 0);
  // An offset of 4 points inside the 8-byte header and is refused before any seek.
  put_le32(tiff, 4, 4);
  EXPECT_EQ(size_of(dir, tiff).result, 0);
}

TEST(GetImageSize, AgreesWithTheDecoderOnRealCameraFiles) {
  // The folder is found relative to this source file's own path.
  const std::filesystem::path folder =
      std::filesystem::path(__FILE__).parent_path() / "../../tests/data/exif-real";
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (entry.path().extension() != ".jpg" && entry.path().extension() != ".jpeg") continue;
    void* image = ImageCreate();
    const bool decoded = ImageLoad(image, testkit::wide(path).c_str()) == 1;
    int width = -7, height = -7;
    const int result = GetImageSize(testkit::wide(path).c_str(), &width, &height);
    // Files the decoder cannot load are skipped, whatever GetImageSize returns for them.
    if (decoded) {
      EXPECT_EQ(result, 1) << path;
      EXPECT_EQ(width, ImageGetWidth(image)) << path;
      EXPECT_EQ(height, ImageGetHeight(image)) << path;
      ++compared;
    }
    ImageDestroy(image);
  }
  // Requiring at least 30 compared files keeps the test from passing with few or no comparisons.
  EXPECT_GE(compared, 30);
}

TEST(GetImageSize, EveryTruncatedHeaderGivesZero) {
  testkit::TempDir dir;
  struct Case {
    const QORWCHAR* mime;
    std::size_t header_bytes;  // the bytes up to and including the size fields
  };
  Bytes jpeg = encoded(dir, QOR_WIDE("image/jpeg"));
  // From the SOF0 marker, FF C0 is followed by length, precision, height, width and component
  // count. That makes frame + 10 the bytes through the component count, which the parser also
  // checks.
  const std::size_t frame = find_marker(jpeg, 0xC0);
  // PNG: 8 signature + 8 length and type + 13 data + 4 CRC = 33. BMP: the whole 40-byte info
  // header is read, not just the size fields.
  for (const Case& c : {Case{QOR_WIDE("image/png"), 33}, Case{QOR_WIDE("image/jpeg"), frame + 10},
                        Case{QOR_WIDE("image/bmp"), 14 + 40}}) {
    const Bytes whole = encoded(dir, c.mime);
    ASSERT_GE(whole.size(), c.header_bytes);
    for (std::size_t n = 0; n < c.header_bytes; ++n) {
      const Answer answer = size_of(dir, Bytes(whole.begin(), whole.begin() + n));
      EXPECT_EQ(answer.result, 0) << n << " bytes";
      EXPECT_EQ(answer.width, -7);
    }
    // Exactly the header bytes suffice, since the parser reads nothing beyond them.
    EXPECT_EQ(size_of(dir, Bytes(whole.begin(), whole.begin() + c.header_bytes)).result, 1);
  }
}

TEST(GetImageSize, HeadersStatingAFalseSizeGiveZero) {
  testkit::TempDir dir;
  const Bytes png = encoded(dir, QOR_WIDE("image/png"));
  const Bytes jpeg = encoded(dir, QOR_WIDE("image/jpeg"));
  const Bytes bmp = encoded(dir, QOR_WIDE("image/bmp"));
  const std::size_t sof = find_marker(jpeg, 0xC0);
  const std::size_t sos = find_marker(jpeg, 0xDA);

  Bytes png_bad_crc = png;
  // Byte 20 starts the height, so flipping a bit there leaves the stored CRC wrong.
  png_bad_crc[20] ^= 1;
  Bytes png_short_ihdr = png;
  put_be32(png_short_ihdr, 8, 12);
  Bytes png_other_chunk = png;
  // Lowercasing the first letter turns the type into a different chunk, iHDR.
  png_other_chunk[12] = 'i';
  Bytes jpeg_zero_height = jpeg;
  // In the frame header, sof + 2/3 hold the length, sof + 4 the precision, sof + 5/6 the height,
  // and sof + 7/8 the width.
  jpeg_zero_height[sof + 5] = jpeg_zero_height[sof + 6] = 0;
  Bytes jpeg_zero_width = jpeg;
  jpeg_zero_width[sof + 7] = jpeg_zero_width[sof + 8] = 0;
  Bytes jpeg_short_frame = jpeg;
  // Length 7 is below the 8 bytes a frame header needs to hold precision, sizes and component
  // count.
  jpeg_short_frame[sof + 2] = 0, jpeg_short_frame[sof + 3] = 7;
  Bytes jpeg_length_one = jpeg;
  jpeg_length_one[4] = 0, jpeg_length_one[5] = 1;  // the APP0 segment after the start of image
  // The start of image is followed directly by the scan, with no frame header before it.
  Bytes jpeg_scan_first(jpeg.begin(), jpeg.begin() + 2);
  jpeg_scan_first.insert(jpeg_scan_first.end(), jpeg.begin() + sos, jpeg.end());
  Bytes jpeg_no_marker = jpeg;
  jpeg_no_marker[2] = 0x12;
  // APP0 claims length 65535 with only two bytes left. The seek past the end still succeeds, and
  // the next fgetc then returns EOF instead of 0xFF.
  Bytes jpeg_long_segment(jpeg.begin(), jpeg.begin() + 4);  // APP0 running past the end
  jpeg_long_segment.insert(jpeg_long_segment.end(), {0xFF, 0xFF, 'J', 'F'});
  // The fill-skipping loop consumes all 4998 0xFF bytes and then meets EOF.
  Bytes jpeg_only_fill = {0xFF, 0xD8};
  jpeg_only_fill.resize(5000, 0xFF);
  Bytes bmp_odd_info = bmp;
  put_le32(bmp_odd_info, 14, 13);
  Bytes bmp_huge_info = bmp;
  put_le32(bmp_huge_info, 14, 0x10000);
  Bytes bmp_zero_width = bmp;
  put_le32(bmp_zero_width, 18, 0);
  Bytes bmp_negative_width = bmp;
  put_le32(bmp_negative_width, 18, static_cast<uint32_t>(-37));
  Bytes bmp_min_height = bmp;
  // As int32 this is -2^31. Negating it in int64 gives 2^31, which is above INT_MAX and so
  // refused.
  put_le32(bmp_min_height, 22, 0x80000000u);

  const struct {
    Bytes bytes;
    const char* what;
  } cases[] = {
      {png_with(png, 16, 0), "PNG width 0"},
      {png_with(png, 20, 0x80000000u), "PNG height 2^31"},
      {png_bad_crc, "PNG header CRC wrong"},
      {png_short_ihdr, "PNG IHDR length 12"},
      {png_other_chunk, "PNG first chunk not IHDR"},
      {jpeg_zero_height, "JPEG height 0"},
      {jpeg_zero_width, "JPEG width 0"},
      {jpeg_short_frame, "JPEG frame header of 7 bytes"},
      {jpeg_length_one, "JPEG segment length 1"},
      {jpeg_scan_first, "JPEG scan before any frame header"},
      {jpeg_no_marker, "JPEG without a marker after the start of image"},
      {jpeg_long_segment, "JPEG segment longer than the file"},
      {jpeg_only_fill, "JPEG of fill bytes"},
      {bmp_odd_info, "BMP info header of 13 bytes"},
      {bmp_huge_info, "BMP info header of 64 KiB"},
      {bmp_zero_width, "BMP width 0"},
      {bmp_negative_width, "BMP negative width"},
      {bmp_min_height, "BMP height -2^31"},
      {{'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '}, "another format"},
  };
  for (const auto& c : cases) {
    const Answer answer = size_of(dir, c.bytes);
    EXPECT_EQ(answer.result, 0) << c.what;
    EXPECT_EQ(answer.width, -7) << c.what;
    EXPECT_EQ(answer.height, -7) << c.what;
  }
}

TEST(GetImageSize, NullArgumentsMissingFilesAndFoldersGiveZero) {
  testkit::TempDir dir;
  const auto png = testkit::wide(dir.file("a.png"));
  write_file(dir.file("a.png"), encoded(dir, QOR_WIDE("image/png")));
  int width = -7, height = -7;
  EXPECT_EQ(GetImageSize(nullptr, &width, &height), 0);
  EXPECT_EQ(GetImageSize(png.c_str(), nullptr, &height), 0);
  EXPECT_EQ(GetImageSize(png.c_str(), &width, nullptr), 0);
  EXPECT_EQ(GetImageSize(testkit::wide(dir.file("missing.png")).c_str(), &width, &height), 0);
  // A folder is not a regular file, so it gives 0 like a missing one.
  EXPECT_EQ(GetImageSize(testkit::wide(dir.path()).c_str(), &width, &height), 0);
  // 0xD800 is a high surrogate with no low surrogate after it, so this name is not valid UTF-16.
  const QORWCHAR lone_surrogate[] = {u'a', 0xD800, 0};
  EXPECT_EQ(GetImageSize(lone_surrogate, &width, &height), 0);
  // After all these failures, neither output has been written.
  EXPECT_EQ(width, -7);
  EXPECT_EQ(height, -7);
}

}  // namespace
