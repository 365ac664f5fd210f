// The command-line host: help, clear errors with a non-zero exit, the frame's commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

}  // namespace
