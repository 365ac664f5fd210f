// The operating-system layer's Windows side: ANSI code page conversions (the system's own, with
// the code page Wine derives from LANG; CI pins LANG=C.UTF-8, which gives 1252), the executable
// path, process start with a command line that no argument can break out of, files by wide path.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "tests/testkit/testkit.h"

namespace qor::os {
namespace {

// Copies each 16-bit unit of the wide string unchanged into a char16_t string, so surrogate pairs
// pass through as they are; this relies on wchar_t being 16 bits on Windows.
std::u16string u16(const wchar_t* text) {
  const std::wstring wide(text);
  return std::u16string(wide.begin(), wide.end());
}

// Both conversions follow the Windows calls: a length of -1 means the input ends at its
// terminator, which the returned count then includes, and 0 reports a null input or a buffer too
// small.
TEST(CodePage, ConventionsOfTheWindowsCalls) {
  wchar_t wide[8] = {};
  EXPECT_EQ(multibyte_to_wide("abc", -1, nullptr, 0), 4);  // size query counts the terminator
  EXPECT_EQ(multibyte_to_wide("abc", -1, wide, 8), 4);
  EXPECT_STREQ(wide, L"abc");
  // With length 3, only the three letters are converted and no terminator is written, so the
  // result is 3, not 4.
  EXPECT_EQ(multibyte_to_wide("abc", 3, wide, 8), 3);          // explicit length: no terminator
  // Ten letters plus the terminator need 11 units, more than the 8 available, so the call writes
  // nothing useful and returns 0.
  EXPECT_EQ(multibyte_to_wide("abcdefghij", -1, wide, 8), 0);  // buffer too small
  EXPECT_EQ(multibyte_to_wide(nullptr, -1, wide, 8), 0);
  char narrow[8] = {};
  EXPECT_EQ(wide_to_multibyte(L"xyz", -1, nullptr, 0), 4);
  EXPECT_EQ(wide_to_multibyte(L"xyz", -1, narrow, 8), 4);
  EXPECT_STREQ(narrow, "xyz");
  EXPECT_EQ(wide_to_multibyte(L"toolongtext", -1, narrow, 8), 0);
  EXPECT_EQ(wide_to_multibyte(nullptr, -1, narrow, 8), 0);
}

TEST(CodePage, Windows1252RoundTripAndReplacement) {
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << " (run with LANG=C.UTF-8)";
  wchar_t wide[16] = {};
  // In code page 1252, 0xE9 maps to U+00E9 and 0x80 to U+20AC: six characters plus the terminator
  // give 7.
  ASSERT_EQ(multibyte_to_wide("caf\xE9 \x80", -1, wide, 16), 7);
  EXPECT_STREQ(wide, L"caf\u00E9 \u20AC");
  char narrow[16] = {};
  ASSERT_EQ(wide_to_multibyte(wide, -1, narrow, 16), 7);
  EXPECT_STREQ(narrow, "caf\xE9 \x80");
  // With an explicit length of 1 and no terminator, the count is 1; a character the code page
  // lacks becomes '?'.
  EXPECT_EQ(wide_to_multibyte(L"\u4E2D", 1, narrow, 16), 1);  // not in the code page
  EXPECT_EQ(narrow[0], '?');
}

TEST(Utf16, RoundTripsThroughUtf8WithSurrogates) {
  // U+1F600 needs a surrogate pair in UTF-16 and four bytes in UTF-8, so the round trip checks
  // that the pair is joined into one code point and split again.
  const std::u16string text = u"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(text)), text);
  EXPECT_EQ(utf16_to_utf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(wide_length(L"four"), 4u);
  EXPECT_EQ(wide_length(nullptr), 0u);
}

TEST(Processes, ExecutablePathIsTheProgramsOwn) {
  const std::u16string path = executable_path();
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(path[1], u':');  // drive-absolute
  EXPECT_EQ(path.substr(path.size() - 16), u"windows_test.exe");
}

std::u16string folder_of_executable() {
  const std::u16string path = executable_path();
  // Keeps everything up to and including the last slash or backslash; with no separator, npos + 1
  // wraps to 0 and the result is empty.
  return path.substr(0, path.find_last_of(u"\\/") + 1);
}

// Runs argv_echo.exe with the arguments; its report: the command line, then each argument.
std::vector<std::string> echo(const std::vector<std::u16string>& arguments, bool* started) {
  testkit::TempDir dir;
  const std::string report = dir.file("argv.txt");
  // The child inherits this process's environment at start, so the variable must be set before
  // start_process and cleared afterwards so later tests do not see it.
  SetEnvironmentVariableW(L"QOR_ARGV_ECHO_FILE", testkit::wide(report).c_str());
  const std::u16string program = folder_of_executable() + u"qor_argv_echo.exe";
  // The program path is also argv[0], so the child's report has the command line first, then the
  // program, then each argument.
  std::vector<std::u16string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  *started = start_process(program, argv, /*wait=*/true);
  SetEnvironmentVariableW(L"QOR_ARGV_ECHO_FILE", nullptr);
  std::ifstream in(report, std::ios::binary);  // present only if the wait really waited
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(Processes, CommandLineQuotesEveryArgumentAndEndsWithASpace) {
  bool started = false;
  const std::vector<std::string> lines = echo({u"a.jpg", u"b.png", u"640", u"480"}, &started);
  ASSERT_TRUE(started);
  ASSERT_EQ(lines.size(), 6u);
  const std::string program = utf16_to_utf8(folder_of_executable()) + "qor_argv_echo.exe";
  // Every argument, the program included, is quoted and followed by a space, so the line ends in a
  // blank.
  EXPECT_EQ(lines[0], "\"" + program + "\" \"a.jpg\" \"b.png\" \"640\" \"480\" ");
  EXPECT_EQ(lines[1], program);
  EXPECT_EQ(lines[5], "480");
}

// Each argument arrives whole, whatever it holds: quotes, backslashes before a quote or at the
// end, spaces, shell and batch syntax, an empty argument, text outside the ANSI code page.
TEST(Processes, NoArgumentCanInjectAnother) {
  const std::vector<std::u16string> arguments = {u"with space",
                                                 u"quote\"inside",
                                                 u"\" \"injected",
                                                 u"trailing\\",
                                                 u"C:\\folder\\\\",
                                                 u"back\\\"slash",
                                                 u"\\\\server\\share\\a b.png",
                                                 u"",
                                                 u"; & | %PATH% ^ > <",
                                                 u"\u4e2d\u00e9"};
  bool started = false;
  const std::vector<std::string> lines = echo(arguments, &started);
  ASSERT_TRUE(started);
  // Two lines come before the arguments, the command line and argv[0]; the empty argument must
  // still arrive as an empty line of its own.
  ASSERT_EQ(lines.size(), arguments.size() + 2);
  for (std::size_t i = 0; i < arguments.size(); ++i)
    EXPECT_EQ(lines[i + 2], utf16_to_utf8(arguments[i])) << "argument " << i;
}

TEST(Processes, MissingProgramIsNotStarted) {
  const std::u16string missing = folder_of_executable() + u"no-such-worker.exe";
  EXPECT_FALSE(start_process(missing, {missing, u"x"}, true));
  // The explicit length 10 keeps the embedded NUL inside the argument; the call must report false.
  EXPECT_FALSE(start_process(missing, {missing, std::u16string(u"nul\0inside", 10)}, true));
}

TEST(Files, WidePathsOpenRemoveAndReplace) {
  testkit::TempDir dir;
  const std::wstring name = testkit::wide(dir.file("")) + L"n\u00e9w \u4e2d.bin";
  FILE* file = open_file(name.c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  std::fputs("new", file);
  std::fclose(file);
  EXPECT_EQ(open_file(nullptr, L"rb"), nullptr);
  EXPECT_EQ(open_file((name + L".missing").c_str(), L"rb"), nullptr);

  const std::u16string target = u16(testkit::wide(dir.file("out.png")).c_str());
  std::u16string first, second;
  ASSERT_TRUE(create_file_beside(target, &first));
  ASSERT_TRUE(create_file_beside(target, &second));
  // Two calls for the same target give two distinct files, so a second caller never reuses the
  // first one's name.
  EXPECT_NE(first, second);
  std::ofstream(dir.file("out.png")) << "old";
  // The new file replaces the existing "old" target, so the bytes read back are "new".
  EXPECT_TRUE(replace_file(u16(name.c_str()), target));
  std::ifstream in(dir.file("out.png"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "new");
  EXPECT_EQ(remove_file(name.c_str()), -1);  // moved away
  // remove_file returns 0 on success and -1 on failure; the cast relies on char16_t and wchar_t
  // both being 16-bit units here.
  EXPECT_EQ(remove_file(reinterpret_cast<const wchar_t*>(first.c_str())), 0);
  EXPECT_EQ(remove_file(reinterpret_cast<const wchar_t*>(second.c_str())), 0);
  EXPECT_EQ(remove_file(reinterpret_cast<const wchar_t*>(second.c_str())), -1);
  // No file can be created beside a target whose folder does not exist.
  EXPECT_FALSE(create_file_beside(u16(testkit::wide(dir.file("missing/out.png")).c_str()), &first));

  std::u16string a, b;
  // Each call yields an open stream and a distinct path ending with the requested suffix.
  FILE* ta = create_temporary_file(u".jpg", &a);
  FILE* tb = create_temporary_file(u".jpg", &b);
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(a.size() - 4), u".jpg");
  std::fclose(ta);
  std::fclose(tb);
  EXPECT_EQ(remove_file(reinterpret_cast<const wchar_t*>(a.c_str())), 0);
  EXPECT_EQ(remove_file(reinterpret_cast<const wchar_t*>(b.c_str())), 0);
}

TEST(Graphics, StartsAndShutsDownTheRuntime) {
  uintptr_t token = 0;
  const int before = graphics_startup_count();
  EXPECT_EQ(graphics_startup(&token), 0);  // Gdiplus::Ok
  EXPECT_NE(token, 0u);
  graphics_shutdown(token);
  // The count goes up with each start-up and is not lowered by shutdown, so one pair leaves it one
  // higher.
  EXPECT_EQ(graphics_startup_count(), before + 1);
}

TEST(Processor, CpuidReportsAVendor) {
  // Leaf 0 returns the highest supported standard leaf in eax and the first vendor characters in
  // ebx, so neither may be zero.
  const CpuidRegisters leaf0 = cpuid(0, 0);
  EXPECT_GE(leaf0.eax, 1u);
  EXPECT_NE(leaf0.ebx, 0u);
}

}  // namespace
}  // namespace qor::os
