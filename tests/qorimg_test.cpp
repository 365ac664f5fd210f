// The command-line host: help, clear errors with a non-zero exit, the frame's commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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

TEST(Qorimg, ThreadsOptionKeepsTheBytesAndRefusesBadCounts) {
  testkit::TempDir dir;
  const std::string photo = std::string(QOR_TESTDATA_DIR) + "/exif-real/Canon_40D.jpg";
  std::string first;
  for (const char* threads : {"--threads 1", "--threads=3", "--threads auto", ""}) {
    const std::string out = dir.file("blur.png");
    const Result blur = run(std::string(threads) + " blur " + photo + " " + out + " 5");
    ASSERT_EQ(blur.exit_code, 0) << threads << ": " << blur.output;
    std::ifstream in(out, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first) << threads;
  }
  for (const char* bad : {"--threads", "--threads abc info", "--threads=-3 info"}) {
    const Result result = run(bad);
    EXPECT_EQ(result.exit_code, 2) << bad;
    EXPECT_NE(result.output.find("--threads"), std::string::npos) << result.output;
  }
}

}  // namespace
