// APathToUPath, UPathToAPath, VanOpenFile and VanRemoveFile: the conversion conventions (the
// terminator converted and counted, 0 asks for the size, too small a buffer gives 0) and files
// by wide path.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

#include "qorimaging/QORImaging.h"
#include "tests/testkit/testkit.h"

namespace {

// Runs the test in a UTF-8 locale (the "ANSI code page" of this platform) and restores the old.
class Utf8Locale {
 public:
  Utf8Locale() : old_(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C.UTF-8"); }
  ~Utf8Locale() { std::setlocale(LC_ALL, old_.c_str()); }

 private:
  std::string old_;
};

TEST(PathConversion, FollowsTheConventionsOfTheCodePageCalls) {
  const Utf8Locale utf8;
  const char* path = "/tmp/caf\xC3\xA9/\xE4\xB8\xAD.png";  // café, a CJK character
  const std::u16string wide = u"/tmp/caf\u00E9/\u4E2D.png";
  EXPECT_EQ(APathToUPath(path, nullptr, 0), 16);  // the terminator counted
  QORWCHAR buffer[32];
  EXPECT_EQ(APathToUPath(path, buffer, 15), 0);  // one short
  EXPECT_EQ(APathToUPath(path, buffer, 16), 16);
  EXPECT_EQ(std::u16string(buffer), wide);
  EXPECT_EQ(buffer[15], 0);

  EXPECT_EQ(UPathToAPath(wide.c_str(), nullptr, 0), 19);
  char narrow[32];
  EXPECT_EQ(UPathToAPath(wide.c_str(), narrow, 18), 0);
  EXPECT_EQ(UPathToAPath(wide.c_str(), narrow, 19), 19);
  EXPECT_STREQ(narrow, path);  // the round trip gives back the same text

  EXPECT_EQ(APathToUPath(nullptr, buffer, 32), 0);
  EXPECT_EQ(UPathToAPath(nullptr, narrow, 32), 0);
  EXPECT_EQ(APathToUPath("", buffer, 32), 1);  // just the terminator
  EXPECT_EQ(buffer[0], 0);
}

TEST(FileHelpers, OpenAndRemoveByWidePath) {
  testkit::TempDir dir;
  const std::u16string path = testkit::wide(dir.file("n\u00E9w file.bin"));
  FILE* file = VanOpenFile(path.c_str(), u"wb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fputs("abc", file), 1);
  std::fclose(file);
  file = VanOpenFile(path.c_str(), u"rb");
  ASSERT_NE(file, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, file), 3u);
  std::fclose(file);
  EXPECT_STREQ(text, "abc");

  EXPECT_EQ(VanRemoveFile(path.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("n\u00E9w file.bin")));
  EXPECT_EQ(VanRemoveFile(path.c_str()), 0);  // no longer there
  EXPECT_EQ(VanOpenFile(path.c_str(), u"rb"), nullptr);
  EXPECT_EQ(VanOpenFile(nullptr, u"rb"), nullptr);
  EXPECT_EQ(VanRemoveFile(nullptr), 0);
}

}  // namespace
