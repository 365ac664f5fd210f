// GetExifInfo: the record and thumbnail of built and real files, the result rules, the caller's
// data left alone on failure, and the thumbnail's temporary file: new, private, always removed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Found from this source file's own path, so the real camera files are read from the source tree
// wherever the test binary runs.
const std::filesystem::path kRealFiles =
    std::filesystem::path(__FILE__).parent_path() / "../tests/data/exif-real";

std::u16string real_file(const std::string& name) {
  return testkit::wide((kRealFiles / name).string());
}

// An unopened file gives an empty vector rather than an error.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Low byte first, the order the "II" TIFF header declares; put32 writes its low half first for the
// same reason.
void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// One 12-byte IFD entry: tag, format, count, then the value itself or its offset from the TIFF
// header's start.
void entry(Bytes& b, uint16_t tag, uint16_t format, uint32_t count, uint32_t value) {
  put16(b, tag);
  put16(b, format);
  put32(b, count);
  put32(b, value);
}

// A JPEG of a 640 x 480 frame whose "Exif" block (little-endian) names the maker "QorCam" in
// IFD0 and, when thumbnail is not empty, links IFD1 holding those bytes as the thumbnail.
Bytes exif_jpeg(const Bytes& thumbnail) {
  // "II", 42, then IFD0's offset of 8; every offset here counts from this header's first byte.
  Bytes tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
  // IFD0 at 8 (18 bytes), IFD1 at 26 (30 bytes), the maker's text at 56, the thumbnail at 64.
  put16(tiff, 1);
  // Make (0x010F) as ASCII (format 2) of 7 bytes: "QorCam" and its NUL; the text is padded to 8
  // bytes below so the thumbnail starts at 64.
  entry(tiff, 0x010F, 2, 7, 56);
  // IFD0's link to the next directory; 0 ends the chain, so with no thumbnail IFD1 is still
  // written but never reached.
  put32(tiff, thumbnail.empty() ? 0 : 26);
  put16(tiff, 2);
  // JPEGInterchangeFormat and its length, both LONG (format 4): the thumbnail's offset and byte
  // count.
  entry(tiff, 0x0201, 4, 1, 64);
  entry(tiff, 0x0202, 4, 1, static_cast<uint32_t>(thumbnail.size()));
  put32(tiff, 0);
  for (char c : std::string("QorCam\0\0", 8))
    tiff.push_back(static_cast<uint8_t>(c));
  tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());

  Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE1};
  // The APP1 length counts its own two bytes, "Exif\0\0" and the TIFF data: with no thumbnail the
  // TIFF data is 8 + 18 + 30 + 8 = 64 bytes, giving 72.
  const std::size_t app1_length = 2 + 6 + tiff.size();
  jpeg.push_back(static_cast<uint8_t>(app1_length >> 8));
  jpeg.push_back(static_cast<uint8_t>(app1_length));
  for (char c : std::string("Exif\0\0", 6))
    jpeg.push_back(static_cast<uint8_t>(c));
  jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
  // Baseline SOF0: length 17, precision 8, height 0x01E0 = 480, width 0x0280 = 640, three
  // components (the first sampled 2 x 2), which the tests read back as width, height, isColor and
  // process.
  const Bytes frame = {0xFF, 0xC0, 0, 17, 8,    0x01, 0xE0, 0x02, 0x80, 3,
                       1,    0x22, 0, 2,  0x11, 1,    3,    0x11, 1};
  // A scan header for the three components; the file ends there, with no coded data and no end
  // marker.
  const Bytes scan = {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0};
  jpeg.insert(jpeg.end(), frame.begin(), frame.end());
  jpeg.insert(jpeg.end(), scan.begin(), scan.end());
  return jpeg;
}

// A small JPEG made by the image library: 12 x 8 of one colour.
Bytes small_jpeg(const testkit::TempDir& dir, uint32_t colour) {
  testkit::Bitmap image(12, 8, std::vector<uint32_t>(12 * 8, colour));
  const std::string path = dir.file("thumb-source.jpg");
  // EXPECT rather than ASSERT, since a gtest fatal assertion needs a function returning void.
  EXPECT_EQ(ImageSave(image.get(), testkit::wide(path).c_str(), u"image/jpeg"), 1);
  return read_file(path);
}

// True when both objects hold the same picture.
bool same_picture(void* a, void* b) {
  // Sizes first, then each row's first width × 4 bytes at each object's own pitch, so padding past
  // a row never counts.
  if (ImageGetWidth(a) != ImageGetWidth(b) || ImageGetHeight(a) != ImageGetHeight(b)) return false;
  if (ImageGetBits(a) == nullptr || ImageGetBits(b) == nullptr) return false;
  for (int row = 0; row < ImageGetHeight(a); ++row)
    if (std::memcmp(static_cast<uint8_t*>(ImageGetBits(a)) + row * ImageGetPitch(a),
                    static_cast<uint8_t*>(ImageGetBits(b)) + row * ImageGetPitch(b),
                    static_cast<std::size_t>(ImageGetWidth(a)) * 4) != 0)
      return false;
  return true;
}

bool folder_is_empty(const std::string& folder) {
  return std::filesystem::is_empty(folder);
}

// Points the system's temporary folder at a folder of the test's own while alive.
class TemporaryFolder {
 public:
  // Saves TMPDIR, or that it was unset, so the destructor can restore or unset it.
  explicit TemporaryFolder(const std::string& folder) {
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolder() {
    if (had_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(GetExifInfo, FillsTheRecordAndDecodesTheThumbnail) {
  testkit::TempDir dir;
  testkit::TempDir temp;
  const TemporaryFolder use_temp(temp.path());
  // The thumbnail comes from the image library's own JPEG, so loading those same bytes gives the
  // exact picture to compare with.
  const Bytes thumbnail = small_jpeg(dir, 0xFF2080E0u);
  write_file(dir.file("thumb.jpg"), thumbnail);
  write_file(dir.file("photo.jpg"), exif_jpeg(thumbnail));
  const std::u16string photo = testkit::wide(dir.file("photo.jpg"));
  void* expected = ImageCreate();
  ASSERT_EQ(ImageLoad(expected, testkit::wide(dir.file("thumb.jpg")).c_str()), 1);

  ExifInfo info;
  std::memset(&info, 0, sizeof info);
  void* object = nullptr;
  ASSERT_EQ(GetExifInfo(photo.c_str(), &info, &object), 1);
  EXPECT_STREQ(info.make, "QorCam");
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.isColor, 1);
  // 0xC0 is the frame marker written by exif_jpeg.
  EXPECT_EQ(info.process, 0xC0);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(same_picture(object, expected));

  // An object passed in is reused; a null record still yields the thumbnail.
  void* reused = object;
  // Gives the reused object other contents (3 x 3), so matching the expected picture afterwards
  // shows it was reloaded.
  ImageAllocate(reused, 3, 3, 32);
  EXPECT_EQ(GetExifInfo(photo.c_str(), nullptr, &object), 1);
  EXPECT_EQ(object, reused);
  EXPECT_TRUE(same_picture(object, expected));
  // Without a thumbnail pointer only the record is read.
  EXPECT_EQ(GetExifInfo(photo.c_str(), &info, nullptr), 1);

  // Checked after all three calls, so no call may leave its thumbnail file behind.
  EXPECT_TRUE(folder_is_empty(temp.path()));  // every temporary file is gone
  ImageDestroy(object);
  ImageDestroy(expected);
}

TEST(GetExifInfo, ReadsRealCameraFiles) {
  struct Case {
    const char* file;
    const char* make;
    const char* model;
    const char* date;
  };
  const Case cases[] = {
      {"Canon_40D.jpg", "Canon", "Canon EOS 40D", "2008-05-30 15:56:01"},
      {"Nikon_D70.jpg", "NIKON CORPORATION", "NIKON D70", "2008-03-15 09:52:01"},
  };
  for (const Case& c : cases) {
    ExifInfo info;
    std::memset(&info, 0, sizeof info);
    void* thumbnail = nullptr;
    // ASSERT in the loop ends the whole test at the first file that fails.
    ASSERT_EQ(GetExifInfo(real_file(c.file).c_str(), &info, &thumbnail), 1) << c.file;
    EXPECT_STREQ(info.make, c.make) << c.file;
    EXPECT_STREQ(info.model, c.model) << c.file;
    EXPECT_STREQ(info.dateTimeOriginal, c.date) << c.file;
    ASSERT_NE(thumbnail, nullptr) << c.file;
    EXPECT_GT(ImageGetWidth(thumbnail), 0) << c.file;
    EXPECT_GT(ImageGetHeight(thumbnail), 0) << c.file;
    ImageDestroy(thumbnail);
  }
}

// The thumbnail's directory (IFD1) states the thumbnail's own resolution and orientation; only
// its offset and length are taken from it. These files' photographs say otherwise than their
// thumbnails (IFD1: 72 dpi, 72 dpi, 300 dpi, orientation 8, 1 dpi).
TEST(GetExifInfo, Regression_Issue15_ThumbnailDirectoryLeavesThePhotographsValues) {
  struct Case {
    const char* file;
    float resolution;
    int orientation;
  };
  // The photograph's resolution and orientation, each unlike its thumbnail's IFD1 values listed
  // above.
  const Case cases[] = {{"Nikon_D70.jpg", 240.0f, 1},
                        {"Pentax_K10D.jpg", 350.0f, 1},
                        {"Nikon_COOLPIX_P1.jpg", 72.0f, 1},
                        {"Panasonic_DMC-FZ30.jpg", 72.0f, 1},
                        {"Samsung_Digimax_i50_MP3.jpg", 72.0f, 1}};
  for (const Case& c : cases) {
    ExifInfo info;
    std::memset(&info, 0, sizeof info);
    void* thumbnail = nullptr;
    ASSERT_EQ(GetExifInfo(real_file(c.file).c_str(), &info, &thumbnail), 1) << c.file;
    EXPECT_EQ(info.xResolution, c.resolution) << c.file;
    EXPECT_EQ(info.yResolution, c.resolution) << c.file;
    EXPECT_EQ(info.orientation, c.orientation) << c.file;
    EXPECT_NE(thumbnail, nullptr) << c.file << ": the thumbnail is still found through IFD1";
    ImageDestroy(thumbnail);
  }
}

// Every real file, damaged ones included: a defined result, a decoded thumbnail wherever the
// call succeeds with one, and no temporary file left behind.
TEST(GetExifInfo, EveryRealFileGivesADefinedResultAndLeavesNoFile) {
  testkit::TempDir temp;
  const TemporaryFolder use_temp(temp.path());
  int with_exif = 0, with_thumbnail = 0;
  // The directory's order is unspecified; only the counts are checked.
  for (const auto& entry : std::filesystem::directory_iterator(kRealFiles)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".jpg" && entry.path().extension() != ".jpeg") continue;
    ExifInfo info;
    std::memset(&info, 0, sizeof info);
    void* thumbnail = nullptr;
    const int result = GetExifInfo(testkit::wide(entry.path().string()).c_str(), &info, &thumbnail);
    ASSERT_TRUE(result == 0 || result == 1) << name;
    if (result == 0) {
      EXPECT_EQ(thumbnail, nullptr) << name;
      continue;
    }
    ++with_exif;
    // The last byte of make and comment must be NUL even for damaged files, so the strings always
    // end inside their arrays.
    EXPECT_EQ(info.make[sizeof info.make - 1], 0) << name;
    EXPECT_EQ(info.comment[sizeof info.comment - 1], 0) << name;
    if (thumbnail != nullptr && ImageGetBits(thumbnail) != nullptr) ++with_thumbnail;
    ImageDestroy(thumbnail);
  }
  // Lower bounds on the real files that carry EXIF and a decoded thumbnail, so the loop cannot
  // pass by failing everywhere.
  EXPECT_GE(with_exif, 35);
  EXPECT_GE(with_thumbnail, 25);
  EXPECT_TRUE(folder_is_empty(temp.path()));
}

TEST(GetExifInfo, WithoutAThumbnailThePassedObjectIsDestroyed) {
  testkit::TempDir dir;
  // An "Exif" block with no IFD1 link, hence a thumbnail size of 0.
  write_file(dir.file("photo.jpg"), exif_jpeg({}));
  void* object = ImageCreate();
  ImageAllocate(object, 5, 5, 32);
  ExifInfo info;
  EXPECT_EQ(GetExifInfo(testkit::wide(dir.file("photo.jpg")).c_str(), &info, &object), 1);
  // The 5 x 5 object passed in must be destroyed and the pointer set to null.
  EXPECT_EQ(object, nullptr);  // AddressSanitizer reports the object if it leaked
  EXPECT_STREQ(info.make, "QorCam");
}

TEST(GetExifInfo, FailuresLeaveTheCallersDataAlone) {
  testkit::TempDir dir;
  write_file(dir.file("empty.jpg"), {});
  const Bytes whole = exif_jpeg({});
  write_file(dir.file("truncated.jpg"), Bytes(whole.begin(), whole.begin() + 20));
  const Bytes plain = small_jpeg(dir, 0xFF808080u);  // a JPEG without an "Exif" block
  write_file(dir.file("plain.jpg"), plain);
  const std::u16string no_exif = testkit::wide(dir.file("plain.jpg"));
  const std::u16string missing = testkit::wide(dir.file("missing.jpg"));
  const std::u16string empty = testkit::wide(dir.file("empty.jpg"));
  const std::u16string truncated = testkit::wide(dir.file("truncated.jpg"));
  const std::u16string folder = testkit::wide(dir.path());
  // Unreadable, missing, empty, truncated, folder and null paths; the cast gives the braced list a
  // single element type.
  for (const QORWCHAR* path : {no_exif.c_str(), missing.c_str(), empty.c_str(), truncated.c_str(),
                               folder.c_str(), static_cast<const QORWCHAR*>(nullptr)}) {
    ExifInfo info;
    // 0xAB in every byte shows any write to the record.
    std::memset(&info, 0xAB, sizeof info);
    // The record's address stands in for an object pointer, so any use of it as an image object
    // would show.
    void* marker = &info;  // not an image object: it must not be touched
    void* object = marker;
    EXPECT_EQ(GetExifInfo(path, &info, &object), 0);
    EXPECT_EQ(object, marker);
    for (std::size_t i = 0; i < sizeof info; ++i)
      ASSERT_EQ(reinterpret_cast<const uint8_t*>(&info)[i], 0xAB) << "byte " << i;
  }
}

TEST(GetExifInfo, ThumbnailFileThatCannotBeCreatedFailsWithTheRecordFilled) {
  testkit::TempDir dir;
  write_file(dir.file("photo.jpg"), exif_jpeg(small_jpeg(dir, 0xFF000000u)));
  // TMPDIR names a folder that does not exist, so no thumbnail file can be created.
  const TemporaryFolder use_missing(dir.file("no-such-folder"));
  ExifInfo info;
  std::memset(&info, 0, sizeof info);
  void* object = nullptr;
  EXPECT_EQ(GetExifInfo(testkit::wide(dir.file("photo.jpg")).c_str(), &info, &object), 0);
  // The record is copied before the thumbnail is tried, so it is filled even though the call
  // returns 0.
  EXPECT_STREQ(info.make, "QorCam");
  // load_thumbnail gives up before ImageCreate, so no object is made.
  EXPECT_EQ(object, nullptr);
}

TEST(GetExifInfo, UndecodableThumbnailStillSucceedsAndLeavesNoFile) {
  testkit::TempDir dir;
  testkit::TempDir temp;
  const TemporaryFolder use_temp(temp.path());
  // 40 bytes of 0x5A are no JPEG: the bytes still reach the image library, so the call returns 1
  // with an empty object.
  write_file(dir.file("photo.jpg"), exif_jpeg(Bytes(40, 0x5A)));
  void* object = nullptr;
  EXPECT_EQ(GetExifInfo(testkit::wide(dir.file("photo.jpg")).c_str(), nullptr, &object), 1);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(ImageGetBits(object), nullptr);  // as ImageLoad leaves a failed load
  EXPECT_TRUE(folder_is_empty(temp.path()));
  ImageDestroy(object);
}

// Calls at once each get their own thumbnail: no shared file name to clash on.
TEST(GetExifInfo, ConcurrentCallsDoNotShareATemporaryFile) {
  testkit::TempDir dir;
  testkit::TempDir temp;
  const TemporaryFolder use_temp(temp.path());
  constexpr int kThreads = 4;
  std::vector<std::u16string> photos;
  std::vector<void*> expected;
  for (int t = 0; t < kThreads; ++t) {
    // Opaque greys, one per thread: 0x3F3F3F × 1 to 4 gives 0x3F3F3F, 0x7E7E7E, 0xBDBDBD and
    // 0xFCFCFC, with no carry between bytes.
    const Bytes thumbnail = small_jpeg(dir, 0xFF000000u | (0x3F3F3Fu * (t + 1)));
    const std::string name = "photo" + std::to_string(t);
    write_file(dir.file(name + ".jpg"), exif_jpeg(thumbnail));
    write_file(dir.file(name + "-thumb.jpg"), thumbnail);
    photos.push_back(testkit::wide(dir.file(name + ".jpg")));
    expected.push_back(ImageCreate());
    // Setup runs before any thread starts, so ASSERT may stop the test here.
    ASSERT_EQ(ImageLoad(expected.back(), testkit::wide(dir.file(name + "-thumb.jpg")).c_str()), 1);
  }
  // One counter per thread in a vector of int, so each thread writes only its own element.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, so each thread keeps its own index; the rest is by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        void* object = nullptr;
        if (GetExifInfo(photos[t].c_str(), nullptr, &object) != 1 ||
            !same_picture(object, expected[t]))
          ++mismatches[t];
        ImageDestroy(object);
      }
    });
  }
  // All threads are joined before their counters are read or the expected objects destroyed.
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    ImageDestroy(expected[t]);
  }
  // Checked after all 100 calls.
  EXPECT_TRUE(folder_is_empty(temp.path()));
}

}  // namespace
