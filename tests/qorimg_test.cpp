// The command-line host: help, clear errors with a non-zero exit, the frame's commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/qorimg_run.h"
#include "tests/testkit/testkit.h"

namespace {

using Result = testkit::QorimgResult;
using testkit::run_qorimg;

Result run(const std::string& arguments) {
  return run_qorimg(arguments);
}

TEST(Qorimg, HelpListsCommandsAndExplainsEachOne) {
  const Result help = run("--help");
  EXPECT_EQ(help.exit_code, 0);
  for (const char* command : {"info", "convert", "demo"})
    EXPECT_NE(help.output.find(command), std::string::npos) << command;
  const Result info_help = run("info --help");
  EXPECT_EQ(info_help.exit_code, 0);
  EXPECT_NE(info_help.output.find("Usage: qorimg info FILE"), std::string::npos);
}

TEST(Qorimg, BadInputGivesOneClearLineAndANonZeroExit) {
  testkit::TempDir dir;
  const std::string junk = dir.file("junk.png");
  std::ofstream(junk) << "not an image";
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"", "Usage: qorimg COMMAND"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"info", "info takes one FILE"},
      {"info " + dir.file("missing.png"), "cannot open"},
      {"info " + junk, "cannot decode"},
      {"convert " + junk + " " + dir.file("out.png"), "cannot decode"},
      {"convert " + std::string(QOR_TESTDATA_DIR) + "/exif-real/Canon_40D.jpg " +
           dir.file("out.gif"),
       "use a .png, .jpg or .bmp file name"},
  };
  for (const Case& c : cases) {
    const Result result = run(c.arguments);
    EXPECT_NE(result.exit_code, 0) << c.arguments;
    EXPECT_NE(result.output.find(c.message), std::string::npos)
        << c.arguments << " printed: " << result.output;
  }
}

TEST(Qorimg, InfoAndConvert) {
  testkit::TempDir dir;
  const std::string photo = std::string(QOR_TESTDATA_DIR) + "/exif-real/Canon_40D.jpg";
  const Result info = run("info " + photo);
  EXPECT_EQ(info.exit_code, 0) << info.output;
  EXPECT_NE(info.output.find("100 x 68, 32 bits per pixel"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("variant index:"), std::string::npos);
  const Result convert = run("convert " + photo + " " + dir.file("photo.png"));
  EXPECT_EQ(convert.exit_code, 0) << convert.output;
  const Result again = run("info " + dir.file("photo.png"));
  EXPECT_NE(again.output.find("100 x 68"), std::string::npos) << again.output;
}

// qorimg to32 reads a BMP file itself: a 32-bit file whose fourth byte the header gives no alpha
// meaning (uncompressed with every fourth byte 0, or bit fields without an alpha mask) comes out
// opaque, as qorimg convert gives it, while a file that uses the byte keeps it. A 16-bit file
// is converted by the export's byte rule, and the command says so.
TEST(Qorimg, Regression_Issue15_To32KnowsWhenA32BitBmpHasNoAlpha) {
  testkit::TempDir dir;
  const std::string suite = std::string(QOR_TESTDATA_DIR) + "/bmpsuite/";
  testkit::Bitmap with_alpha(4, 1, {0x00112233, 0x80112233, 0xFF112233, 0x01112233});
  const std::string alpha_bmp = dir.file("alpha.bmp");
  ASSERT_EQ(ImageSave(with_alpha.get(), testkit::wide(alpha_bmp).c_str(), u"image/bmp"), 1);
  const struct {
    std::string file;
    bool opaque;
  } cases[] = {{suite + "rgb32.bmp", true},
               {suite + "rgb32bfdef.bmp", true},
               {suite + "rgb32bf.bmp", true},
               {alpha_bmp, false}};
  for (const auto& c : cases) {
    const std::string out = dir.file("out.png");
    const Result result = run("to32 '" + c.file + "' '" + out + "'");
    ASSERT_EQ(result.exit_code, 0) << c.file << ": " << result.output;
    testkit::Bitmap converted;
    ASSERT_EQ(ImageLoad(converted.get(), testkit::wide(out).c_str()), 1);
    std::vector<int> alphas;
    for (const uint32_t pixel : converted.pixels())
      alphas.push_back(static_cast<int>(pixel >> 24));
    if (c.opaque)
      EXPECT_EQ(alphas, std::vector<int>(alphas.size(), 255)) << c.file;
    else
      EXPECT_EQ(alphas, (std::vector<int>{0, 128, 255, 1})) << c.file;
  }
  const Result sixteen = run("to32 '" + suite + "rgb16.bmp' '" + dir.file("out.png") + "'");
  EXPECT_EQ(sixteen.exit_code, 0);
  EXPECT_NE(sixteen.output.find("not as 5-5-5 colour"), std::string::npos) << sixteen.output;
}

}  // namespace
