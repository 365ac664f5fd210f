// qorimg fit as a thumbnailer and qorimg thumb: photos turned upright, ResizeImageToFile's own
// file for pictures that need no turn, one named cause per failure, the same thumbnail bytes on
// every thread count and decoder path, and the source's EXIF and ICC profile in the results.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/qorimg_run.h"
#include "tests/testkit/testkit.h"

namespace {

using Result = testkit::ProgramResult;
using testkit::run_qorimg;
namespace fs = std::filesystem;

const std::string kReal = std::string(QOR_TESTDATA_DIR) + "/exif-real/";
const std::string kPhoto = kReal + "Canon_40D.jpg";  // 100 x 68, EXIF and ICC
const std::string kPortrait =
    kReal + "orientation_portrait_6.jpg";  // 600 x 450 stored, shown 450 x 600

// Wraps a path in single quotes so the shell passes it to qorimg as one word, spaces included.
std::string quoted(const std::string& path) {
  return "'" + path + "'";
}
// Returns the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The defaulted equality compares all four fields, so two files that both fail to load compare
// equal as empty pictures.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> icc;
  bool operator==(const Picture&) const = default;
};
// A failed load returns the default Picture, with zero sizes and no pixels or profile. The profile
// is read in two calls: the first, with no buffer, returns its size, and the second fills a buffer
// of that size.
Picture picture(const std::string& path) {
  testkit::Bitmap image;
  Picture p;
  if (ImageLoad(image.get(), testkit::wide(path).c_str()) != 1) return p;
  p.width = image.width();
  p.height = image.height();
  p.pixels = image.pixels();
  p.icc.resize(ImageGetMetadata(image.get(), ZQ_METADATA_ICC, nullptr, 0));
  ImageGetMetadata(image.get(), ZQ_METADATA_ICC, p.icc.data(), static_cast<int>(p.icc.size()));
  return p;
}
// The library's own file-to-file resize, used as the reference that fit and thumb results are
// compared against.
bool resize_to_file(const std::string& in, const std::string& out, int width, int height) {
  return ResizeImageToFile(testkit::wide(in).c_str(), testkit::wide(out).c_str(), width, height);
}

TEST(QorimgThumbnail, Regression_Issue24_FitTurnsPhotosUprightElseWritesTheLibrarysFile) {
  testkit::TempDir dir;
  // No turn and no profile: the very file ResizeImageToFile writes; with a profile, its pixels
  // and the profile; with --strip, its file again.
  const std::string plain = kReal + "Nikon_COOLPIX_P1.jpg";
  // Only the exit code is checked here; what fit printed is ignored.
  const auto fit_ok = [](const std::string& arguments) {
    return run_qorimg("fit " + arguments).exit_code == 0;
  };
  ASSERT_TRUE(fit_ok(quoted(plain) + " " + dir.file("a.png") + " --box 64x64"));
  ASSERT_TRUE(resize_to_file(plain, dir.file("a-library.png"), 64, 64));
  // With no turn and no profile, fit's file must equal the library's byte for byte.
  EXPECT_EQ(read_file(dir.file("a.png")), read_file(dir.file("a-library.png")));
  ASSERT_TRUE(fit_ok(quoted(kPhoto) + " " + dir.file("p.png") + " --box 64x64"));
  ASSERT_TRUE(resize_to_file(kPhoto, dir.file("p-library.png"), 64, 64));
  // Only pixels are compared because p.png also carries the source's profile, which the library's
  // file lacks.
  EXPECT_TRUE(picture(dir.file("p.png")).pixels == picture(dir.file("p-library.png")).pixels);
  EXPECT_EQ(picture(dir.file("p.png")).icc, picture(kPhoto).icc);
  ASSERT_TRUE(fit_ok(quoted(kPhoto) + " " + dir.file("s.png") + " --box 64x64 --strip"));
  EXPECT_EQ(read_file(dir.file("s.png")), read_file(dir.file("p-library.png")));
  // With the turn switched off, the portrait is resized as stored, 600 x 450, just as the library
  // resizes it.
  ASSERT_TRUE(fit_ok(quoted(kPortrait) + " " + dir.file("n.png") +
                     " --box 300x300 --no-auto-orient --strip"));
  ASSERT_TRUE(resize_to_file(kPortrait, dir.file("n-library.png"), 300, 300));
  EXPECT_EQ(read_file(dir.file("n.png")), read_file(dir.file("n-library.png")));

  // Orientation 6: the pixels ResizeImageToFile gives the upright picture, and the profile.
  const Result fit =
      run_qorimg("fit " + quoted(kPortrait) + " " + dir.file("t.png") + " --box 300x300");
  ASSERT_EQ(fit.exit_code, 0) << fit.output;
  EXPECT_EQ(fit.output, "");
  // The reference is built in two steps: turn upright with convert and no metadata, then let the
  // library resize that file.
  ASSERT_EQ(run_qorimg("convert " + quoted(kPortrait) + " " + dir.file("up.png") +
                       " --auto-orient --strip")
                .exit_code,
            0);
  ASSERT_TRUE(resize_to_file(dir.file("up.png"), dir.file("t-library.png"), 300, 300));
  const Picture turned = picture(dir.file("t.png")), library = picture(dir.file("t-library.png"));
  // The upright picture is 450 x 600, so in a 300 x 300 box the height fills the box and the width
  // is the library's 224.
  EXPECT_EQ(turned.width, 224);
  EXPECT_EQ(turned.height, 300);
  EXPECT_TRUE(turned.pixels == library.pixels);
  EXPECT_EQ(turned.icc, picture(kPortrait).icc);
  EXPECT_FALSE(turned.icc.empty());

  // Many files: PNG without --format, and nothing printed on success.
  const Result batch = run_qorimg("fit " + quoted(kPhoto) + " " + quoted(kPortrait) +
                                  " --out-dir " + dir.file("out") + " --box 64x64");
  EXPECT_EQ(batch.exit_code, 0) << batch.output;
  EXPECT_EQ(batch.output, "");
  EXPECT_TRUE(fs::exists(dir.file("out/Canon_40D.png")));
  // The portrait is taller than wide once upright, so its height is the side that fills the 64 x
  // 64 box.
  EXPECT_EQ(picture(dir.file("out/orientation_portrait_6.png")).height, 64);
}

TEST(QorimgThumbnail, Regression_Issue24_FitNamesTheOneCauseOfAFailure) {
  testkit::TempDir dir;
  const std::string junk = dir.file("junk.jpg");
  std::ofstream(junk) << "not an image";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {quoted(junk) + " " + dir.file("x.png") + " --box 50x50",
       "cannot decode '" + junk + "': not a PNG, JPEG, BMP, TIFF or GIF picture"},
      {quoted(kReal + "corrupted.jpg") + " " + dir.file("x.png") + " --box 50x50",
       "its picture data is damaged or cut short"},
      {quoted(kPhoto) + " " + dir.file("x.png") + " --box 2x2",
       "a box of 2x2 is too small for the 100 x 68 picture"},
      {quoted(kPortrait) + " " + dir.file("x.png") + " --box 1000x2",
       "a box of 1000x2 is too small for the 450 x 600 picture"},  // as shown, upright
      {quoted(kPhoto) + " " + dir.file("none/x.png") + " --box 50x50",
       "cannot write '" + dir.file("none/x.png") + "'"},
  };
  for (const auto& c : cases) {
    const Result result = run_qorimg("fit " + c.arguments);
    EXPECT_EQ(result.exit_code, 1) << c.arguments;
    EXPECT_NE(result.output.find(c.message), std::string::npos)
        << c.arguments << " printed: " << result.output;
    // Every failure prints exactly one line, whatever its cause.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
  // x.png at the folder's top is the output of the first four cases; none of their failures leaves
  // it behind.
  EXPECT_FALSE(fs::exists(dir.file("x.png")));
}

// A single --size N bounds the longer side as shown. For the portrait, shown 450 x 600, 128 gives
// 96 x 128. A WxH size bounds both sides: 64x20 gives 20 high, and 450 * 20 / 600 = 15 wide.
TEST(QorimgThumbnail, ThumbSizesAndTheSameBytesOnEveryThreadCountAndDecoderPath) {
  testkit::TempDir dir;
  const struct {
    std::string source, size, options;
    int width, height;
  } cases[] = {
      {kPortrait, "128", "", 96, 128},
      {kPortrait, "128", "--no-auto-orient", 128, 96},
      {kPortrait, "64x20", "", 15, 20},
      {kPhoto, "50", "", 50, 34},
      {kPhoto, "300", "", 300, 204},  // grows, as fit does
      {kReal + "hdr_iphone_hdr_NO.jpg", "200", "", 200, 150},
  };
  // The options field is empty in most cases, so the command line may end in a trailing space,
  // which the shell ignores.
  for (const auto& c : cases) {
    const Result result = run_qorimg("thumb " + quoted(c.source) + " " + dir.file("t.png") +
                                     " --size " + c.size + " " + c.options);
    ASSERT_EQ(result.exit_code, 0) << c.size << ": " << result.output;
    EXPECT_EQ(result.output, "");
    const Picture made = picture(dir.file("t.png"));
    EXPECT_EQ(made.width, c.width) << c.source << " " << c.size << " " << c.options;
    EXPECT_EQ(made.height, c.height) << c.source << " " << c.size << " " << c.options;
  }
  // One thread or several, libjpeg-turbo's vector code or its plain C: the same pixels, at the
  // scales with vector code (1/8, 2/8, 4/8). The digests hold on 64-bit ARM too, whose decoder
  // gives the same scaled rows; Windows decodes at full size with its own decoder.
  const std::string photo = quoted(kReal + "hdr_iphone_hdr_NO.jpg");
  const std::string qorimg = quoted(QOR_QORIMG_FILE);
  const struct {
    const char* size;
    uint64_t digest;
  } scales[] = {{"160", 15484427292559938682ull},
                {"700", 13998680648594059162ull},
                {"1500", 714836015723696960ull}};
  for (const auto& scale : scales) {
    // Each entry is an optional environment assignment followed by global options; the assignment
    // applies only to this run of qorimg.
    for (const char* run : {"--threads 1", "--threads 2", "JSIMD_FORCENONE=1 --threads 1"}) {
      const std::string line(run);
      const std::size_t options = line.find("--");
      // The text before the first "--" goes in front of the program on the shell line and the rest
      // after it. For example, "JSIMD_FORCENONE=1 --threads 1" becomes "JSIMD_FORCENONE=1 'qorimg'
      // --threads 1 thumb ...".
      const Result result = testkit::run_command(
          line.substr(0, options) + qorimg + " " + line.substr(options) + " thumb " + photo + " " +
          dir.file("s.bmp") + " --size " + scale.size + " 2>&1");
      ASSERT_EQ(result.exit_code, 0) << run << ": " << result.output;
      // This FNV-1a mixes one whole 32-bit pixel per step rather than one byte, so its digests
      // differ from a byte-wise FNV-1a of the same data.
      uint64_t digest = 14695981039346656037ull;  // FNV-1a over the pixels, top row first
      // Reading the BMP back gives the decoded pixels themselves, so the digest depends on the
      // pixel values and not on how the file was encoded.
      for (uint32_t pixel : picture(dir.file("s.bmp")).pixels)
        digest = (digest ^ pixel) * 1099511628211ull;
      EXPECT_EQ(digest, scale.digest) << scale.size << ": " << run;
    }
  }
  const Result help = run_qorimg("thumb --help");
  EXPECT_NE(help.output.find("The bytes are not those of 'fit'"), std::string::npos);
}

// Every field of the EXIF record but those of the new frame and the turn.
ExifInfo exif_record(const std::string& path, bool* has_thumbnail) {
  ExifInfo info;
  // The record is zeroed first so that padding and fields GetExifInfo leaves unset are equal under
  // the memcmp in the test below.
  std::memset(&info, 0, sizeof info);
  void* thumbnail = nullptr;
  EXPECT_EQ(GetExifInfo(testkit::wide(path).c_str(), &info, &thumbnail), 1) << path;
  *has_thumbnail = thumbnail != nullptr;
  ImageDestroy(thumbnail);
  // These fields describe the new picture and its turn, which thumb rewrites, so they are cleared
  // before source and result are compared.
  info.width = info.height = info.orientation = info.isColor = info.process = 0;
  std::memset(info.comment, 0, sizeof info.comment);  // a comment section is not copied
  return info;
}

TEST(QorimgThumbnail, Regression_Issue24_ResultsKeepExifAndProfileUnlessStripped) {
  testkit::TempDir dir;
  for (const char* name :
       {"Canon_40D.jpg", "Nikon_D70.jpg", "orientation_portrait_6.jpg", "gps_DSCN0010.jpg"}) {
    SCOPED_TRACE(name);
    const std::string source = kReal + name;
    for (const char* command : {"thumb", "convert"}) {
      const std::string out = dir.file(std::string(command) + ".jpg");
      // The first letter tells thumb, which needs a size, from convert, which takes none.
      const std::string size = command[0] == 't' ? " --size 40" : "";
      ASSERT_EQ(
          run_qorimg(std::string(command) + " " + quoted(source) + " " + out + size).exit_code, 0);
      // exif_record overwrites both flags, so their starting values do not affect the checks.
      bool source_thumbnail = false, out_thumbnail = true;
      const ExifInfo in = exif_record(source, &source_thumbnail);
      const ExifInfo got = exif_record(out, &out_thumbnail);
      // Apart from the cleared fields, every EXIF field of the source must come through into both
      // results unchanged.
      EXPECT_EQ(std::memcmp(&in, &got, sizeof in), 0) << command;
      // Neither result embeds an EXIF thumbnail, whether or not the source has one.
      EXPECT_FALSE(out_thumbnail) << command;
      EXPECT_EQ(picture(out).icc, picture(source).icc) << command;
    }
    // Turned by thumb: orientation 1; kept as stored by convert: the source's.
    ExifInfo info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(GetExifInfo(testkit::wide(dir.file("thumb.jpg")).c_str(), &info, nullptr), 1);
    EXPECT_EQ(info.orientation, 1);
    ASSERT_EQ(GetExifInfo(testkit::wide(dir.file("convert.jpg")).c_str(), &info, nullptr), 1);
    ExifInfo stored;
    std::memset(&stored, 0, sizeof stored);
    ASSERT_EQ(GetExifInfo(testkit::wide(source).c_str(), &stored, nullptr), 1);
    // convert keeps the stored pixels, so it must keep the source's orientation tag rather than
    // resetting it to 1.
    EXPECT_EQ(info.orientation, stored.orientation);

    // PNG: the profile; --strip: nothing.
    ASSERT_EQ(
        run_qorimg("thumb " + quoted(source) + " " + dir.file("t.png") + " --size 40").exit_code,
        0);
    EXPECT_EQ(picture(dir.file("t.png")).icc, picture(source).icc);
    ASSERT_EQ(run_qorimg("thumb " + quoted(source) + " " + dir.file("s.jpg") + " --size 40 --strip")
                  .exit_code,
              0);
    // GetExifInfo returns 0 for the stripped JPEG, showing that --strip leaves no EXIF record; the
    // next line shows it also drops the profile.
    EXPECT_EQ(GetExifInfo(testkit::wide(dir.file("s.jpg")).c_str(), &info, nullptr), 0);
    EXPECT_TRUE(picture(dir.file("s.jpg")).icc.empty());
  }
}

}  // namespace
