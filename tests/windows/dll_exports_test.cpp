// QORImaging.dll as a host sees it: loaded with LoadLibraryW, every export of the table found by
// ordinal and by name at the same address, every other slot empty, and calls that run.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "tests/testkit/testkit.h"
#include "tests/windows/export_table_data.h"

namespace {

class Library {
 public:
  explicit Library(const wchar_t* name) : module_(LoadLibraryW(name)) {}
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }
  FARPROC by_ordinal(int ordinal) const {
    return GetProcAddress(module_, MAKEINTRESOURCEA(static_cast<WORD>(ordinal)));
  }
  FARPROC by_name(const char* name) const { return GetProcAddress(module_, name); }

 private:
  HMODULE module_;
};

// GetProcAddress's result as the function type it is (through the generic function pointer
// type, which any function pointer converts to and from).
template <typename Function>
Function as(FARPROC procedure) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(procedure));
}

constexpr int kFirstOrdinal = 401;
constexpr int kLastOrdinal = 904;

TEST(DllExports, EveryExportIsAtItsOrdinalAndTheOtherSlotsAreEmpty) {
  Library library(L"QORImaging.dll");
  ASSERT_NE(library.get(), nullptr) << "LoadLibraryW failed: " << GetLastError();
  std::set<int> listed;
  int built = 0;
  for (const qor_test::ExportRow& row : qor_test::kExportTable) {
    listed.insert(row.ordinal);
    const FARPROC by_name = library.by_name(row.name);
    const FARPROC by_ordinal = library.by_ordinal(row.ordinal);
    if (by_name != nullptr) {
      ++built;
      EXPECT_EQ(by_ordinal, by_name) << row.name << " @" << row.ordinal;
    } else if (row.ordinal != kFirstOrdinal && row.ordinal != kLastOrdinal) {
      // Not built into this library: its slot stays empty. (The first and last slots may hold
      // a nameless placeholder that pins the table's base and length.)
      EXPECT_EQ(by_ordinal, nullptr) << row.name << " @" << row.ordinal;
    }
  }
  EXPECT_EQ(listed.size(), 53u);
  EXPECT_GT(built, 0);
  for (int ordinal = kFirstOrdinal; ordinal <= kLastOrdinal; ++ordinal) {
    if (listed.count(ordinal) == 0) {
      EXPECT_EQ(library.by_ordinal(ordinal), nullptr) << ordinal;
    }
  }
  EXPECT_EQ(library.by_ordinal(kFirstOrdinal - 1), nullptr);
  EXPECT_EQ(library.by_ordinal(kLastOrdinal + 1), nullptr);
  EXPECT_EQ(library.by_ordinal(1), nullptr);
  // Internal names stay internal.
  for (const char* name : {"DllMain", "qor_unfilled_export_slot", "ippiFilterBox_8u_C4R",
                           "ippiCopy_8u_C4R", "ippStatusToText", "ImageCreate", "ZQLogWrite"})
    EXPECT_EQ(library.by_name(name), nullptr) << name;
}

// The stand-ins export by ordinal as the platform's libraries do.
TEST(DllExports, StandInsExportByOrdinal) {
  Library bitmap(L"ZQ_Bitmap.dll");
  ASSERT_NE(bitmap.get(), nullptr);
  for (int ordinal : {1, 2, 5, 7, 8, 9, 10, 11, 12, 13, 14, 23, 43, 44, 45})  // 45: ours
    EXPECT_NE(bitmap.by_ordinal(ordinal), nullptr) << "ZQ_Bitmap @" << ordinal;
  EXPECT_EQ(bitmap.by_ordinal(3), nullptr);
  EXPECT_EQ(bitmap.by_name("ImageCreate"), nullptr);  // ordinal only
  Library log(L"ZQ_Log.dll");
  ASSERT_NE(log.get(), nullptr);
  EXPECT_NE(log.by_ordinal(2), nullptr);
  EXPECT_EQ(log.by_name("ZQLogWrite"), nullptr);
  Library image(L"ZQ_Image.dll");
  ASSERT_NE(image.get(), nullptr);
  EXPECT_NE(image.by_ordinal(2), nullptr);
  EXPECT_NE(image.by_ordinal(6), nullptr);
  Library pool(L"QORMemoryPool.dll");
  EXPECT_NE(pool.by_name("QORMalloc"), nullptr);
  EXPECT_NE(pool.by_name("QORFree"), nullptr);
  Library media(L"ZQ_MediaInfoLib.dll");
  EXPECT_NE(media.by_name("GetImageSize"), nullptr);
}

using ImageCreateFn = void* (*)();
using ImageDestroyFn = void (*)(void*);
using ImageAllocateFn = int (*)(void*, int, int, int);
using ImageGetBitsFn = void* (*)(void*);
using ImageGetIntFn = int (*)(void*);
using BlurImageFn = int (*)(void*, void*, int);
using ippMirrorFn = void* (*)(void*, int);

// Loading runs the entry point (graphics runtime start-up, variant selection); an export reached
// by ordinal then works on image objects of ZQ_Bitmap reached by ordinal; unloading and loading
// again (one start-up and one shut-down each time) leaves a working library.
TEST(DllExports, ExportsRunAfterLoadUnloadAndReload) {
  for (int round = 0; round < 2; ++round) {
    Library library(L"QORImaging.dll");
    ASSERT_NE(library.get(), nullptr);
    Library bitmap(L"ZQ_Bitmap.dll");
    const auto create = as<ImageCreateFn>(bitmap.by_ordinal(1));
    const auto destroy = as<ImageDestroyFn>(bitmap.by_ordinal(2));
    const auto allocate = as<ImageAllocateFn>(bitmap.by_ordinal(8));
    const auto bits = as<ImageGetBitsFn>(bitmap.by_ordinal(10));
    const auto width = as<ImageGetIntFn>(bitmap.by_ordinal(13));
    const auto height = as<ImageGetIntFn>(bitmap.by_ordinal(14));
    ASSERT_TRUE(create && destroy && allocate && bits && width && height);
    const auto blur = as<BlurImageFn>(library.by_ordinal(520));
    if (blur == nullptr) GTEST_SKIP() << "BlurImage is not built";
    void* source = create();
    void* destination = create();
    ASSERT_EQ(allocate(source, 5, 3, 32), 1);
    auto* pixels = static_cast<uint32_t*>(bits(source));
    for (int i = 0; i < 15; ++i)
      pixels[i] = 0xFF000000u | (i * 0x111111u);
    EXPECT_EQ(blur(destination, source, 2), 1);
    EXPECT_EQ(width(destination), 9);
    EXPECT_EQ(height(destination), 7);
    EXPECT_EQ(blur(destination, nullptr, 2), 0);  // a failed check: nothing touched
    destroy(source);
    destroy(destination);
  }
}

// The worker pool inside a host: QOR_NUM_THREADS read anew after each load (by the first call that
// needs the pool), the pool's bytes equal to the pool off, FreeLibrary never waiting on a worker
// under the loader lock (the module goes once its idle workers have ended), LoadLibrary again, and
// a process that exits with workers alive.
TEST(DllExports, WorkerPoolSurvivesFreeLibraryAndLoadLibrary) {
  Library bitmap(L"ZQ_Bitmap.dll");
  const auto create = as<ImageCreateFn>(bitmap.by_ordinal(1));
  const auto destroy = as<ImageDestroyFn>(bitmap.by_ordinal(2));
  const auto allocate = as<ImageAllocateFn>(bitmap.by_ordinal(8));
  const auto bits = as<ImageGetBitsFn>(bitmap.by_ordinal(10));
  const auto height = as<ImageGetIntFn>(bitmap.by_ordinal(14));
  ASSERT_TRUE(create && destroy && allocate && bits && height);
  void* source = create();
  ASSERT_EQ(allocate(source, 640, 480, 32), 1);
  auto* pixels = static_cast<uint8_t*>(bits(source));
  for (int i = 0; i < 640 * 480 * 4; ++i)
    pixels[i] = static_cast<uint8_t>(i * 7 + i / 2560);
  const auto blurred = [&](HMODULE module) {
    const auto blur = as<BlurImageFn>(GetProcAddress(module, "BlurImage"));
    void* destination = create();
    std::string bytes;
    if (blur != nullptr && blur(destination, source, 4) == 1)
      bytes.assign(static_cast<const char*>(bits(destination)),
                   std::size_t{648} * 4 * static_cast<std::size_t>(height(destination)));
    destroy(destination);
    return bytes;
  };
  std::string want;
  for (const wchar_t* setting : {static_cast<const wchar_t*>(nullptr), L"3", L"auto", L"3"}) {
    SetEnvironmentVariableW(L"QOR_NUM_THREADS", setting);
    HMODULE module = LoadLibraryW(L"QORImaging.dll");
    ASSERT_NE(module, nullptr);
    const std::string got = blurred(module);
    ASSERT_FALSE(got.empty());
    if (want.empty()) want = got;
    EXPECT_EQ(got, want) << (setting ? "pool on" : "pool off");
    ASSERT_TRUE(FreeLibrary(module));
    // The idle workers end within a moment and drop their references: the module unloads.
    for (int wait = 0; wait < 100 && GetModuleHandleW(L"QORImaging.dll") != nullptr; ++wait)
      Sleep(50);
    EXPECT_EQ(GetModuleHandleW(L"QORImaging.dll"), nullptr) << "the module stayed loaded";
  }
  // Left loaded with its workers running: the process exit ends them before the detach.
  HMODULE kept = LoadLibraryW(L"QORImaging.dll");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(blurred(kept), want);
  SetEnvironmentVariableW(L"QOR_NUM_THREADS", nullptr);
  destroy(source);
}

using ResizeToFileFn = bool (*)(const wchar_t*, const wchar_t*, int, int);
using ImageInfoFn = int (*)(const wchar_t*, int*, int*);
using APathToUPathFn = int (*)(const char*, wchar_t*, int);
using UPathToAPathFn = int (*)(const wchar_t*, char*, int);
using VanOpenFileFn = FILE* (*)(const wchar_t*, const wchar_t*);
using VanRemoveFileFn = int (*)(const wchar_t*);

// The file exports on the Windows side of the OS layer: the worker DarorOvuv.exe started beside
// the host's executable and waited for, the in-process resize, code page conversions through the
// terminator, files by wide path.
TEST(DllExports, FileExportsRunThroughTheSystemCalls) {
  Library library(L"QORImaging.dll");
  ASSERT_NE(library.get(), nullptr);
  const auto out_of_process = as<ResizeToFileFn>(library.by_ordinal(701));
  const auto in_process = as<ResizeToFileFn>(library.by_ordinal(702));
  const auto info = as<ImageInfoFn>(library.by_ordinal(700));
  const auto to_wide = as<APathToUPathFn>(library.by_ordinal(411));
  const auto to_ansi = as<UPathToAPathFn>(library.by_ordinal(410));
  const auto open = as<VanOpenFileFn>(library.by_ordinal(408));
  const auto remove = as<VanRemoveFileFn>(library.by_ordinal(409));
  if (!out_of_process || !in_process || !info || !to_wide || !to_ansi || !open || !remove)
    GTEST_SKIP() << "the file exports are not built";

  testkit::TempDir dir;
  const std::wstring source = testkit::wide(std::string(QOR_SOURCE_DIR) + "/cli/demo/sample.jpg");
  int width = 0, height = 0;
  ASSERT_EQ(info(source.c_str(), &width, &height), 1);
  ASSERT_GT(width, 0);
  const std::wstring worker_out = testkit::wide(dir.file("by worker.png"));
  const std::wstring own_out = testkit::wide(dir.file("in process.png"));
  ASSERT_TRUE(out_of_process(source.c_str(), worker_out.c_str(), 64, 64));
  ASSERT_TRUE(in_process(source.c_str(), own_out.c_str(), 64, 64));
  int worker_width = 0, worker_height = 0, own_width = 0, own_height = 0;
  ASSERT_EQ(info(worker_out.c_str(), &worker_width, &worker_height), 1);
  ASSERT_EQ(info(own_out.c_str(), &own_width, &own_height), 1);
  EXPECT_EQ(worker_width, own_width);
  EXPECT_EQ(worker_height, own_height);
  EXPECT_EQ(std::max(own_width, own_height), 64);

  if (GetACP() == 1252) {
    wchar_t wide[32] = {};
    EXPECT_EQ(to_wide("C:\\caf\xE9.png", wide, 32), 12);
    EXPECT_STREQ(wide, L"C:\\caf\u00E9.png");
    char narrow[32] = {};
    EXPECT_EQ(to_ansi(wide, narrow, 32), 12);
    EXPECT_STREQ(narrow, "C:\\caf\xE9.png");
    EXPECT_EQ(to_ansi(wide, narrow, 4), 0);  // too small
  }

  const std::wstring file = testkit::wide(dir.file("")) + L"\u00e9\u4e2d.txt";
  FILE* stream = open(file.c_str(), L"wb");
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_EQ(remove(file.c_str()), 1);
  EXPECT_EQ(remove(file.c_str()), 0);
}

}  // namespace
