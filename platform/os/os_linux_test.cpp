// Code page conversions with the Windows result conventions, UTF-16 helpers, files, processes.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "platform/os/os.h"

namespace qor::os {
namespace {

// Each call fails with 0 rather than an empty result, and the destination is written only after
// the size check passes.
TEST(CodePage, ConventionsOfTheWindowsCalls) {
  QORWCHAR wide[8] = {};
  EXPECT_EQ(multibyte_to_wide("abc", -1, nullptr, 0), 4);  // size query counts the terminator
  EXPECT_EQ(multibyte_to_wide("abc", -1, wide, 8), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");
  EXPECT_EQ(multibyte_to_wide("abc", 3, wide, 8), 3);          // explicit length: no terminator
  EXPECT_EQ(multibyte_to_wide("abcdefghij", -1, wide, 8), 0);  // buffer too small
  // A null source and a length of 0 both fail before any decoding.
  EXPECT_EQ(multibyte_to_wide(nullptr, -1, wide, 8), 0);
  EXPECT_EQ(multibyte_to_wide("abc", 0, wide, 8), 0);
  char narrow[8] = {};
  EXPECT_EQ(wide_to_multibyte(u"xyz", -1, nullptr, 0), 4);
  EXPECT_EQ(wide_to_multibyte(u"xyz", -1, narrow, 8), 4);
  EXPECT_STREQ(narrow, "xyz");
  // The 11 characters plus the terminator need 12 bytes, more than the 8 given, so the call
  // returns 0.
  EXPECT_EQ(wide_to_multibyte(u"toolongtext", -1, narrow, 8), 0);
  EXPECT_EQ(wide_to_multibyte(nullptr, -1, narrow, 8), 0);
}

// The C locale makes MB_CUR_MAX 1, so byte 0xE9 becomes code point 0xE9 directly, and U+4E2D,
// above 255, becomes '?'; the locale is set for the whole process.
TEST(CodePage, SingleByteLocaleMapsBytesAndReplacesWhatItLacks) {
  std::setlocale(LC_ALL, "C");
  QORWCHAR wide[4] = {};
  EXPECT_EQ(multibyte_to_wide("\xE9", 1, wide, 4), 1);
  EXPECT_EQ(wide[0], 0xE9);
  char narrow[4] = {};
  EXPECT_EQ(wide_to_multibyte(u"\u4E2D", 1, narrow, 4), 1);
  EXPECT_EQ(narrow[0], '?');
}

// U+00E9 takes two UTF-8 bytes, U+4E2D three, and U+1F600 four, while in UTF-16 it is a surrogate
// pair that must round-trip.
TEST(Utf16, RoundTripsThroughUtf8WithSurrogates) {
  const std::u16string text = u"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(text)), text);
  EXPECT_EQ(utf16_to_utf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // 0xFF starts no sequence, and 0xC3 needs one continuation byte but is last, so each gives one
  // U+FFFD.
  EXPECT_EQ(utf8_to_utf16("\xFF"
                          "a\xC3"),
            u"\uFFFD"
            u"a\uFFFD");  // invalid and truncated
}

TEST(Files, TemporaryFilesAreNewAndUnpredictable) {
  std::u16string first, second;
  FILE* a = create_temporary_file(u".jpg", &first);
  FILE* b = create_temporary_file(u".jpg", &second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(first, second);
  std::fclose(a);
  std::fclose(b);
  EXPECT_EQ(remove_file(reinterpret_cast<const QORWCHAR*>(first.c_str())), 0);
  EXPECT_EQ(remove_file(reinterpret_cast<const QORWCHAR*>(second.c_str())), 0);
  // Once the file is gone, unlink fails and remove_file returns -1.
  EXPECT_EQ(remove_file(reinterpret_cast<const QORWCHAR*>(second.c_str())), -1);
  EXPECT_EQ(open_file(nullptr, u"rb"), nullptr);
}

TEST(Processes, StartsWithoutAShellAndWaits) {
  EXPECT_FALSE(executable_path().empty());
  // True only says the program started; the exit status from waitpid is ignored, and a program
  // that cannot be run fails the access check before any spawn.
  EXPECT_TRUE(start_process(u"/bin/true", {u"true"}, true));
  EXPECT_FALSE(start_process(u"/nonexistent/program", {u"program"}, true));
  // An argument is one argument, never shell syntax.
  EXPECT_TRUE(start_process(u"/bin/echo", {u"echo", u"; false $(id)"}, true));
}

}  // namespace
}  // namespace qor::os
