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

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The file the image library writes for a 37 x 21 picture of the given MIME type.
Bytes encoded(const testkit::TempDir& dir, const QORWCHAR* mime) {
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
  Answer answer{0, -7, -7};
  answer.result = GetImageSize(testkit::wide(path).c_str(), &answer.width, &answer.height);
  return answer;
}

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
  put_be32(png, 29, crc32(png.data() + 12, 17));
  return png;
}
std::size_t find_marker(const Bytes& jpeg, uint8_t marker) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  ADD_FAILURE() << "marker not found";
  return 0;
}

TEST(GetImageSize, ReadsTheSizeOfEachFormatFromItsHeader) {
  testkit::TempDir dir;
  for (const QORWCHAR* mime :
       {QOR_WIDE("image/png"), QOR_WIDE("image/jpeg"), QOR_WIDE("image/bmp")}) {
    const Answer answer = size_of(dir, encoded(dir, mime));
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.width, 37);
    EXPECT_EQ(answer.height, 21);
  }
  // A top-down BMP (negative height) and the 12-byte core header.
  Bytes bmp = encoded(dir, QOR_WIDE("image/bmp"));
  put_le32(bmp, 22, static_cast<uint32_t>(-21));
  EXPECT_EQ(size_of(dir, bmp).height, 21);
  Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0,  0,
                0,   12,  0, 0, 0, 5, 1, 3, 0, 1, 0,  24, 0};
  const Answer answer = size_of(dir, core);
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.width, 261);
  EXPECT_EQ(answer.height, 3);
}

TEST(GetImageSize, AgreesWithTheDecoderOnRealCameraFiles) {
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
    if (decoded) {
      EXPECT_EQ(result, 1) << path;
      EXPECT_EQ(width, ImageGetWidth(image)) << path;
      EXPECT_EQ(height, ImageGetHeight(image)) << path;
      ++compared;
    }
    ImageDestroy(image);
  }
  EXPECT_GE(compared, 30);
}

TEST(GetImageSize, EveryTruncatedHeaderGivesZero) {
  testkit::TempDir dir;
  struct Case {
    const QORWCHAR* mime;
    std::size_t header_bytes;  // the bytes up to and including the size fields
  };
  Bytes jpeg = encoded(dir, QOR_WIDE("image/jpeg"));
  const std::size_t frame = find_marker(jpeg, 0xC0);
  for (const Case& c : {Case{QOR_WIDE("image/png"), 33}, Case{QOR_WIDE("image/jpeg"), frame + 10},
                        Case{QOR_WIDE("image/bmp"), 14 + 40}}) {
    const Bytes whole = encoded(dir, c.mime);
    ASSERT_GE(whole.size(), c.header_bytes);
    for (std::size_t n = 0; n < c.header_bytes; ++n) {
      const Answer answer = size_of(dir, Bytes(whole.begin(), whole.begin() + n));
      EXPECT_EQ(answer.result, 0) << n << " bytes";
      EXPECT_EQ(answer.width, -7);
    }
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
  png_bad_crc[20] ^= 1;
  Bytes png_short_ihdr = png;
  put_be32(png_short_ihdr, 8, 12);
  Bytes png_other_chunk = png;
  png_other_chunk[12] = 'i';
  Bytes jpeg_zero_height = jpeg;
  jpeg_zero_height[sof + 5] = jpeg_zero_height[sof + 6] = 0;
  Bytes jpeg_zero_width = jpeg;
  jpeg_zero_width[sof + 7] = jpeg_zero_width[sof + 8] = 0;
  Bytes jpeg_short_frame = jpeg;
  jpeg_short_frame[sof + 2] = 0, jpeg_short_frame[sof + 3] = 7;
  Bytes jpeg_length_one = jpeg;
  jpeg_length_one[4] = 0, jpeg_length_one[5] = 1;  // the APP0 segment after the start of image
  Bytes jpeg_scan_first(jpeg.begin(), jpeg.begin() + 2);
  jpeg_scan_first.insert(jpeg_scan_first.end(), jpeg.begin() + sos, jpeg.end());
  Bytes jpeg_no_marker = jpeg;
  jpeg_no_marker[2] = 0x12;
  Bytes jpeg_long_segment(jpeg.begin(), jpeg.begin() + 4);  // APP0 running past the end
  jpeg_long_segment.insert(jpeg_long_segment.end(), {0xFF, 0xFF, 'J', 'F'});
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
      {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "another format"},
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
  EXPECT_EQ(GetImageSize(testkit::wide(dir.path()).c_str(), &width, &height), 0);
  const QORWCHAR lone_surrogate[] = {u'a', 0xD800, 0};
  EXPECT_EQ(GetImageSize(lone_surrogate, &width, &height), 0);
  EXPECT_EQ(width, -7);
  EXPECT_EQ(height, -7);
}

}  // namespace
