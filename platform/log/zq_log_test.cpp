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

TEST(ZQLog, FormatsWideAndNarrowArguments) {
  testkit::LogCapture log;
  ZQLogWrite(u"%s(%u)_%s()_%s\r\n", u"ImageIpp", 865u, u"BlurImage", u"100% done");
  ZQLogWrite(u"%S|%hs|%ls|%c|%hc", "narrow", "also", u"wide", u'W', 'n');
  ZQLogWrite(u"[%5d][%-4d][%05.1f][%x][%lld][%I64d][%%][%q]", 42, 7, 3.14159, 255, -5ll, 1ll << 40);
  ZQLogWrite(u"%s %S", nullptr, nullptr);
  ZQLogWrite(u"trailing %");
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
  ZQLogWrite(u"first \u00e9\r\n");
  ZQLogWrite(u"second %d\r\n", 2);
  unsetenv("ZQ_LOG_FILE");
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first \xC3\xA9\r\nsecond 2\r\n");
}

}  // namespace
