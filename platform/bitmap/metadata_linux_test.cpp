// Metadata kept with image objects and written back (EXIF and ICC through JPEG, ICC through PNG),
// the EXIF edits on real and on cut or scrambled blocks, and JPEG loading at a reduced scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

using testkit::Bitmap;
using testkit::TempDir;
using testkit::wide;
using Bytes = std::vector<uint8_t>;

// Built from this source file's own folder, so the sample photos are found whatever the working
// directory of the test run.
const std::string kRealDir =
    std::filesystem::path(__FILE__).parent_path().string() + "/../../tests/data/exif-real";

// Asks for the size first with a null buffer and 0, then fetches into a vector of exactly that
// size; an error (-1) and an absent block both come back as an empty vector.
Bytes metadata(const Bitmap& image, int kind) {
  const int size = ImageGetMetadata(image.get(), kind, nullptr, 0);
  Bytes bytes(size > 0 ? size : 0);
  if (size > 0) {
    // The second call must report the same size the first one did.
    EXPECT_EQ(ImageGetMetadata(image.get(), kind, bytes.data(), size), size);
  }
  return bytes;
}
int load(const Bitmap& image, const std::string& path) {
  return ImageLoad(image.get(), wide(path).c_str());
}
int save(const Bitmap& image, const std::string& path, const char16_t* mime) {
  return ImageSave(image.get(), wide(path).c_str(), mime);
}
// The first byte picks the byte order: 'M' ("MM") is big-endian, anything else little-endian. For
// example, bytes 00 00 00 08 at offset 4 of an "MM" block give 8.
uint32_t read32(const Bytes& tiff, std::size_t at) {
  return tiff[0] == 'M'
             ? uint32_t{tiff[at]} << 24 | tiff[at + 1] << 16 | tiff[at + 2] << 8 | tiff[at + 3]
             : uint32_t{tiff[at + 3]} << 24 | tiff[at + 2] << 16 | tiff[at + 1] << 8 | tiff[at];
}
// The link from IFD0 to the thumbnail's directory (0: none).
uint32_t thumbnail_link(const Bytes& tiff) {
  // Offset 4 holds IFD0's offset; there a 16-bit entry count is followed by 12-byte entries and
  // then the next directory's offset. IFD0 at 8 with 10 entries puts the link at 8 + 2 + 120 =
  // 130.
  const uint32_t first = read32(tiff, 4);
  const uint32_t count =
      tiff[0] == 'M' ? tiff[first] << 8 | tiff[first + 1] : tiff[first + 1] << 8 | tiff[first];
  return read32(tiff, first + 2 + 12 * count);
}

TEST(Metadata, CameraJpegKeepsExifAndProfileThroughJpegAndProfileThroughPng) {
  TempDir dir;
  Bitmap photo;
  ASSERT_EQ(load(photo, kRealDir + "/Canon_40D.jpg"), 1);
  const Bytes exif = metadata(photo, ZQ_METADATA_EXIF), icc = metadata(photo, ZQ_METADATA_ICC);
  ASSERT_GT(exif.size(), 1000u);  // the camera's block, thumbnail included
  ASSERT_EQ(icc.size(), 3144u);
  ASSERT_EQ(save(photo, dir.file("a.jpg"), u"image/jpeg"), 1);
  ASSERT_EQ(save(photo, dir.file("a.png"), u"image/png"), 1);
  Bitmap jpeg, png;
  ASSERT_EQ(load(jpeg, dir.file("a.jpg")), 1);
  ASSERT_EQ(load(png, dir.file("a.png")), 1);
  EXPECT_EQ(metadata(jpeg, ZQ_METADATA_EXIF), exif);
  EXPECT_EQ(metadata(jpeg, ZQ_METADATA_ICC), icc);
  // The camera's EXIF block comes back through JPEG, but PNG brings back only the ICC profile.
  EXPECT_EQ(metadata(png, ZQ_METADATA_EXIF), Bytes());
  EXPECT_EQ(metadata(png, ZQ_METADATA_ICC), icc);

  // Copied between objects; gone with a bitmap made anew and when set empty.
  Bitmap other(2, 2, {0, 0, 0, 0});
  // The destination shares the source's metadata, so both kinds arrive together.
  ASSERT_EQ(ImageCopyMetadata(other.get(), photo.get()), 1);
  EXPECT_EQ(metadata(other, ZQ_METADATA_ICC), icc);
  // Clearing one kind leaves the other: the metadata is dropped only when both are empty.
  ASSERT_EQ(ImageSetMetadata(other.get(), ZQ_METADATA_ICC, nullptr, 0), 1);
  EXPECT_EQ(metadata(other, ZQ_METADATA_ICC), Bytes());
  EXPECT_EQ(metadata(other, ZQ_METADATA_EXIF), exif);
  // Re-allocating starts the object from a fresh Dib, and that takes its metadata with it.
  ASSERT_EQ(ImageAllocate(other.get(), 2, 2, 32), 1);
  EXPECT_EQ(metadata(other, ZQ_METADATA_EXIF), Bytes());
}

TEST(Metadata, ReadFromTheHeaderAloneIsTheLoadsMetadata) {
  TempDir dir;
  Bitmap photo;
  ASSERT_EQ(load(photo, kRealDir + "/Canon_40D.jpg"), 1);
  ASSERT_EQ(save(photo, dir.file("p.png"), u"image/png"), 1);
  for (const std::string& path :
       {kRealDir + "/Canon_40D.jpg", dir.file("p.png"), kRealDir + "/orientation_portrait_6.jpg"}) {
    SCOPED_TRACE(path);
    // Preset pixels reveal whether reading the metadata alone touched the bitmap.
    Bitmap loaded, read(3, 1, {1, 2, 3});
    ASSERT_EQ(load(loaded, path), 1);
    ASSERT_EQ(ImageReadMetadata(read.get(), wide(path).c_str()), 1);
    EXPECT_EQ(metadata(read, ZQ_METADATA_EXIF), metadata(loaded, ZQ_METADATA_EXIF));
    EXPECT_EQ(metadata(read, ZQ_METADATA_ICC), metadata(loaded, ZQ_METADATA_ICC));
    EXPECT_EQ(read.pixels(), (std::vector<uint32_t>{1, 2, 3}));  // the bitmap untouched
  }
  Bitmap none;
  ASSERT_EQ(ImageCopyMetadata(none.get(), photo.get()), 1);
  std::ofstream(dir.file("junk.jpg")) << "not a picture";
  EXPECT_EQ(ImageReadMetadata(none.get(), wide(dir.file("junk.jpg")).c_str()), 0);
  EXPECT_EQ(ImageReadMetadata(none.get(), wide(dir.file("missing.png")).c_str()), 0);
  // A failed read keeps the metadata copied in before it.
  EXPECT_GT(metadata(none, ZQ_METADATA_ICC).size(), 0u);  // unchanged by a failed read
}

TEST(Metadata, OnlyAnRgbProfileIsWrittenAndBadArgumentsAreRefused) {
  TempDir dir;
  Bitmap image(3, 2, std::vector<uint32_t>(6, 0xFF102030u));
  // The camera's sRGB profile, and the same bytes claiming other colour spaces.
  Bitmap photo;
  ASSERT_EQ(load(photo, kRealDir + "/Canon_40D.jpg"), 1);
  Bytes profile = metadata(photo, ZQ_METADATA_ICC);
  ASSERT_EQ(profile.size(), 3144u);
  const auto put = [&profile](std::size_t at, const char* text) {
    std::copy(text, text + 4, profile.begin() + static_cast<std::ptrdiff_t>(at));
  };
  for (const char* space : {"RGB ", "CMYK", "GRAY"}) {
    SCOPED_TRACE(space);
    // Bytes 16 to 19 of an ICC header name the data colour space; only the "RGB " variant is
    // expected back from either format.
    put(16, space);
    ASSERT_EQ(ImageSetMetadata(image.get(), ZQ_METADATA_ICC, profile.data(), 3144), 1);
    for (const char16_t* mime : {u"image/jpeg", u"image/png"}) {
      // Saved without an extension: the MIME type picks the encoder and the load sniffs the magic
      // bytes.
      ASSERT_EQ(save(image, dir.file("p"), mime), 1);
      Bitmap back;
      ASSERT_EQ(load(back, dir.file("p")), 1);
      EXPECT_EQ(metadata(back, ZQ_METADATA_ICC), space[0] == 'R' ? profile : Bytes())
          << (mime[6] == 'j' ? "JPEG" : "PNG");
    }
  }
  uint8_t byte = 0;
  // An unknown kind, and a null buffer with a nonzero size, are both refused with -1.
  EXPECT_EQ(ImageGetMetadata(image.get(), 3, nullptr, 0), -1);
  EXPECT_EQ(ImageGetMetadata(image.get(), ZQ_METADATA_ICC, nullptr, 4), -1);
  // A buffer smaller than the block receives nothing; the call still returns the block's size.
  EXPECT_EQ(ImageGetMetadata(image.get(), ZQ_METADATA_ICC, &byte, 1), 3144);  // size only
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(ImageGetMetadata(nullptr, ZQ_METADATA_ICC, nullptr, 0), -1);
  EXPECT_EQ(ImageSetMetadata(image.get(), 0, &byte, 1), 0);
  EXPECT_EQ(ImageSetMetadata(image.get(), ZQ_METADATA_EXIF, nullptr, 1), 0);
  EXPECT_EQ(ImageSetMetadata(image.get(), ZQ_METADATA_EXIF, &byte, -1), 0);
  EXPECT_EQ(ImageCopyMetadata(nullptr, image.get()), 0);
  // The object has metadata (the ICC profile) but an empty EXIF block, and the orientation edit
  // reports 0.
  EXPECT_EQ(ImageSetExifOrientation(image.get(), 1), 0);  // no EXIF block
  // With no EXIF there is no thumbnail to drop, which counts as success.
  EXPECT_EQ(ImageDropExifThumbnail(image.get()), 1);
}

TEST(Metadata, ExifEditsSetTheOrientationAndCutTheThumbnail) {
  TempDir dir;
  for (const char* name : {"Canon_40D.jpg", "orientation_portrait_6.jpg", "Nikon_D70.jpg"}) {
    SCOPED_TRACE(name);
    Bitmap photo;
    ASSERT_EQ(load(photo, kRealDir + "/" + name), 1);
    const Bytes before = metadata(photo, ZQ_METADATA_EXIF);
    ASSERT_EQ(ImageSetExifOrientation(photo.get(), 1), 1);
    ASSERT_EQ(ImageDropExifThumbnail(photo.get()), 1);
    const Bytes after = metadata(photo, ZQ_METADATA_EXIF);
    EXPECT_EQ(thumbnail_link(after), 0u);
    // The block shrinks only for photos that had a thumbnail to drop.
    if (thumbnail_link(before) != 0) {
      EXPECT_LT(after.size(), before.size());
    }
    // The picture's own directory is untouched but for the orientation value.
    ASSERT_EQ(save(photo, dir.file("e.jpg"), u"image/jpeg"), 1);
    Bitmap back;
    ASSERT_EQ(load(back, dir.file("e.jpg")), 1);
    // The edited block must survive a JPEG save byte for byte.
    EXPECT_EQ(metadata(back, ZQ_METADATA_EXIF), after);
  }
}

TEST(Metadata, EditsOfCutAndScrambledBlocksStayInsideThem) {
  Bitmap photo;
  ASSERT_EQ(load(photo, kRealDir + "/Canon_40D.jpg"), 1);
  const Bytes exif = metadata(photo, ZQ_METADATA_EXIF);
  std::mt19937 rng(7);
  // Cut lengths step by 1 up to 16, then by 2 (16, 18, 20 and so on), by 3 from 32, growing with
  // the length so the loop stays short for a large block.
  for (std::size_t length = 0; length < exif.size(); length += 1 + length / 16) {
    for (int scramble = 0; scramble < 3; ++scramble) {
      Bytes block(exif.begin(), exif.begin() + static_cast<std::ptrdiff_t>(length));
      // Rounds 0, 1 and 2 overwrite 0, 8 and 16 random bytes; the fixed seed makes every run
      // identical.
      for (int i = 0; i < scramble * 8 && !block.empty(); ++i)
        block[rng() % block.size()] = static_cast<uint8_t>(rng());
      Bitmap image;
      // A zero-length block is accepted even when the vector's data pointer is null.
      ASSERT_EQ(ImageSetMetadata(image.get(), ZQ_METADATA_EXIF, block.data(),
                                 static_cast<int>(block.size())),
                1);
      // The results are ignored; the test checks only that the edits stay within the block and
      // never make it longer.
      ImageSetExifOrientation(image.get(), 1);  // AddressSanitizer watches every read and write
      ImageDropExifThumbnail(image.get());
      EXPECT_LE(metadata(image, ZQ_METADATA_EXIF).size(), block.size());
    }
  }
}

TEST(Metadata, ScaledLoadTakesTheSmallestScaleCoveringTheSize) {
  const std::string photo = kRealDir + "/hdr_iphone_hdr_NO.jpg";  // 3264 x 2448
  // The expected sizes are 3264 x 2448 scaled by n/8 with the smallest n that meets both minimums.
  // A width of 409 needs n >= 1.003, so n = 2 gives 816; a width of 2000 gives n = 5, so 2040; any
  // minimum beyond the full size stays at 8/8.
  const struct {
    int min_width, min_height, width, height;
  } cases[] = {
      {200, 150, 408, 306},     {408, 1, 408, 306},     {409, 1, 816, 612},
      {1, 307, 816, 612},       {2000, 10, 2040, 1530}, {3000, 2448, 3264, 2448},
      {5000, 5000, 3264, 2448},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.min_width << " x " << c.min_height);
    Bitmap image;
    ASSERT_EQ(ImageLoadScaled(image.get(), wide(photo).c_str(), c.min_width, c.min_height), 1);
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), c.height);
    // A scaled load still carries the file's EXIF block.
    EXPECT_GT(ImageGetMetadata(image.get(), ZQ_METADATA_EXIF, nullptr, 0), 0);
  }
  // At full scale, and for other formats, exactly ImageLoad's pixels.
  TempDir dir;
  Bitmap full, whole;
  ASSERT_EQ(ImageLoadScaled(full.get(), wide(photo).c_str(), 3264, 2448), 1);
  ASSERT_EQ(load(whole, photo), 1);
  EXPECT_TRUE(full.pixels() == whole.pixels());
  Bitmap small(5, 3, std::vector<uint32_t>(15, 0xFF336699u));
  ASSERT_EQ(save(small, dir.file("s.png"), u"image/png"), 1);
  Bitmap png;
  // A PNG has no scaled decoder, so the minimums are ignored and the whole 5 x 3 picture loads.
  ASSERT_EQ(ImageLoadScaled(png.get(), wide(dir.file("s.png")).c_str(), 1, 1), 1);
  EXPECT_EQ(png.pixels(), small.pixels());
  EXPECT_EQ(ImageLoadScaled(png.get(), wide(kRealDir + "/corrupted.jpg").c_str(), 8, 8), 0);
  // The failed load discards the 5 x 3 bitmap the object held before.
  EXPECT_EQ(ImageGetBits(png.get()), nullptr);
}

}  // namespace
