// The log sink: wide printf with the Windows meaning of %s, one line per call, sink redirection.
#include "qorimaging/ZQ_Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/testkit/testkit.h"

namespace {

#ifdef _WIN32
// Windows has no setenv, so _putenv_s stands in for it; it always replaces an existing value,
// which makes the overwrite flag irrelevant.
int setenv(const char* name, const char* value, int /*overwrite*/) {
  return _putenv_s(name, value);
}
// _putenv_s with an empty value removes the variable from the environment.
int unsetenv(const char* name) {
  return _putenv_s(name, "");
}
#endif

TEST(ZQLog, FormatsWideAndNarrowArguments) {
  testkit::LogCapture log;
  ZQLogWrite(QOR_WIDE("%s(%u)_%s()_%s\r\n"), QOR_WIDE("ImageIpp"), 865u, QOR_WIDE("BlurImage"),
             QOR_WIDE("100% done"));
  // In these wide formats %S and %hs take narrow strings, %ls takes a wide one, and %c takes a
  // wide character while %hc takes a narrow one.
  ZQLogWrite(QOR_WIDE("%S|%hs|%ls|%c|%hc"), "narrow", "also", QOR_WIDE("wide"), u'W', 'n');
  // %05.1f rounds 3.14159 to 3.1 and zero-pads it to width 5, giving 003.1. An unknown conversion
  // such as %q is copied through literally, and 1ll << 40 prints as 1099511627776.
  ZQLogWrite(QOR_WIDE("[%5d][%-4d][%05.1f][%x][%lld][%I64d][%%][%q]"), 42, 7, 3.14159, 255, -5ll,
             1ll << 40);
  ZQLogWrite(QOR_WIDE("%s %S"), nullptr, nullptr);
  ZQLogWrite(QOR_WIDE("trailing %"));
  ASSERT_EQ(log.lines().size(), 5u);
  EXPECT_EQ(log.lines()[0], "ImageIpp(865)_BlurImage()_100% done\r\n");
  EXPECT_EQ(log.lines()[1], "narrow|also|wide|W|n");
  EXPECT_EQ(log.lines()[2], "[   42][7   ][003.1][ff][-5][1099511627776][%][%q]");
  EXPECT_EQ(log.lines()[3], "(null) (null)");
  EXPECT_EQ(log.lines()[4], "trailing %");
}

TEST(ZQLog, AppendsUtf8LinesToTheFileNamedByTheEnvironment) {
  testkit::TempDir dir;
  const std::string path = dir.file("log.txt");
  setenv("ZQ_LOG_FILE", path.c_str(), 1);
  // é (U+00E9) must reach the file as the two UTF-8 bytes C3 A9.
  ZQLogWrite(QOR_WIDE("first \u00e9\r\n"));
  ZQLogWrite(QOR_WIDE("second %d\r\n"), 2);
  // The variable is removed before reading the file, so it cannot redirect logging in later tests
  // of the same process.
  unsetenv("ZQ_LOG_FILE");
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first \xC3\xA9\r\nsecond 2\r\n");
}

}  // namespace
