// ImageLoad of TIFF and GIF files and ImageSave of TIFF: round trips, and files written here with
// libtiff and giflib themselves in layouts the round trip never produces (pages, grey, palette,
// tiles, 16-bit samples, bottom-up orientation; GIF frames placed on a larger screen, transparent
// colour, interlace, a second frame), so the expected pixels do not come from the code under test.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

using testkit::Bitmap;
using testkit::TempDir;
using testkit::wide;
using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, top row first

// Tests the library's TIFF and GIF loading and its TIFF saving against files made three ways: by
// ImageSave itself for round trips, by libtiff and giflib directly through write_tiff (with strips
// and bytes) and write_gif, and byte by byte. Each case writes a file into the fixture's temporary
// directory, loads it through load, and compares the result as 0xAARRGGBB words, top row first.
// The writers reuse fixed file names, so each new fixture overwrites the last one and must be
// loaded before the next is written. Damaged and truncated inputs must fail with nothing on
// standard error and leave the bitmap empty, and randomly damaged ones must load whole or not at
// all.
int load(const Bitmap& image, const std::string& path) {
  return ImageLoad(image.get(), wide(path).c_str());
}

class TiffGif : public ::testing::Test {
 protected:
  TempDir dir;
  // Fixed seed, so the random pictures and the damage positions are the same on every run.
  std::mt19937 rng{4321};
};

// ---- TIFF ----

TEST_F(TiffGif, TiffRoundTripIsExact) {
  // One pixel, a single short row, odd-length rows and columns, and a larger picture, so many row
  // lengths and row counts are saved and loaded.
  const int sizes[][2] = {{1, 1}, {7, 5}, {64, 3}, {3, 70}, {300, 61}};
  for (const bool opaque : {false, true}) {
    for (const auto& s : sizes) {
      SCOPED_TRACE(::testing::Message() << (opaque ? "opaque " : "alpha ") << s[0] << "x" << s[1]);
      Bitmap source, loaded;
      testkit::fill_random(source, rng, s[0], s[1]);
      // Forcing every alpha to 0xFF gives a fully opaque picture, so the saver runs both with and
      // without transparent pixels, and the loaded pixels must match exactly in both cases.
      for (int y = 0; y < s[1]; ++y)
        for (int x = 0; x < s[0]; ++x)
          if (opaque) source.set_pixel(x, y, source.pixel(x, y) | 0xFF000000u);
      const std::string path = dir.file("round.tif");
      ASSERT_EQ(ImageSave(source.get(), wide(path).c_str(), u"image/tiff"), 1);
      ASSERT_EQ(load(loaded, path), 1);
      ASSERT_EQ(ImageGetBitCount(loaded.get()), 32);
      EXPECT_EQ(loaded.pixels(), source.pixels());
    }
  }
}

// One directory of the fixture file: write_tiff sets its width, height and contiguous planar
// layout, and write adds every other tag and all the pixels.
struct TiffPage {
  int width, height;
  std::function<void(TIFF*)> write;  // tags and pixels of one page
};

std::string write_tiff(const TempDir& dir, const std::vector<TiffPage>& pages) {
  const std::string path = dir.file("fixture.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tiff, nullptr);
  // Each page ends with TIFFWriteDirectory, so the pages become successive directories in the
  // order given, and the loader is expected to read only the first.
  for (const TiffPage& page : pages) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    page.write(tiff);
    EXPECT_EQ(TIFFWriteDirectory(tiff), 1);
  }
  TIFFClose(tiff);
  return path;
}

// 8-bit samples, rows given top first, through TIFFWriteScanline.
std::function<void(TIFF*)> strips(int photometric, int samples, std::vector<std::string> rows,
                                  std::function<void(TIFF*)> more = nullptr) {
  // Captures rows and more by value, so the returned callback outlives its arguments. The extra
  // tags from more are set after the sample layout and before any scanline is written.
  return [=](TIFF* tiff) {
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    if (more) more(tiff);
    for (size_t y = 0; y < rows.size(); ++y) {
      // A copy, because inside the non-mutable lambda rows is const and TIFFWriteScanline takes a
      // writable buffer.
      std::string row = rows[y];
      EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0), 1);
    }
  };
}

// Each int becomes one char, so values from 0 to 255 give bytes of the same value.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out += static_cast<char>(v);
  return out;
}

TEST_F(TiffGif, DecodesTiffLayoutsFirstPageTopRowLast) {
  // The expected picture of rgb_page: red and green on the top row, blue and 0x102030 below. The
  // bottom-up case stores the same rows in reverse order with ORIENTATION_BOTLEFT and must load to
  // these same pixels.
  const Pixels rgb_pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF102030u};
  const auto rgb_page =
      strips(PHOTOMETRIC_RGB, 3, {bytes({255, 0, 0, 0, 255, 0}), bytes({0, 0, 255, 16, 32, 48})});
  struct Case {
    const char* what;
    std::vector<TiffPage> pages;
    int width, height;
    Pixels want;
  };
  // Every case's expected pixels are written out by hand, so a match does not depend on the code
  // under test.
  const Case cases[] = {
      {"two pages: the first",
       {{2, 2, rgb_page}, {3, 1, strips(PHOTOMETRIC_MINISBLACK, 1, {bytes({1, 2, 3})})}},
       2,
       2,
       rgb_pixels},
      {"grey, zero is black",
       {{3, 1, strips(PHOTOMETRIC_MINISBLACK, 1, {bytes({0, 128, 255})})}},
       3,
       1,
       {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}},
      {"stored bottom row first",
       {{2, 2,
         strips(PHOTOMETRIC_RGB, 3, {bytes({0, 0, 255, 16, 32, 48}), bytes({255, 0, 0, 0, 255, 0})},
                [](TIFF* t) { TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT); })}},
       2,
       2,
       rgb_pixels},
      {"RGBA, alpha unassociated",
       {{2, 1,
         strips(PHOTOMETRIC_RGB, 4, {bytes({10, 20, 30, 255, 40, 50, 60, 0})},
                [](TIFF* t) {
                  // The fourth sample is marked as unassociated alpha, and the expected 0x0028323C
                  // keeps the colours of the fully transparent pixel instead of zeroing them.
                  const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
                  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
                })}},
       2,
       1,
       {0xFF0A141Eu, 0x0028323Cu}},
      {"palette",
       {{2, 1,
         [](TIFF* t) {
           TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
           TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
           TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
           // Colormap entries are 16-bit: 0x8080 is expected back as 0x80, and the entries left
           // unset stay black.
           std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
           red[1] = 0xFFFF;   // index 1: red
           blue[2] = 0x8080;  // index 2: blue 128
           TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
           std::string row = bytes({1, 2});
           EXPECT_EQ(TIFFWriteScanline(t, row.data(), 0, 0), 1);
         }}},
       2,
       1,
       {0xFFFF0000u, 0xFF000080u}},
      {"16-bit RGB",
       {{1, 1,
         [](TIFF* t) {
           TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
           TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
           TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
           // 0x8000 is expected to load as 0x80 and 0xFFFF as 0xFF, giving 0xFFFF8000.
           uint16_t row[3] = {0xFFFF, 0x8000, 0x0000};
           EXPECT_EQ(TIFFWriteScanline(t, row, 0, 0), 1);
         }}},
       1,
       1,
       {0xFFFF8000u}},
      {"tiles",
       {{20, 17,
         [](TIFF* t) {
           // A 20 x 17 picture in 16 x 16 tiles needs a 2 x 2 grid covering 32 x 32; the parts
           // past the right and bottom edges are padding that must not appear in the loaded
           // bitmap.
           TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
           TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
           TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
           TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
           TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
           // One buffer serves all four tiles; every byte of it is rewritten before each
           // TIFFWriteTile.
           std::vector<uint8_t> tile(16 * 16 * 3);
           for (int ty = 0; ty < 32; ty += 16)
             for (int tx = 0; tx < 32; tx += 16) {
               for (int y = 0; y < 16; ++y)
                 for (int x = 0; x < 16; ++x) {
                   uint8_t* p = &tile[(y * 16 + x) * 3];
                   // Red holds the picture column and green the row, so each pixel's expected
                   // value follows from its position alone, e.g. (19, 16) gives 0xFF131007.
                   p[0] = static_cast<uint8_t>(tx + x);
                   p[1] = static_cast<uint8_t>(ty + y);
                   p[2] = 7;
                 }
               EXPECT_GT(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
             }
         }}},
       20,
       17,
       [] {
         Pixels p;
         for (int y = 0; y < 17; ++y)
           for (int x = 0; x < 20; ++x)
             p.push_back(0xFF000007u | uint32_t(x) << 16 | uint32_t(y) << 8);
         return p;
       }()},
  };
  // The same fixture path is rewritten for each case before it is loaded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write_tiff(dir, c.pages);
    Bitmap image;
    ASSERT_EQ(load(image, path), 1);
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    EXPECT_EQ(image.pixels(), c.want);
  }
}

// ---- GIF ----

struct GifFrame {
  // The frame's place and size on the logical screen, in pixels.
  int left, top, width, height;
  bool interlace;
  std::vector<GifColorType> local_colours;  // empty: the global table
  int transparent;                          // -1: none
  std::vector<std::string> stored_rows;     // in the order the file stores them
};

std::string write_gif(const TempDir& dir, int width, int height,
                      const std::vector<GifColorType>& global,
                      const std::vector<GifFrame>& frames) {
  const std::string path = dir.file("fixture.gif");
  int error = 0;
  // With false, a file already at path is overwritten rather than refused.
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  EXPECT_NE(gif, nullptr);
  // Marks the file as GIF89a, the version that carries the graphics control extension written for
  // each frame.
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(global.size()), global.data());
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
  GifFreeMapObject(map);
  for (const GifFrame& f : frames) {
    // Every frame gets a graphics control block, even with no transparent colour (-1).
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, f.transparent};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
              GIF_OK);
    ColorMapObject* local =
        f.local_colours.empty()
            ? nullptr
            : GifMakeMapObject(static_cast<int>(f.local_colours.size()), f.local_colours.data());
    // giflib 5.2 drops (and leaks) the previous frame's table when this frame has none.
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
    // local is null for frames that use the global table.
    EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local), GIF_OK);
    if (local != nullptr) GifFreeMapObject(local);
    // Rows are copied because EGifPutLine takes a writable pointer. Each must hold f.width indexes
    // and they go out in stored order, so an interlaced frame's rows must already be in interlace
    // order.
    for (std::string row : f.stored_rows)
      EXPECT_EQ(EGifPutLine(gif, reinterpret_cast<GifPixelType*>(row.data()), f.width), GIF_OK);
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  return path;
}

TEST_F(TiffGif, DecodesGifFirstFrameOnItsScreen) {
  const std::vector<GifColorType> global = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // A 4 x 3 screen; the first frame 2 x 2 at (1, 1), with its own colours and index 0
  // transparent; a second frame over the whole screen that must not show.
  const std::string path =
      write_gif(dir, 4, 3, global,
                {{1, 1, 2, 2, false, {{9, 9, 9}, {10, 20, 30}}, 0, {bytes({1, 0}), bytes({0, 1})}},
                 {0,
                  0,
                  4,
                  3,
                  false,
                  {},
                  -1,
                  {bytes({2, 2, 2, 2}), bytes({2, 2, 2, 2}), bytes({2, 2, 2, 2})}}});
  Bitmap image;
  ASSERT_EQ(load(image, path), 1);
  ASSERT_EQ(image.width(), 4);
  ASSERT_EQ(image.height(), 3);
  // Index 1 of the first frame's local table, (10, 20, 30). Index 0 is transparent and reads as 0,
  // as does every screen pixel the frame does not cover.
  const uint32_t c = 0xFF0A141Eu;
  EXPECT_EQ(image.pixels(), (Pixels{0, 0, 0, 0,  //
                                    0, c, 0, 0,  //
                                    0, 0, c, 0}));

  // Interlaced: stored rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9 of a 1 x 10 frame; global colours.
  std::vector<GifColorType> greys;
  for (int i = 0; i < 16; ++i)
    greys.push_back(
        {static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)});
  std::vector<std::string> stored;
  // The four interlace passes over 10 rows: every 8th from 0 (0, 8), every 8th from 4 (4), every
  // 4th from 2 (2, 6), every 2nd from 1 (1, 3, 5, 7, 9). Each stored row holds its own display row
  // number as a grey index.
  for (int y : {0, 8, 4, 2, 6, 1, 3, 5, 7, 9})
    stored.push_back(bytes({y}));
  const std::string interlaced =
      write_gif(dir, 1, 10, greys, {{0, 0, 1, 10, true, {}, -1, stored}});
  Bitmap rows;
  ASSERT_EQ(load(rows, interlaced), 1);
  Pixels want;
  // After de-interlacing, display row y must be grey y, with full alpha.
  for (uint32_t y = 0; y < 10; ++y)
    want.push_back(0xFF000000u | y << 16 | y << 8 | y);
  EXPECT_EQ(rows.pixels(), want);
}

TEST_F(TiffGif, DecodesAHandMadeGif) {
  // 2 x 1, a global table of red and blue, one frame of indexes 1, 0 (LZW, 3-bit codes: clear,
  // 1, 0, end). The same file is decoded by the Windows build's test.
  const std::string path = dir.file("hand.gif");
  const std::string gif = std::string("GIF87a") + bytes({2, 0, 1, 0, 0x80, 0, 0}) +
                          bytes({255, 0, 0, 0, 0, 255}) + bytes({0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0}) +
                          bytes({2, 2, 0x0C, 0x0A, 0, 0x3B});
  std::ofstream(path, std::ios::binary).write(gif.data(), std::ssize(gif));
  Bitmap image;
  ASSERT_EQ(load(image, path), 1);
  // Index 1 (blue) comes first, then index 0 (red).
  EXPECT_EQ(image.pixels(), (Pixels{0xFF0000FFu, 0xFFFF0000u}));
}

TEST_F(TiffGif, BadFilesLeaveNoBitmapAndPrintNothing) {
  Bitmap source;
  testkit::fill_random(source, rng, 40, 30);
  const std::string tiff_path = dir.file("whole.tif");
  // A valid TIFF and a valid GIF are written first, and the bad files are cut or patched copies of
  // their bytes.
  ASSERT_EQ(ImageSave(source.get(), wide(tiff_path).c_str(), u"image/tiff"), 1);
  std::string tiff;
  {
    std::ifstream in(tiff_path, std::ios::binary);
    tiff.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::vector<GifColorType> two = {{0, 0, 0}, {255, 255, 255}};
  const std::string gif_path =
      write_gif(dir, 2, 1, two, {{0, 0, 2, 1, false, {}, -1, {bytes({1, 0})}}});
  std::string gif;
  {
    std::ifstream in(gif_path, std::ios::binary);
    gif.assign(std::istreambuf_iterator<char>(in), {});
  }
  // 13 bytes are the 6-byte signature and the 7-byte screen descriptor, and 6 are the two 3-byte
  // colours; ";" then ends the file before any frame.
  const std::string no_frame = gif.substr(0, 13 + 6) + ";";  // header, screen, table, trailer
  // A GIF's screen width and height are bytes 6 to 9, so the last case zeroes both and keeps every
  // other byte.
  const std::pair<const char*, std::string> files[] = {
      {"TIFF header only", tiff.substr(0, 8)},
      {"TIFF cut in its pixels", tiff.substr(0, tiff.size() / 2)},
      {"TIFF, first directory past the end", bytes({'I', 'I', 42, 0, 0x10, 0, 0, 0x10})},
      {"GIF signature only", gif.substr(0, 6)},
      {"GIF cut in its frame", gif.substr(0, gif.size() - 4)},
      {"GIF without a frame", no_frame},
      {"GIF screen 0 x 0", gif.substr(0, 6) + std::string(4, '\0') + gif.substr(10)},
  };
  for (const auto& [what, content] : files) {
    SCOPED_TRACE(what);
    const std::string path = dir.file("bad");
    std::ofstream(path, std::ios::binary).write(content.data(), std::ssize(content));
    // The bitmap starts as one white pixel, so a failed load must also drop what it held: its bit
    // count has to read 0 afterwards.
    Bitmap image(1, 1, {0xFFFFFFFFu});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load(image, path), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ImageGetBitCount(image.get()), 0);
  }
}

// Damaged files in bulk: bytes of a TIFF (strips and tiles) and of an interlaced two-frame GIF
// overwritten at random. Whatever the result, the object holds a whole bitmap or none (the
// sanitizer builds check every access).
TEST_F(TiffGif, RandomlyDamagedFilesLoadWholeOrNotAtAll) {
  Bitmap source;
  testkit::fill_random(source, rng, 37, 23);
  const std::string strips_path = dir.file("strips.tif");
  ASSERT_EQ(ImageSave(source.get(), wide(strips_path).c_str(), u"image/tiff"), 1);
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Three sources: a striped TIFF from ImageSave, a tiled grey TIFF from libtiff, and a GIF whose
  // first frame, interlaced, 7 x 9 at (1, 1) on a 9 x 11 screen with index 3 transparent, is
  // followed by a second frame.
  std::vector<std::string> files = {read(strips_path)};
  files.push_back(
      read(write_tiff(dir, {{20, 17, [](TIFF* t) {
                               TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
                               TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
                               TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
                               TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
                               TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
                               std::vector<uint8_t> tile(16 * 16, 99);
                               for (int ty = 0; ty < 32; ty += 16)
                                 for (int tx = 0; tx < 32; tx += 16)
                                   EXPECT_GT(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
                             }}})));
  std::vector<GifColorType> colours(8, GifColorType{1, 2, 3});
  std::vector<std::string> rows(9, bytes({1, 2, 3, 4, 5, 6, 7}));
  files.push_back(read(write_gif(
      dir, 9, 11, colours, {{1, 1, 7, 9, true, {}, 3, rows}, {0, 0, 7, 9, false, {}, -1, rows}})));
  const std::string path = dir.file("damaged");
  for (const std::string& file : files) {
    // 300 rounds per source, each on a fresh copy with a few bytes, from 1 to 4, set to random
    // values.
    for (int round = 0; round < 300; ++round) {
      std::string damaged = file;
      const int hits = testkit::uniform(rng, 1, 4);
      for (int k = 0; k < hits; ++k)
        damaged[testkit::uniform(rng, 0, static_cast<int>(damaged.size()) - 1)] =
            static_cast<char>(testkit::uniform(rng, 0, 255));
      // Every tenth round also cuts the copy to a random length, possibly to nothing.
      if (round % 10 == 0)
        damaged.resize(testkit::uniform(rng, 0, static_cast<int>(damaged.size())));
      std::ofstream(path, std::ios::binary).write(damaged.data(), std::ssize(damaged));
      Bitmap image;
      const int loaded = load(image, path);
      // A success must give a 32-bit bitmap of positive area whose every pixel can be read; any
      // failure must leave no bitmap at all.
      if (loaded == 1) {
        ASSERT_EQ(ImageGetBitCount(image.get()), 32);
        ASSERT_GT(image.width() * image.height(), 0);
        (void)image.pixels();  // every byte readable
      } else {
        ASSERT_EQ(ImageGetBitCount(image.get()), 0);
      }
    }
  }
}

}  // namespace
