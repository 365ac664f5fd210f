// Every export that takes a path, given paths an attacker or an unlucky user would: an unpaired
// surrogate (which must never reach a file of another name), a FIFO without a writer (which
// must never block the caller), a folder, and a destination that is not a regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "qorimaging/ZQ_MediaInfoLib.h"
#include "tests/testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using WidePath = std::basic_string<QORWCHAR>;

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small PNG at path.
void write_png(const std::string& path) {
  testkit::Bitmap image(4, 4, std::vector<uint32_t>(16, 0xFF336699u));
  ASSERT_EQ(ImageSave(image.get(), testkit::wide(path).c_str(), u"image/png"), 1);
}

// Runs call and says whether it returned within a few seconds. When it did not, the FIFO is
// opened for writing and closed, so that the blocked reader sees the end of the file and the
// test ends with a failure rather than hanging.
bool returns_without_waiting(const std::function<void()>& call, const std::string& fifo) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
  done.wait();
  return false;
}

struct PathCall {
  const char* name;
  std::function<int(const QORWCHAR*)> call;  // the export's result, 0 being its failure value
};

// The readers, each asked for the file at a path; 0 is each one's failure.
std::vector<PathCall> readers() {
  return {
      {"ImageLoad",
       [](const QORWCHAR* path) {
         testkit::Bitmap image;
         return ImageLoad(image.get(), path);
       }},
      {"GetImageSize",
       [](const QORWCHAR* path) {
         int width = 0, height = 0;
         return GetImageSize(path, &width, &height);
       }},
      {"GetImageInfo",
       [](const QORWCHAR* path) {
         int width = 0, height = 0;
         return GetImageInfo(path, &width, &height);
       }},
      {"GetExifInfo",
       [](const QORWCHAR* path) {
         ExifInfo info{};
         return GetExifInfo(path, &info, nullptr);
       }},
      {"ResizeImageToFile (source)",
       [](const QORWCHAR* path) {
         testkit::TempDir out;
         return ResizeImageToFile(path, testkit::wide(out.file("out.png")).c_str(), 8, 8) ? 1 : 0;
       }},
      {"VanOpenFile",
       [](const QORWCHAR* path) {
         FILE* file = VanOpenFile(path, u"rb");
         if (file != nullptr) std::fclose(file);
         return file != nullptr ? 1 : 0;
       }},
  };
}

// dir/ and one UTF-16 character, then ".jpg".
WidePath path_with(const testkit::TempDir& dir, QORWCHAR character) {
  return testkit::wide(dir.path() + "/") + character + testkit::wide(".jpg");
}
// A real camera JPEG (EXIF, thumbnail) named dir/\xFFFD.jpg: what a lossy conversion of the
// lone surrogate in dir/\xDC00.jpg would name.
void write_replacement_file(const testkit::TempDir& dir) {
  const fs::path camera_file =
      fs::path(__FILE__).parent_path() / "../tests/data/exif-real/Canon_40D.jpg";
  fs::copy_file(camera_file, dir.file("\xEF\xBF\xBD.jpg"));
}

TEST(HostilePaths, Regression_Issue15_LoneSurrogateNeverReachesAnotherFile) {
  for (const PathCall& reader : readers()) {
    testkit::TempDir dir;
    write_replacement_file(dir);
    EXPECT_EQ(reader.call(path_with(dir, 0xFFFD).c_str()), 1) << reader.name << ", its own name";
    EXPECT_EQ(reader.call(path_with(dir, 0xDC00).c_str()), 0) << reader.name;
    EXPECT_EQ(reader.call(path_with(dir, 0xD800).c_str()), 0) << reader.name;
  }
  // Writers and the remover: the file of the other name is neither replaced nor removed, and
  // nothing is written under any other name.
  testkit::TempDir dir;
  write_replacement_file(dir);
  const std::string before = text_of(dir.file("\xEF\xBF\xBD.jpg"));
  const WidePath lone = path_with(dir, 0xDC00);
  EXPECT_EQ(VanRemoveFile(lone.c_str()), 0);
  EXPECT_EQ(VanOpenFile(lone.c_str(), u"wb"), nullptr);
  EXPECT_FALSE(ResizeImageToFile(path_with(dir, 0xFFFD).c_str(), lone.c_str(), 8, 8));
  EXPECT_FALSE(ResizeImageToFile(lone.c_str(), path_with(dir, u'x').c_str(), 8, 8));
  EXPECT_FALSE(ResizeImageToFileOutOfProcess(path_with(dir, 0xFFFD).c_str(), lone.c_str(), 8, 8));
  EXPECT_EQ(text_of(dir.file("\xEF\xBF\xBD.jpg")), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(HostilePaths, Regression_Issue15_ConversionsRefuseTextWithoutAnExactCounterpart) {
  const std::string old_locale = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C.UTF-8");
  char narrow[32];
  QORWCHAR wide[32];
  const QORWCHAR lone_low[] = {u'a', 0xDC00, u'b', 0};
  const QORWCHAR lone_high[] = {u'a', 0xD800, 0};
  EXPECT_EQ(UPathToAPath(lone_low, narrow, 32), 0);
  EXPECT_EQ(UPathToAPath(lone_low, nullptr, 0), 0);
  EXPECT_EQ(UPathToAPath(lone_high, narrow, 32), 0);
  EXPECT_EQ(APathToUPath("a\xFF"
                         "b",
                         wide, 32),
            0);                                          // not UTF-8
  EXPECT_EQ(APathToUPath("a\xC3", nullptr, 0), 0);       // cut short
  EXPECT_EQ(APathToUPath("\xEF\xBF\xBD", wide, 32), 2);  // a real U+FFFD is text like any other
  EXPECT_EQ(wide[0], 0xFFFD);
  std::setlocale(LC_ALL, "C");  // a single-byte code page lacks most characters
  EXPECT_EQ(UPathToAPath(u"\u4E2D.png", narrow, 32), 0);
  EXPECT_EQ(UPathToAPath(u"caf\u00E9", narrow, 32), 5);
  std::setlocale(LC_ALL, old_locale.c_str());
}

TEST(HostilePaths, Regression_Issue15_ReadersNeverWaitOnAFifoAndRefuseWhatIsNotAFile) {
  testkit::TempDir dir;
  const std::string fifo = dir.file("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.file("folder.png"));
  for (const PathCall& reader : readers()) {
    if (std::string(reader.name) == "VanOpenFile") continue;  // a plain fopen, as its host asks
    int result = -1;
    EXPECT_TRUE(
        returns_without_waiting([&] { result = reader.call(testkit::wide(fifo).c_str()); }, fifo))
        << reader.name << " waited for a writer";
    EXPECT_EQ(result, 0) << reader.name << " on a FIFO";
    EXPECT_EQ(reader.call(testkit::wide(dir.file("folder.png")).c_str()), 0)
        << reader.name << " on a folder";
  }
}

TEST(HostilePaths, Regression_Issue15_VanRemoveFileRemovesFilesOnly) {
  testkit::TempDir dir;
  fs::create_directory(dir.file("empty"));
  EXPECT_EQ(VanRemoveFile(testkit::wide(dir.file("empty")).c_str()), 0);
  EXPECT_TRUE(fs::is_directory(dir.file("empty")));
  std::ofstream(dir.file("file")) << "x";
  EXPECT_EQ(VanRemoveFile(testkit::wide(dir.file("file")).c_str()), 1);
  EXPECT_FALSE(fs::exists(dir.file("file")));
}

// The destination is replaced only when it is a regular file or nothing: a FIFO, a folder or a
// symbolic link (even one to a regular file) is refused and left as it was.
TEST(HostilePaths, Regression_Issue15_ResizeDestinationMustBeARegularFileOrNothing) {
  testkit::TempDir dir;
  const std::string source = dir.file("source.png");
  write_png(source);
  const std::string fifo = dir.file("pipe.png"), folder = dir.file("folder.png"),
                    target = dir.file("target.png"), link = dir.file("link.png"),
                    dangling = dir.file("dangling.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  std::ofstream(target) << "kept";
  fs::create_symlink(target, link);
  fs::create_symlink(dir.file("nowhere.png"), dangling);
  for (const std::string& destination : {fifo, folder, link, dangling}) {
    EXPECT_FALSE(
        ResizeImageToFile(testkit::wide(source).c_str(), testkit::wide(destination).c_str(), 8, 8))
        << destination;
  }
  EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(text_of(target), "kept");
  EXPECT_FALSE(fs::exists(dir.file("nowhere.png")));
  // A regular file and a new name still work.
  EXPECT_TRUE(
      ResizeImageToFile(testkit::wide(source).c_str(), testkit::wide(target).c_str(), 8, 8));
  EXPECT_NE(text_of(target), "kept");
  EXPECT_TRUE(ResizeImageToFile(testkit::wide(source).c_str(),
                                testkit::wide(dir.file("new.png")).c_str(), 8, 8));
}

}  // namespace
