// GetImageInfo, ResizeImageToFile and ResizeImageToFileOutOfProcess: the box arithmetic, the
// PNG written whatever the extension, failures that write nothing and keep an existing file,
// the worker's path and command line, and the worker run end to end from beside this program.
#include "file/file_ops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes; a path that cannot be opened gives an empty vector.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void write_file(const std::string& path, const std::string& text) {
  // Truncates any existing file, so the text given is all the file holds afterwards.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
bool is_png(const std::string& path) {
  const Bytes bytes = read_file(path);
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Needs more than the 8 signature bytes, so a file holding just the signature does not count as
  // a PNG.
  return bytes.size() > 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}
// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted so that the listing can be compared with a fixed vector whatever order the directory
  // iterator gives.
  std::sort(names.begin(), names.end());
  return names;
}

// A 400 x 300 picture with detail in both directions, written as PNG.
std::string write_source(const testkit::TempDir& dir, const std::string& name) {
  // Red steps by 7 along x, green by 5 along y and blue mixes both, so a resize that dropped
  // detail in either direction would change the pixels.
  std::vector<uint32_t> pixels(400 * 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      pixels[y * 400 + x] = 0xFF000000u | static_cast<uint32_t>((x * 7) & 0xFF) << 16 |
                            static_cast<uint32_t>((y * 5) & 0xFF) << 8 |
                            static_cast<uint32_t>((x ^ y) & 0xFF);
  testkit::Bitmap image(400, 300, pixels);
  const std::string path = dir.file(name);
  // ImageSave gives 1 on success.
  EXPECT_EQ(ImageSave(image.get(), testkit::wide(path).c_str(), u"image/png"), 1);
  return path;
}

// What the resize of the whole source onto a width x height object gives, in memory.
std::vector<uint32_t> resized_in_memory(const std::string& source, int width, int height) {
  // A 1 x 1 bitmap for ImageLoad to load the source into.
  testkit::Bitmap loaded(1, 1, {0});
  EXPECT_EQ(ImageLoad(loaded.get(), testkit::wide(source).c_str()), 1);
  // The destination bitmap's size picks the output size; the resize fills it from the whole loaded
  // source.
  testkit::Bitmap resized(width, height, std::vector<uint32_t>(width * height, 0));
  EXPECT_EQ(ippResize(loaded.get(), resized.get(), 0), 1);
  return resized.pixels();
}
std::vector<uint32_t> pixels_of(const std::string& path) {
  testkit::Bitmap loaded(1, 1, {0});
  EXPECT_EQ(ImageLoad(loaded.get(), testkit::wide(path).c_str()), 1);
  return loaded.pixels();
}

// Each fitted side is the source side times the smaller of the two box ratios, then rounded down
// to even; a side that ends at 0 fails.
TEST(FitToBox, ScalesBySmallerRatioAndMakesEachSideEven) {
  const struct {
    int width, height, max_width, max_height;
    bool fits;
    int want_width, want_height;
  } cases[] = {
      {4000, 3000, 1000, 1000, true, 1000, 750},
      {3000, 4000, 1000, 1000, true, 750, 1000},
      {100, 50, 1000, 1000, true, 1000, 500},  // enlarged
      {1001, 1001, 999, 999, true, 998, 998},  // each side made even
      {10, 20, 5, 10, true, 4, 10},
      {7, 3, 7, 3, true, 6, 2},  // 7 gives 6
      {1, 1, INT_MAX, INT_MAX, true, INT_MAX - 1, INT_MAX - 1},
      {100, 100, 1, 1, false, 0, 0},  // a box of 1 leaves no pixels
      {100, 100, 3, 1, false, 0, 0},
      {100, 100, 0, 500, false, 0, 0},
      {100, 100, -50, -50, false, 0, 0},
      {0, 0, 100, 100, false, 0, 0},  // nothing decoded
      {1, 3, 1, INT_MAX, false, 0, 0},
  };
  for (const auto& c : cases) {
    // Starts at -1 so the test can check that a failed fit writes nothing to the output.
    FitSize fit{-1, -1};
    EXPECT_EQ(fit_to_box(c.width, c.height, c.max_width, c.max_height, &fit), c.fits)
        << c.width << "x" << c.height << " into " << c.max_width << "x" << c.max_height;
    if (c.fits) {
      EXPECT_EQ(fit.width, c.want_width);
      EXPECT_EQ(fit.height, c.want_height);
    } else {
      EXPECT_EQ(fit.width, -1);  // untouched
    }
  }
}

// 400 x 300 into 100 x 100: the ratio is min(0.25, 0.333) = 0.25, giving 100 x 75, and 75 made
// even is 74.
TEST(ResizeImageToFile, WritesThePngOfTheFittedResizeWhateverTheExtension) {
  testkit::TempDir dir;
  const std::string source = write_source(dir, "source.png");
  const std::string destination = dir.file("fitted.jpg");
  ASSERT_TRUE(ResizeImageToFile(testkit::wide(source).c_str(), testkit::wide(destination).c_str(),
                                100, 100));
  // The ".jpg" extension does not change the format: the file is still PNG.
  EXPECT_TRUE(is_png(destination));
  int width = 0, height = 0;
  ASSERT_EQ(GetImageInfo(testkit::wide(destination).c_str(), &width, &height), 1);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 74);  // 75 made even
  // The file must match, pixel for pixel, the in-memory resize to the same size.
  EXPECT_EQ(pixels_of(destination), resized_in_memory(source, 100, 74));
  // An existing destination is replaced.
  ASSERT_TRUE(ResizeImageToFile(testkit::wide(source).c_str(), testkit::wide(destination).c_str(),
                                40, 400));
  ASSERT_EQ(GetImageInfo(testkit::wide(destination).c_str(), &width, &height), 1);
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 30);
  // Only the two named files remain, so the replacement left no temporary file beside them.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"fitted.jpg", "source.png"}));
}

TEST(ResizeImageToFile, FailuresWriteNothingAndKeepAnExistingDestination) {
  testkit::TempDir dir;
  const std::string source = write_source(dir, "source.png");
  write_file(dir.file("not-an-image.png"), "plain text");
  write_file(dir.file("existing.png"), "the caller's file");
  fs::create_directory(dir.file("folder"));
  const std::u16string src = testkit::wide(source);
  const std::u16string existing = testkit::wide(dir.file("existing.png"));
  const struct {
    std::u16string source, destination;
    int max_width, max_height;
    const char* what;
  } cases[] = {
      {testkit::wide(dir.file("not-an-image.png")), existing, 100, 100, "undecodable source"},
      {testkit::wide(dir.file("missing.png")), existing, 100, 100, "missing source"},
      {src, existing, 1, 1, "box of 1"},
      {src, existing, 0, 100, "box of 0"},
      {src, existing, -100, -100, "negative box"},
      {src, existing, 100000, 100000, "picture too large to allocate"},
      {src, testkit::wide(dir.file("no-such-folder/out.png")), 100, 100, "missing folder"},
      {src, testkit::wide(dir.file("folder")), 100, 100, "destination is a folder"},
      {src, testkit::wide(dir.path() + "/"), 100, 100, "destination names no file"},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(
        ResizeImageToFile(c.source.c_str(), c.destination.c_str(), c.max_width, c.max_height))
        << c.what;
  // A null path on either side fails rather than crashing.
  EXPECT_FALSE(ResizeImageToFile(nullptr, existing.c_str(), 100, 100));
  EXPECT_FALSE(ResizeImageToFile(src.c_str(), nullptr, 100, 100));
  const Bytes kept = read_file(dir.file("existing.png"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the caller's file");
  EXPECT_TRUE(fs::is_directory(dir.file("folder")));
  // No partial file is left anywhere.
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"existing.png", "folder", "not-an-image.png", "source.png"}));
  // The folder used as a destination must also gain no file inside it.
  EXPECT_TRUE(fs::is_empty(dir.file("folder")));
}

TEST(ResizeWorker, PathIsBesideTheExecutable) {
  // The last path component is replaced with the worker's name.
  EXPECT_EQ(resize_worker_path(u"/opt/host/bin/editor"), u"/opt/host/bin/DarorOvuv.exe");
  EXPECT_EQ(resize_worker_path(u"/editor"), u"/DarorOvuv.exe");
  // With no separator nothing is cut: the worker's name is appended to the whole string.
  EXPECT_EQ(resize_worker_path(u"editor"), u"editorDarorOvuv.exe");  // no separator: kept whole
#ifndef _WIN32
  // Outside Windows a backslash is an ordinary character in a name, so only the last '/' splits
  // the path.
  EXPECT_EQ(resize_worker_path(u"/opt/a\\b/editor"), u"/opt/a\\b/DarorOvuv.exe");
#else
  EXPECT_EQ(resize_worker_path(u"D:\\Tools\\editor.exe"), u"D:\\Tools\\DarorOvuv.exe");
#endif
}

TEST(ResizeWorker, WindowsCommandLineQuotesEveryArgumentAndEndsWithASpace) {
  const std::u16string line =
      worker_command_line({u"D:\\Tools\\DarorOvuv.exe", u"a.jpg", u"b.png", u"640", u"480"});
  // Each argument adds its length plus 3 (two quotes and a space): 22+5+5+3+3 = 38, plus 5 x 3 =
  // 53.
  EXPECT_EQ(line, u"\"D:\\Tools\\DarorOvuv.exe\" \"a.jpg\" \"b.png\" \"640\" \"480\" ");
  EXPECT_EQ(line.size(), 53u);
  EXPECT_EQ(worker_command_line({u"C:\\Program Files\\Host\\DarorOvuv.exe", u"my photo.jpg"}),
            u"\"C:\\Program Files\\Host\\DarorOvuv.exe\" \"my photo.jpg\" ");
}

TEST(ResizeWorker, MissingWorkerOrPathGivesFalse) {
  testkit::TempDir dir;
  const std::string source = write_source(dir, "source.png");
  const std::u16string src = testkit::wide(source);
  const std::u16string dst = testkit::wide(dir.file("out.png"));
  // The host path names a program in an empty folder, so the worker beside it does not exist.
  const std::u16string host = testkit::wide(dir.file("host"));  // no worker beside it
  EXPECT_FALSE(resize_file_out_of_process(host, src.c_str(), dst.c_str(), 100, 100));
  // An empty host path has no folder to take the worker from.
  EXPECT_FALSE(resize_file_out_of_process(u"", src.c_str(), dst.c_str(), 100, 100));
  EXPECT_FALSE(ResizeImageToFileOutOfProcess(nullptr, dst.c_str(), 100, 100));
  EXPECT_FALSE(ResizeImageToFileOutOfProcess(src.c_str(), nullptr, 100, 100));
  // None of these failures created the destination.
  EXPECT_FALSE(fs::exists(dir.file("out.png")));
}

// The export starts the worker from the folder of the calling program: put the built worker
// (build/bin) beside this test program (build/tests) by a link, made atomically so that test
// processes running side by side never see a half-made one.
bool place_worker_beside_this_program() {
  const fs::path self = fs::path(os::utf16_to_utf8(os::executable_path()));
  // The worker is looked up in bin, beside the folder that holds this test program.
  const fs::path built = self.parent_path().parent_path() / "bin" / "DarorOvuv.exe";
  const fs::path beside = self.parent_path() / "DarorOvuv.exe";
  if (!fs::exists(built)) {
    ADD_FAILURE() << "build the worker first: " << built;
    return false;
  }
  std::error_code error;
  // Done already when the name beside this program resolves to the built worker; the error code
  // keeps a missing name from throwing.
  if (fs::equivalent(beside, built, error)) return true;
  // A name unique to this process, so test processes running side by side never make links under
  // the same name.
  const fs::path link = self.parent_path() / (".DarorOvuv.exe." + std::to_string(getpid()));
  fs::create_symlink(built, link, error);
  // rename replaces any existing entry at the target in one step, so the name beside this program
  // is never half made.
  if (!error) fs::rename(link, beside, error);
  // Once the rename succeeds the link name is gone; removing it only clears a link that was left
  // behind when the rename failed.
  fs::remove(link, error);
  // Checked again, because another process may have placed the same link first.
  return fs::equivalent(beside, built, error);
}

TEST(ResizeWorker, RunsBesideTheHostAndWritesTheSameFile) {
  ASSERT_TRUE(place_worker_beside_this_program());
  testkit::TempDir dir;
  // Quotes, spaces and shell syntax in the names reach the worker verbatim: no shell between.
  const std::string source = write_source(dir, "my \"source\" $(touch x); .png");
  // Backquotes and single quotes would run a command or split the name if a shell parsed the
  // command line.
  const std::string destination = dir.file("out `touch y` 'z'.png");
  ASSERT_TRUE(ResizeImageToFileOutOfProcess(testkit::wide(source).c_str(),
                                            testkit::wide(destination).c_str(), 100, 100));
  ASSERT_TRUE(is_png(destination));
  EXPECT_EQ(pixels_of(destination), resized_in_memory(source, 100, 74));
  // A shell that ran $(touch x) or `touch y` would leave x or y in the working folder.
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(fs::exists("y"));

  // A worker that fails still counts as started; it writes nothing.
  write_file(dir.file("text.png"), "plain text");
  // true means only that the worker started; it cannot decode plain text, so no file appears.
  EXPECT_TRUE(ResizeImageToFileOutOfProcess(testkit::wide(dir.file("text.png")).c_str(),
                                            testkit::wide(dir.file("never.png")).c_str(), 100,
                                            100));
  EXPECT_FALSE(fs::exists(dir.file("never.png")));
}

}  // namespace
}  // namespace qor
