// The command-line host: help, clear errors with a non-zero exit, the frame's commands, quiet
// success, turning directions, colours, JPEG quality and EXIF orientation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/qorimg_run.h"
#include "tests/testkit/testkit.h"

extern char** environ;

namespace {

using Result = testkit::ProgramResult;
using testkit::run_qorimg;

Result run(const std::string& arguments) {
  return run_qorimg(arguments);
}

const std::string kPhoto = std::string(QOR_TESTDATA_DIR) + "/exif-real/Canon_40D.jpg";
const std::string kSample = std::string(QOR_TESTDATA_DIR) + "/../../cli/demo/sample.jpg";

void save_png(const testkit::Bitmap& image, const std::string& path) {
  ASSERT_EQ(ImageSave(image.get(), testkit::wide(path).c_str(), QOR_WIDE("image/png")), 1);
}

// The picture of a file, top row first as 0xAARRGGBB; empty when it cannot be read.
std::vector<uint32_t> load_pixels(const std::string& path, int* width = nullptr) {
  testkit::Bitmap image;
  if (ImageLoad(image.get(), testkit::wide(path).c_str()) != 1) return {};
  if (width != nullptr) *width = image.width();
  return image.pixels();
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Qorimg, HelpListsCommandsAndExplainsEachOne) {
  const Result help = run("--help");
  EXPECT_EQ(help.exit_code, 0);
  for (const char* command : {"info", "convert", "demo", "--out-dir", "--quality"})
    EXPECT_NE(help.output.find(command), std::string::npos) << command;
  const Result info_help = run("info --help");
  EXPECT_EQ(info_help.exit_code, 0);
  EXPECT_NE(info_help.output.find("Usage: qorimg info FILE"), std::string::npos);
  // `qorimg --help CMD` is `qorimg CMD --help`.
  for (const char* command : {"info", "blur", "demo"}) {
    const Result before = run(std::string("--help ") + command);
    EXPECT_EQ(before.exit_code, 0);
    EXPECT_EQ(before.output, run(std::string(command) + " --help").output) << command;
    // Global options may come first (Regression_Issue24: --threads among them).
    const Result after_options = run(std::string("--threads 2 --help ") + command);
    EXPECT_EQ(after_options.exit_code, 0);
    EXPECT_EQ(after_options.output, before.output) << command;
  }
  // The demo's help names its steps, which --only takes.
  EXPECT_NE(run("demo --help").output.find("Steps: convert, filters"), std::string::npos);
  // Regression_Issue24: the formats each command really reads and writes, and how deep folders
  // are read.
  const struct {
    const char* arguments;
    const char* says;
  } helps[] = {
      {"convert --help", "Decodes IN (PNG, JPEG, BMP, TIFF or GIF)"},
      {"convert --help", "PNG, JPEG, BMP or TIFF (GIF is read, not written)"},
      {"size --help", "PNG, JPEG, BMP, TIFF or GIF file"},
      {"to-yv12 --help", "IN (PNG, JPEG, BMP, TIFF or GIF)"},
      {"from-yv12 --help", "(PNG, JPEG, BMP or\nTIFF by OUT's extension)"},
      {"--help", "its sub-folders are not read"},
      {"blur --help", "a folder read one level deep"},
      {"--help", "--threads N"},
  };
  for (const auto& text : helps)
    EXPECT_NE(run(text.arguments).output.find(text.says), std::string::npos) << text.arguments;
}

// Regression_Issue25: file names are bytes. One that is not valid UTF-8 is refused in one line,
// on either side, and never read or written as another name (caf\xC3).png once became café.png);
// valid names of every length of sequence pass through exactly.
TEST(Qorimg, NamesThatAreNotUtf8AreRefusedNeverChanged) {
  testkit::TempDir dir;
  std::filesystem::copy_file(kPhoto, dir.file("caf\xC3\xA9.png"));  // café.png, an existing file
  const std::string kept = read_bytes(dir.file("caf\xC3\xA9.png"));
  ASSERT_EQ(run("convert '" + kPhoto + "' '" + dir.file("reference.png") + "'").exit_code, 0);
  const std::string reference = read_bytes(dir.file("reference.png"));
  const struct {
    const char* name;
    bool valid;
  } names[] = {
      {"caf\xC3).png", false},
      {"caf\xC3", false},                // a lead byte without its continuation
      {"x\x80.png", false},              // a stray continuation byte
      {"x\xC0\xAF.png", false},          // an overlong '/'
      {"x\xE0\x80\xAF.png", false},      // an overlong '/' in three bytes
      {"x\xED\xA0\x80.png", false},      // a surrogate
      {"x\xF4\x90\x80\x80.png", false},  // beyond U+10FFFF
      {"x\xFF.png", false},
      {"\xC3\xA9t\xC3\xA9.png", true},
      {"\xE2\x82\xAC.png", true},
      {"\xF0\x9F\x98\x80.png", true},
  };
  for (const auto& n : names) {
    const std::string name = dir.file(n.name);
    const Result written = run("convert '" + kPhoto + "' '" + name + "'");
    if (!n.valid) {
      EXPECT_EQ(written.exit_code, 1) << name;
      EXPECT_NE(written.output.find("': the name is not valid UTF-8"), std::string::npos)
          << written.output;
      EXPECT_EQ(std::count(written.output.begin(), written.output.end(), '\n'), 1)
          << written.output;
      EXPECT_FALSE(std::filesystem::exists(name)) << name;
      // The input side: a file of that very name is refused, not another one read.
      std::filesystem::copy_file(kPhoto, name);
      const Result read = run("convert '" + name + "' '" + dir.file("out.png") + "'");
      EXPECT_EQ(read.exit_code, 1) << name;
      EXPECT_NE(read.output.find("cannot open '"), std::string::npos) << read.output;
      std::filesystem::remove(name);
    } else {
      EXPECT_EQ(written.exit_code, 0) << name << ": " << written.output;
      EXPECT_EQ(read_bytes(name), reference) << name;
      const Result read = run("convert '" + name + "' '" + dir.file("out.png") + "'");
      EXPECT_EQ(read.exit_code, 0) << name << ": " << read.output;
    }
  }
  EXPECT_EQ(read_bytes(dir.file("caf\xC3\xA9.png")), kept);
}

TEST(Qorimg, BadInputGivesOneClearLineAndANonZeroExit) {
  testkit::TempDir dir;
  const std::string junk = dir.file("junk.png");
  std::ofstream(junk) << "not an image";
  const std::string out = " '" + dir.path() + "/out.png'";
  std::filesystem::create_directory(dir.file("folder.png"));
  // The camera photo without its last 2000 bytes.
  const std::string cut = dir.file("cut.jpg");
  {
    std::ifstream in(kPhoto, std::ios::binary);
    const std::string photo(std::istreambuf_iterator<char>(in), {});
    std::ofstream(cut, std::ios::binary).write(photo.data(), std::ssize(photo) - 2000);
  }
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
      {"convert " + junk + out, "cannot decode"},
      // Issue 24: a failed load says why, in the bitmap library's words.
      {"convert " + junk + out,
       "cannot decode '" + junk + "': not a picture file we read (PNG, JPEG, BMP, TIFF or GIF)"},
      {"convert " + cut + out, "cannot decode '" + cut + "': truncated JPEG"},
      {"convert " + kPhoto + " " + dir.file("out.gif"), "name it .png, .jpg, .bmp or .tif"},
      // Regression_Issue16: a failed library call says why, in one line with its status text.
      {"border " + kPhoto + out + " --size 10x10",
       "MakeBorder failed: ippStsSizeErr: Incorrect value for data size."},
      // Regression_Issue16: an unknown demo step is an error naming the steps.
      {"demo --out " + dir.file("demo") + " --only filters,nosuch",
       "no demo step 'nosuch'; the steps are convert, filters, morphology"},
      // Regression_Issue16: angles beyond any meaning are refused.
      {"rotate " + kPhoto + out + " --angle 1e20", "angle 1e20 is out of range"},
      {"rotate " + kPhoto + out + " --angle -360001", "out of range: -360000 to 360000"},
      {"rotate " + kPhoto + out + " --angle nan", "bad angle 'nan': expected a number"},
      {"geometry " + kPhoto + out + " --angle 1e300", "angle 1e300 is out of range"},
      {"geometry " + kPhoto + out + " --angle 1e999", "angle '1e999' is out of range"},
      // Regression_Issue16: numbers out of range say so; one way to write a colour.
      {"blur " + kPhoto + out + " 99999999999", "radius '99999999999' is out of range"},
      {"frame " + kPhoto + out + " --colour 300,0,0 --margin 2",
       "colour '300,0,0': 300 is out of range: 0 to 255"},
      {"frame " + kPhoto + out + " --colour 0,0,-1 --margin 2", "-1 is out of range: 0 to 255"},
      {"wb " + kPhoto + out + " --ref '#12345'", "expected #RRGGBB, #RRGGBBAA, R,G,B or R,G,B,A"},
      {"wb " + kPhoto + out + " --ref 1,2", "expected #RRGGBB"},
      {"wb " + kPhoto + out + " --ref 1,2,3,4,5", "expected #RRGGBB"},
      {"resize " + kPhoto + out + " --size 9x9 --letterbox --bars '#GG0000'", "expected #RRGGBB"},
      // Regression_Issue16: every "cannot write" says why.
      {"convert " + kPhoto + " " + dir.file("none/out.png"),
       "cannot write '" + dir.file("none/out.png") + "': no folder '" + dir.file("none") +
           "': No such file or directory"},
      {"convert " + kPhoto + " " + dir.path(), "name it .png"},
      {"convert " + kPhoto + " " + dir.file("folder.png"), "folder.png': it is a folder"},
      // Global options.
      {"convert " + kPhoto + out + " --quality 0", "quality 0 is out of range: 1 to 100"},
      {"convert " + kPhoto + out + " --quality 50", "--quality applies to JPEG output"},
      {"convert " + kPhoto + out + " --quality", "--quality needs a value N"},
      {"convert " + kPhoto + out + " --format png", "--format and --jobs go with --out-dir"},
      {"info " + kPhoto + " --out-dir " + dir.file("o"), "info takes no --out-dir"},
      {"blur " + kPhoto + " 2 --out-dir " + dir.file("o") + " --format gif",
       "unknown format 'gif'"},
      // Regression_Issue24: the messages name what was wrong, and list what is accepted.
      {"blur " + kPhoto + out + " 2 --bogus", "unknown option '--bogus'; try 'qorimg blur --help'"},
      {"convert " + kPhoto + out + " --bogus=1", "unknown option '--bogus=1'"},
      {"resize " + kPhoto + out + " --size 400x", "bad size '400x': expected WxH"},
      {"border " + kPhoto + out + " --size x300", "bad size 'x300': expected WxH"},
      {"morph " + kPhoto + out + " --op opne",
       "unknown op 'opne': open, close, gradient, dilate, erode or a number"},
      {"compose " + kPhoto + " " + kPhoto + out + " --at 0,0 --op bogus",
       "unknown operation 'bogus': over, in, out, atop, xor, plus, over-premul,"},
      // Regression_Issue24: --threads is a global option like the others, its errors exit 1.
      {"--threads abc info " + kPhoto, "--threads takes a count, 0 or auto, not 'abc'"},
      {"info " + kPhoto + " --threads -3", "--threads takes a count, 0 or auto, not '-3'"},
      {"info " + kPhoto + " --threads=", "--threads takes a count, 0 or auto, not ''"},
      {"info " + kPhoto + " --threads", "--threads needs a value N"},
  };
  for (const Case& c : cases) {
    const Result result = run(c.arguments);
    EXPECT_EQ(result.exit_code, 1) << c.arguments;
    EXPECT_NE(result.output.find(c.message), std::string::npos)
        << c.arguments << " printed: " << result.output;
    if (c.message.rfind("Usage", 0) != 0) {
      EXPECT_EQ(result.output.find('\n'), result.output.size() - 1)
          << c.arguments << " printed more than one line: " << result.output;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("demo/index.html")));
}

TEST(Qorimg, InfoAndConvert) {
  testkit::TempDir dir;
  const Result info = run("info " + kPhoto);
  EXPECT_EQ(info.exit_code, 0) << info.output;
  EXPECT_NE(info.output.find("100 x 68, 32 bits per pixel"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("variant index:"), std::string::npos);
  const Result convert = run("convert " + kPhoto + " " + dir.file("photo.png"));
  EXPECT_EQ(convert.exit_code, 0) << convert.output;
  const Result again = run("info " + dir.file("photo.png"));
  EXPECT_NE(again.output.find("100 x 68"), std::string::npos) << again.output;
}

// --threads goes anywhere on the line, as every global option does (bad counts are in the table
// of bad inputs above).
TEST(Qorimg, ThreadsOptionKeepsTheBytes) {
  testkit::TempDir dir;
  const std::string photo = std::string(QOR_TESTDATA_DIR) + "/exif-real/Canon_40D.jpg";
  std::string first;
  const struct {
    const char* before;
    const char* after;
  } placements[] = {{"--threads 1", ""},
                    {"--threads=3", ""},
                    {"", "--threads auto"},
                    {"", "--threads=2"},
                    {"", ""}};
  for (const auto& threads : placements) {
    const std::string out = dir.file("blur.png");
    const Result blur =
        run(std::string(threads.before) + " blur " + photo + " " + out + " 5 " + threads.after);
    ASSERT_EQ(blur.exit_code, 0) << threads.before << threads.after << ": " << blur.output;
    std::ifstream in(out, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first) << threads.before << threads.after;
  }
}

// The programs a run of qorimg executes, counted by tracing it (without QOR_NUM_THREADS in its
// environment); -1 when this system lets no process be traced.
[[maybe_unused]] int programs_executed(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {QOR_QORIMG_FILE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv, envp;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::string(*variable).rfind("QOR_NUM_THREADS=", 0) != 0) envp.push_back(*variable);
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int executed = 0, status = 0;
  while (waitpid(child, &status, 0) == child) {
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 77 && executed == 0 ? -1 : executed;
    if (WIFSIGNALED(status)) return executed;
    int deliver = 0;
    if (WSTOPSIG(status) == SIGTRAP) {
      // The first stop follows the first exec; the option reports every later one.
      if (executed++ == 0)
        ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    } else {
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, child, nullptr, deliver);
  }
  return executed;
}

// Regression_Issue24: qorimg sets the library's thread count before its first call and runs
// once; it no longer starts itself a second time to set it.
TEST(Qorimg, RunsOnceWhateverItsThreadCount) {
#if !defined(__x86_64__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "traced natively only: the sanitizers trace their own threads at exit";
#else
  testkit::TempDir dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"blur", kPhoto, dir.file("a.png"), "2"},
        std::vector<std::string>{"--threads", "2", "blur", kPhoto, dir.file("b.png"), "2"},
        std::vector<std::string>{"blur", kPhoto, "2", "--out-dir", dir.file("out")}}) {
    const int executed = programs_executed(arguments);
    if (executed < 0) GTEST_SKIP() << "no process may be traced here";
    EXPECT_EQ(executed, 1) << arguments[0] << " " << arguments[1];
  }
  EXPECT_EQ(load_pixels(dir.file("a.png")), load_pixels(dir.file("b.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/Canon_40D.jpg")));
#endif
}

// The library logs two warning lines for a very large resize work buffer; the call succeeds.
TEST(Qorimg, Regression_Issue16_SuccessPrintsNothingUnlessVerbose) {
  testkit::TempDir dir;
  save_png(testkit::Bitmap(4, 1000, std::vector<uint32_t>(4000, 0xFF808080)), dir.file("tall.png"));
  const std::string arguments =
      "resize " + dir.file("tall.png") + " " + dir.file("wide.png") + " --size 4000x1";
  const Result quiet = run(arguments);
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.output, "");
  const Result verbose = run(arguments + " --verbose");
  EXPECT_EQ(verbose.exit_code, 0);
  EXPECT_NE(verbose.output.find("qorimg: library: QorIpp(333)_ippResizeEx()_"), std::string::npos)
      << verbose.output;
  // A platform log file still receives every line.
  setenv("ZQ_LOG_FILE", dir.file("log.txt").c_str(), 1);
  const Result logged = run(arguments);
  unsetenv("ZQ_LOG_FILE");
  EXPECT_EQ(logged.output, "");
  EXPECT_EQ(read_bytes(dir.file("log.txt")).find("QorIpp(333)_ippResizeEx()_"), 0u);
}

// rotate and geometry turn clockwise as shown, yv12-rotate counter-clockwise, as their help
// says.
TEST(Qorimg, Regression_Issue16_TurnsTheWayItsHelpSays) {
  testkit::TempDir dir;
  // An 8 x 8 picture of four coloured quarters, A B over C D.
  constexpr uint32_t A = 0xFF0000FF, B = 0xFF00FF00, C = 0xFFFF0000, D = 0xFFFFFFFF;
  std::vector<uint32_t> quarters;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      quarters.push_back(y < 4 ? (x < 4 ? A : B) : (x < 4 ? C : D));
  save_png(testkit::Bitmap(8, 8, quarters), dir.file("in.png"));
  for (const char* command : {"rotate", "geometry"}) {
    const Result result = run(std::string(command) + " " + dir.file("in.png") + " " +
                              dir.file("out.png") + " --angle 90");
    ASSERT_EQ(result.exit_code, 0) << result.output;
    int width = 0;
    const std::vector<uint32_t> turned = load_pixels(dir.file("out.png"), &width);
    ASSERT_EQ(turned.size(), 64u) << command;
    // Clockwise: C A over D B. Pixels inside each quarter, clear of its edges.
    EXPECT_EQ(turned[1 * 8 + 1], C) << command;
    EXPECT_EQ(turned[1 * 8 + 6], A) << command;
    EXPECT_EQ(turned[6 * 8 + 1], D) << command;
    EXPECT_EQ(turned[6 * 8 + 6], B) << command;
  }
  // A 2 x 2 YV12 frame: luma 1 2 / 3 4, then one V and one U sample.
  std::ofstream(dir.file("in.yuv"), std::ios::binary) << std::string("\x01\x02\x03\x04\x80\x80");
  const Result yv12 =
      run("yv12-rotate " + dir.file("in.yuv") + " 2x2 " + dir.file("out.yuv") + " --angle 90");
  ASSERT_EQ(yv12.exit_code, 0) << yv12.output;
  EXPECT_EQ(read_bytes(dir.file("out.yuv")).substr(0, 4), "\x02\x04\x01\x03");  // 2 4 / 1 3

  const struct {
    const char* command;
    const char* says;
  } helps[] = {{"rotate", "by A degrees clockwise"},
               {"geometry", "by A degrees clockwise"},
               {"yv12-rotate", "by 90 or 270 degrees COUNTER-clockwise"}};
  for (const auto& help : helps)
    EXPECT_NE(run(std::string(help.command) + " --help").output.find(help.says), std::string::npos)
        << help.command;
}

// The mean of one channel (shift 0 blue, 8 green, 16 red) over a picture file.
double channel_mean(const std::string& path, int shift) {
  const std::vector<uint32_t> pixels = load_pixels(path);
  double sum = 0;
  for (uint32_t pixel : pixels)
    sum += pixel >> shift & 255;
  return pixels.empty() ? -1 : sum / static_cast<double>(pixels.size());
}

TEST(Qorimg, Regression_Issue16_DemoFiguresShowWhatTheirCaptionsSay) {
  testkit::TempDir dir;
  const Result demo = run("demo --out " + dir.path() + " --only convert,tone,filters,morphology");
  ASSERT_EQ(demo.exit_code, 0) << demo.output;
  const std::string page = read_bytes(dir.file("index.html"));
  // White balance by a bluish reference: the caption says the picture warms up, and it does.
  EXPECT_NE(page.find("so the picture warms up"), std::string::npos);
  EXPECT_GT(channel_mean(dir.file("wb.png"), 16), channel_mean(dir.file("sample.png"), 16) + 10);
  EXPECT_LT(channel_mean(dir.file("wb.png"), 0), channel_mean(dir.file("sample.png"), 0) - 10);
  // The automatic white balance is shown on a picture it changes.
  EXPECT_NE(load_pixels(dir.file("autowb.png")), load_pixels(dir.file("autowb-input.png")));
  EXPECT_NE(page.find("<img src=\"autowb-input.png\">"), std::string::npos);
  // Median, opening and closing come with enlarged crops, which differ from the sample's.
  for (const char* zoomed :
       {"smooth-median-zoom.png", "morph-open-zoom.png", "morph-close-zoom.png"}) {
    EXPECT_NE(page.find(std::string("<img src=\"") + zoomed + "\">"), std::string::npos) << zoomed;
    const std::vector<uint32_t> pixels = load_pixels(dir.file(zoomed));
    EXPECT_EQ(pixels.size(), 420u * 315u) << zoomed;
    EXPECT_NE(pixels, load_pixels(dir.file("sample-zoom.png"))) << zoomed;
  }
}

TEST(Qorimg, ColoursReadTheSameInEitherForm) {
  testkit::TempDir dir;
  save_png(testkit::Bitmap(2, 1, {0xFF000000, 0xFF000000}), dir.file("in.png"));
  const struct {
    const char* colour;
    uint32_t pixel;  // 0xAARRGGBB
  } cases[] = {
      {"'#102030'", 0xFF102030},   {"16,32,48", 0xFF102030},  {"'#10203040'", 0x40102030},
      {"16,32,48,64", 0x40102030}, {"'#aAbBcC'", 0xFFAABBCC}, {"255,0,0,0", 0x00FF0000},
  };
  for (const auto& c : cases) {
    // The 2 x 1 picture letter-boxed into 2 x 3: the top and bottom rows are the bars.
    const Result result = run("resize " + dir.file("in.png") + " " + dir.file("out.png") +
                              " --size 2x3 --letterbox --bars " + c.colour);
    ASSERT_EQ(result.exit_code, 0) << c.colour << ": " << result.output;
    const std::vector<uint32_t> pixels = load_pixels(dir.file("out.png"));
    ASSERT_EQ(pixels.size(), 6u);
    EXPECT_EQ(pixels[0], c.pixel) << c.colour;
  }
}

TEST(Qorimg, JpegQualityAndExifOrientation) {
  testkit::TempDir dir;
  ASSERT_EQ(run("convert '" + kSample + "' " + dir.file("low.jpg") + " --quality 10").exit_code, 0);
  ASSERT_EQ(run("convert '" + kSample + "' " + dir.file("high.jpg") + " --quality 95").exit_code,
            0);
  EXPECT_LT(read_bytes(dir.file("low.jpg")).size() * 3, read_bytes(dir.file("high.jpg")).size());

  // --auto-orient gives what turning the stored picture by hand gives.
  const struct {
    const char* file;
    const char* turn;
  } photos[] = {{"orientation_portrait_6.jpg", "90"}, {"orientation_landscape_3.jpg", "180"}};
  for (const auto& photo : photos) {
    const std::string path = std::string(QOR_TESTDATA_DIR) + "/exif-real/" + photo.file;
    ASSERT_EQ(run("convert " + path + " " + dir.file("auto.png") + " --auto-orient").exit_code, 0);
    ASSERT_EQ(
        run("rotate " + path + " " + dir.file("turned.png") + " --angle " + photo.turn).exit_code,
        0);
    int width = 0, turned_width = 0;
    const std::vector<uint32_t> automatic = load_pixels(dir.file("auto.png"), &width);
    EXPECT_FALSE(automatic.empty());
    EXPECT_EQ(automatic, load_pixels(dir.file("turned.png"), &turned_width)) << photo.file;
    EXPECT_EQ(width, turned_width);
    EXPECT_NE(load_pixels(dir.file("auto.png")), load_pixels(path)) << photo.file;
  }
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
