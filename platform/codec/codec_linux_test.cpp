// The codec's readers and writers refuse to go past the picture: a PNG finished before its last
// row or given a row too many reports failure (a cut-short file is never a success), and a JPEG
// reader asked for more rows than are left fails and stays failed. Rows written through
// write_jpeg come back from the reader in order whichever way the caller's rows run in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/codec/codec.h"

namespace qor::codec {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A width x height BGRA picture of flat grey bands, one level per row (JPEG keeps them close).
std::vector<uint8_t> bands(int width, int height) {
  std::vector<uint8_t> pixels(4 * static_cast<std::size_t>(width) * height, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        pixels[4 * (static_cast<std::size_t>(y) * width + x) + c] = static_cast<uint8_t>(40 * y);
  return pixels;
}

TEST(PngWriter, FinishesOnlyAfterTheLastRowAndTakesNoRowMore) {
  const std::vector<uint8_t> row(4 * 5, 200);
  struct Case {
    int rows_written;
    bool finished;
  };
  for (const Case c : {Case{3, true}, Case{2, false}, Case{0, false}, Case{4, false}}) {
    const File file(std::tmpfile());
    ASSERT_TRUE(file);
    PngWriter writer;
    ASSERT_TRUE(writer.open(file.get(), 5, 3, true));
    for (int i = 0; i < c.rows_written; ++i)
      EXPECT_EQ(writer.write(row.data()), i < 3) << "row " << i;
    EXPECT_EQ(writer.finish(), c.finished) << c.rows_written << " rows";
    EXPECT_FALSE(writer.finish()) << "a second finish";
    EXPECT_FALSE(writer.write(row.data())) << "a row after the end";
  }
}

TEST(PngWriter, RefusesEmptyPicturesAndASecondOpen) {
  const File file(std::tmpfile());
  ASSERT_TRUE(file);
  PngWriter empty;
  EXPECT_FALSE(empty.open(file.get(), 0, 3, false));
  EXPECT_FALSE(empty.write(std::vector<uint8_t>(4, 0).data()));
  PngWriter writer;
  ASSERT_TRUE(writer.open(file.get(), 1, 1, false));
  EXPECT_FALSE(writer.open(file.get(), 1, 1, false));
}

TEST(JpegReader, GivesTheRowsInOrderEitherWayUpAndNoRowPastTheLast) {
  constexpr int kWidth = 9, kHeight = 6;
  const std::vector<uint8_t> picture = bands(kWidth, kHeight);
  const File file(std::tmpfile());
  ASSERT_TRUE(file);
  // Written from the bottom row upwards in memory, as a bottom-up bitmap holds its rows.
  std::vector<uint8_t> upside_down(picture.size());
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(picture.begin() + 4 * kWidth * y, 4 * kWidth,
                upside_down.begin() + 4 * kWidth * (kHeight - 1 - y));
  ASSERT_TRUE(write_jpeg(file.get(), upside_down.data() + 4 * kWidth * (kHeight - 1), -4 * kWidth,
                         kWidth, kHeight, 95));
  std::rewind(file.get());

  JpegReader reader;
  ASSERT_TRUE(reader.open(file.get(), JpegReader::Sources::kDirectBgra));
  EXPECT_EQ(reader.width(), kWidth);
  EXPECT_EQ(reader.height(), kHeight);
  std::vector<uint8_t> decoded(picture.size());
  ASSERT_TRUE(reader.read(decoded.data(), 4 * kWidth, 4));
  EXPECT_FALSE(reader.read(decoded.data() + 4 * 4 * kWidth, 4 * kWidth, 3)) << "3 rows of 2";
  EXPECT_FALSE(reader.read(decoded.data() + 4 * 4 * kWidth, 4 * kWidth, 1)) << "after a failure";
  for (int i = 0; i < 4 * 4 * kWidth; ++i)
    ASSERT_LE(std::abs(decoded[i] - picture[i]), 2) << "byte " << i;
}

TEST(JpegReader, RefusesWhatIsNotAJpeg) {
  const File file(std::tmpfile());
  ASSERT_TRUE(file);
  std::fputs("not a picture at all", file.get());
  std::rewind(file.get());
  JpegReader reader;
  EXPECT_FALSE(reader.open(file.get(), JpegReader::Sources::kAll));
  EXPECT_FALSE(reader.read(std::vector<uint8_t>(64).data(), 16, 1));
}

}  // namespace
}  // namespace qor::codec
