// ResizeImageToFile a strip at a time against the whole-picture path it replaces: the same file
// byte for byte, the same result and the same log lines, on the real photographs of the test
// data and on JPEG layouts written here (progressive, grey, full-resolution chroma with restart
// markers, a single row); the sources and destinations it leaves to the whole-picture path; and
// damaged streams that fail as the whole-picture load does, leaving no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>  // after <cstdio>: it needs FILE
// clang-format on

#include "file/file_ops.h"
#include "primitives/core/cpu_features.h"
#include "primitives/core/pool.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kRealDir = fs::path(__FILE__).parent_path().string() + "/../tests/data/exif-real";

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  bool written = false;
  Bytes file;
  std::vector<std::string> log;
};

Outcome whole_picture(const std::string& source, const std::string& destination, int max_width,
                      int max_height) {
  Outcome outcome;
  {
    const testkit::LogCapture log;
    outcome.written = fit_whole_picture(testkit::wide(source).c_str(),
                                        testkit::wide(destination).c_str(), max_width, max_height);
    outcome.log = log.lines();
  }
  outcome.file = read_file(destination);
  return outcome;
}

Outcome in_strips(const std::string& source, const std::string& destination, int max_width,
                  int max_height, StripFit* route) {
  Outcome outcome;
  {
    const testkit::LogCapture log;
    *route = fit_in_strips(testkit::wide(source).c_str(), testkit::wide(destination).c_str(),
                           max_width, max_height);
    outcome.written = *route == StripFit::kWritten;
    outcome.log = log.lines();
  }
  outcome.file = read_file(destination);
  return outcome;
}

// Both paths into fresh files of `dir`; the strip path must handle the source and match. Returns
// the log lines written.
std::size_t expect_same_file(const testkit::TempDir& dir, const std::string& source, int max_width,
                             int max_height) {
  const std::string what =
      source + " into " + std::to_string(max_width) + "x" + std::to_string(max_height);
  fs::remove(dir.file("whole.png"));
  fs::remove(dir.file("strips.png"));
  const Outcome want = whole_picture(source, dir.file("whole.png"), max_width, max_height);
  StripFit route = StripFit::kNotHandled;
  const Outcome got = in_strips(source, dir.file("strips.png"), max_width, max_height, &route);
  EXPECT_NE(route, StripFit::kNotHandled) << what;
  EXPECT_EQ(got.written, want.written) << what;
  EXPECT_TRUE(got.file == want.file)
      << what << ": " << got.file.size() << " bytes against " << want.file.size();
  EXPECT_EQ(got.log, want.log) << what;
  return want.log.size();
}

// A JPEG of random blocks written with libjpeg in the given layout.
struct JpegLayout {
  int width, height;
  J_COLOR_SPACE colour;  // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
  bool progressive = false;
  bool full_chroma = false;  // 4:4:4 instead of the default 4:2:0
  int restart_rows = 0;
};
void write_jpeg(const std::string& path, const JpegLayout& layout) {
  const int components = layout.colour == JCS_GRAYSCALE ? 1 : layout.colour == JCS_CMYK ? 4 : 3;
  std::mt19937 rng(static_cast<uint32_t>(layout.width * 131 + layout.height));
  std::vector<uint8_t> pixels(static_cast<std::size_t>(layout.width) * layout.height * components);
  for (int y = 0; y < layout.height; ++y)
    for (int x = 0; x < layout.width; ++x)
      for (int c = 0; c < components; ++c)
        pixels[(static_cast<std::size_t>(y) * layout.width + x) * components + c] =
            static_cast<uint8_t>(((x / 5) * 37 + (y / 3) * 91 + c * 50) ^ (rng() & 0x1F));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(layout.width);
  info.image_height = static_cast<JDIMENSION>(layout.height);
  info.input_components = components;
  info.in_color_space = layout.colour;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  if (layout.progressive) jpeg_simple_progression(&info);
  if (layout.full_chroma)
    for (int c = 0; c < info.num_components; ++c)
      info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  info.restart_in_rows = layout.restart_rows;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        pixels.data() + static_cast<std::size_t>(info.next_scanline) * layout.width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// The pool at `threads` threads (1: off), with bands as small as a row, for one scope: the strip
// path then decodes the next strip while it filters and encodes the current one.
class PoolSetting {
 public:
  explicit PoolSetting(int threads) {
    configure_pool(threads);
    set_min_band_work(0);
  }
  ~PoolSetting() {
    configure_pool(1);
    set_min_band_work(kMinBandWork);
  }
  PoolSetting(const PoolSetting&) = delete;
  PoolSetting& operator=(const PoolSetting&) = delete;
};

TEST(FitInStrips, RealPhotographsGiveTheWholePictureFile) {
  ippSelectVariant();  // this processor's level, as the library's load chooses it
  testkit::TempDir dir;
  int photographs = 0;
  std::size_t log_lines = 0;
  for (const auto& entry : fs::directory_iterator(kRealDir)) {
    if (entry.path().extension() != ".jpg") continue;
    const std::string source = entry.path().string();
    ++photographs;
    expect_same_file(dir, source, 160, 160);  // a strong reduction
    // Small pictures grow, the others shrink a little.
    if (fs::file_size(entry.path()) < 200000) expect_same_file(dir, source, 300, 200);
    // A wide destination over a tall source: ippResize's work buffer passes 100 MiB and it
    // writes its two warning lines.
    const std::string name = entry.path().filename().string();
    if (name == "mobile_jolla.jpg") log_lines += expect_same_file(dir, source, 1700, 1700);
  }
  EXPECT_GE(photographs, 30) << kRealDir;
  EXPECT_EQ(log_lines, 2u);
}

TEST(FitInStrips, JpegLayoutsGiveTheWholePictureFile) {
  testkit::TempDir dir;
  const struct {
    JpegLayout layout;
    int max_width, max_height;
  } cases[] = {
      {{97, 61, JCS_RGB}, 40, 40},
      {{97, 61, JCS_RGB, /*progressive=*/true}, 30, 80},
      {{50, 33, JCS_GRAYSCALE}, 24, 24},
      {{50, 33, JCS_GRAYSCALE, true}, 120, 120},
      {{131, 45, JCS_RGB, false, /*full_chroma=*/true, /*restart_rows=*/2}, 64, 64},
      {{300, 1, JCS_RGB}, 600, 600},  // one row, enlarged to two
      {{1, 1, JCS_RGB}, 4, 4},
      {{3, 517, JCS_RGB}, 100, 100},  // strips of rows from a tall, narrow source
  };
  for (int threads : {1, 3}) {
    const PoolSetting pool(threads);
    SCOPED_TRACE(std::to_string(threads) + " threads");
    for (const auto& c : cases) {
      const std::string source = dir.file("source.jpg");
      write_jpeg(source, c.layout);
      expect_same_file(dir, source, c.max_width, c.max_height);
    }
  }
}

TEST(FitInStrips, LeavesOtherSourcesAndDestinationsToTheWholePicturePath) {
  testkit::TempDir dir;
  write_jpeg(dir.file("cmyk.jpg"), {40, 30, JCS_CMYK});
  write_jpeg(dir.file("plain.jpg"), {40, 30, JCS_RGB});
  testkit::Bitmap picture(8, 8, std::vector<uint32_t>(64, 0xFF336699u));
  ASSERT_EQ(ImageSave(picture.get(), testkit::wide(dir.file("picture.png")).c_str(), u"image/png"),
            1);
  fs::create_directory(dir.file("folder"));
  const struct {
    std::string source, destination;
    const char* what;
  } cases[] = {
      {dir.file("cmyk.jpg"), dir.file("out.png"), "CMYK, converted by the load"},
      {dir.file("picture.png"), dir.file("out.png"), "not a JPEG"},
      {dir.file("missing.jpg"), dir.file("out.png"), "no source"},
      {dir.file("folder"), dir.file("out.png"), "a folder as source"},
      {dir.file("plain.jpg"), dir.file("folder"), "a folder as destination"},
      {dir.file("plain.jpg"), dir.file("no-such-folder/out.png"), "no folder for the file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_in_strips(testkit::wide(c.source).c_str(), testkit::wide(c.destination).c_str(),
                            20, 20),
              StripFit::kNotHandled)
        << c.what;
    EXPECT_FALSE(fs::exists(dir.file("out.png"))) << c.what;
  }
  // ResizeImageToFile then writes the whole-picture file.
  const Outcome want = whole_picture(dir.file("cmyk.jpg"), dir.file("whole.png"), 20, 20);
  ASSERT_TRUE(want.written);
  ASSERT_TRUE(ResizeImageToFile(testkit::wide(dir.file("cmyk.jpg")).c_str(),
                                testkit::wide(dir.file("out.png")).c_str(), 20, 20));
  EXPECT_TRUE(read_file(dir.file("out.png")) == want.file);
}

TEST(FitInStrips, DamagedStreamsFailAsTheWholePictureLoadAndLeaveNoFile) {
  testkit::TempDir dir;
  write_jpeg(dir.file("good.jpg"), {120, 90, JCS_RGB});
  write_jpeg(dir.file("good-progressive.jpg"), {120, 90, JCS_RGB, true});
  const Bytes good = read_file(dir.file("good.jpg"));
  const Bytes progressive = read_file(dir.file("good-progressive.jpg"));
  const struct {
    Bytes bytes;
    const char* what;
  } cases[] = {
      {Bytes(good.begin(), good.begin() + good.size() / 2), "cut in the middle of the scan"},
      {Bytes(good.begin(), good.end() - 2), "no end marker"},
      {Bytes(progressive.begin(), progressive.begin() + progressive.size() * 2 / 3),
       "progressive, cut"},
      {Bytes(good.begin(), good.begin() + 200), "cut in the header"},
  };
  for (int threads : {1, 3}) {
    const PoolSetting pool(threads);
    SCOPED_TRACE(std::to_string(threads) + " threads");
    for (const auto& c : cases) {
      std::ofstream(dir.file("damaged.jpg"), std::ios::binary)
          .write(reinterpret_cast<const char*>(c.bytes.data()),
                 static_cast<std::streamsize>(c.bytes.size()));
      const Outcome want = whole_picture(dir.file("damaged.jpg"), dir.file("whole.png"), 50, 50);
      StripFit route = StripFit::kNotHandled;
      const Outcome got = in_strips(dir.file("damaged.jpg"), dir.file("out.png"), 50, 50, &route);
      EXPECT_EQ(got.written, want.written) << c.what;
      EXPECT_TRUE(got.file == want.file) << c.what;
      if (!want.written) {
        EXPECT_FALSE(fs::exists(dir.file("out.png"))) << c.what;
        // Only the out file and the sources: no partial file left beside the destination.
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
          ++files;
        EXPECT_EQ(files, 3) << c.what;
      }
      fs::remove(dir.file("whole.png"));
      fs::remove(dir.file("out.png"));
    }
  }
}

}  // namespace
}  // namespace qor
