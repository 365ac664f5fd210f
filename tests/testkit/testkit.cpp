// Test helpers (see testkit.h).
#include "tests/testkit/testkit.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "platform/os/os.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "qorimaging/ZQ_Log.h"

namespace testkit {

// Draws from lo to hi inclusive, through a standard distribution whose algorithm the standard
// leaves open, so the values may differ between standard libraries even with the same seed.
int uniform(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// The buffer spans the region plus a margin on every side, and each row is followed by 0 to 12
// padding bytes, so code under test must honour the step. Example: a 3x2 region with margin 1 and
// 4 channels gives 20-byte rows; with a step of 25 and 4 rows, the buffer holds 3*25+20 = 95
// bytes.
Image random_image(std::mt19937& rng, IppiSize roi, int margin, int channels) {
  Image image;
  image.width = roi.width;
  image.height = roi.height;
  image.channels = channels;
  image.margin = margin;
  const int row_bytes = (roi.width + 2 * margin) * channels;
  image.step = row_bytes + uniform(rng, 0, 12);
  const int rows = roi.height + 2 * margin;
  // The last row has no padding, so anything that reads past a row's meaningful bytes on the last
  // row runs off the buffer. A region with no rows gives an empty buffer.
  image.bytes.resize(rows > 0 ? static_cast<std::size_t>(rows - 1) * image.step + row_bytes : 0);
  for (uint8_t& byte : image.bytes)
    byte = static_cast<uint8_t>(rng());
  return image;
}

// Lays out the buffer like random_image, but with a fixed padding and every byte set to value,
// padding included.
Image filled_image(IppiSize roi, int margin, int channels, uint8_t value, int extra_step) {
  Image image;
  image.width = roi.width;
  image.height = roi.height;
  image.channels = channels;
  image.margin = margin;
  const int row_bytes = (roi.width + 2 * margin) * channels;
  image.step = row_bytes + extra_step;
  const int rows = roi.height + 2 * margin;
  image.bytes.assign(rows > 0 ? static_cast<std::size_t>(rows - 1) * image.step + row_bytes : 0,
                     value);
  return image;
}

// Returns -1 only when the vectors are equal. When one is a prefix of the other, it returns the
// shorter length: {1,2} against {1,2,3} gives 2.
std::ptrdiff_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) return static_cast<std::ptrdiff_t>(i);
  return a.size() == b.size() ? -1 : static_cast<std::ptrdiff_t>(common);
}

// The levels are in ascending order, and callers take back() as the highest level.
std::vector<int> runnable_variants() {
#if defined(__aarch64__)
  return {0, 1};  // the reference and NEON, which every 64-bit ARM processor has
#elif defined(__wasm__)
  return {0, 1};  // the reference and SIMD128, which the module is built for
#else
  // Read here directly, so that the test does not trust the code it checks.
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 0 reports the highest leaf, and leaf 7 is queried only if it exists; otherwise its flags
  // count as absent.
  __cpuid_count(0, 0, a, b, c, d);
  const unsigned max_leaf = a;
  __cpuid_count(1, 0, a, b, c, d);
  const unsigned ecx1 = c;
  unsigned ebx7 = 0;
  if (max_leaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    ebx7 = b;
  }
  bool os_avx = false;
  // xgetbv may only run when the OSXSAVE bit is set. XCR0 bits 1 and 2 together (mask 6) mean the
  // system saves both the XMM and the YMM registers.
  if ((ecx1 >> 27) & 1) {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    os_avx = (lo & 6) == 6;
  }
  // Each level is pushed only if its own flags are present, so the list can skip a level. A
  // processor with ECX bit 19 but not bit 22 gets {0, 1, 2, 4}.
  std::vector<int> out{0};
  if (ecx1 & 1) out.push_back(1);
  if ((ecx1 >> 9) & 1) out.push_back(2);
  if (((ecx1 >> 9) & 1) && ((ecx1 >> 22) & 1)) out.push_back(3);
  if ((ecx1 >> 19) & 1) out.push_back(4);
  const bool avx = ((ecx1 >> 28) & 1) && os_avx;
  if (avx && ((ecx1 >> 19) & 1)) out.push_back(5);
  if (avx && ((ebx7 >> 5) & 1) && ((ecx1 >> 12) & 1) && ((ebx7 >> 3) & 1) && ((ebx7 >> 8) & 1))
    out.push_back(6);
  return out;
#endif
}

// Prints one line per row. Each pixel's channels are printed highest byte first, so a 4-byte
// little-endian pixel reads as its 32-bit value.
std::string hex_grid(const uint8_t* origin, int step, IppiSize size, int channels) {
  std::ostringstream out;
  static const char* digits = "0123456789abcdef";
  for (int y = 0; y < size.height; ++y) {
    const uint8_t* row = origin + static_cast<std::ptrdiff_t>(y) * step;
    for (int x = 0; x < size.width; ++x) {
      if (x > 0) out << ' ';
      for (int c = channels - 1; c >= 0; --c) {
        const uint8_t v = row[x * channels + c];
        out << digits[v >> 4] << digits[v & 15];
      }
    }
    out << '\n';
  }
  return out.str();
}

::testing::AssertionResult same_region(const uint8_t* got, int got_step, const uint8_t* want,
                                       int want_step, IppiSize size, int channels) {
  // Only width*channels bytes of each row are compared, so differing padding between rows never
  // counts.
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width * channels; ++x) {
      const uint8_t g = got[static_cast<std::ptrdiff_t>(y) * got_step + x];
      const uint8_t w = want[static_cast<std::ptrdiff_t>(y) * want_step + x];
      if (g != w) {
        // Above 400 pixels, the failure gives only the position and the two values; smaller
        // regions also get both grids.
        if (size.width * size.height > 400)
          return ::testing::AssertionFailure()
                 << "first difference at pixel (" << x / channels << ", " << y << ") byte "
                 << x % channels << ": got " << int{g} << ", want " << int{w};
        return ::testing::AssertionFailure() << "first difference at pixel (" << x / channels
                                             << ", " << y << ") byte " << x % channels << "\ngot:\n"
                                             << hex_grid(got, got_step, size, channels) << "want:\n"
                                             << hex_grid(want, want_step, size, channels);
      }
    }
  return ::testing::AssertionSuccess();
}

Bitmap::Bitmap() : object_(ImageCreate()) {}

Bitmap::Bitmap(int width, int height, const std::vector<uint32_t>& top_down_pixels)
    : object_(ImageCreate()) {
  ImageAllocate(object_, width, height, 32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      // Pixels missing from a short vector become 0.
      set_pixel(x, y, i < top_down_pixels.size() ? top_down_pixels[i] : 0);
    }
}

Bitmap::~Bitmap() {
  ImageDestroy(object_);
}

int Bitmap::width() const {
  return ImageGetWidth(object_);
}
int Bitmap::height() const {
  return ImageGetHeight(object_);
}

static uint8_t* pixel_address(void* object, int x, int y) {
  auto* bits = static_cast<uint8_t*>(ImageGetBits(object));
  // Row 0 as the tests see it is the top of the picture, which is the last row in memory.
  const int memory_row = ImageGetHeight(object) - 1 - y;  // rows are stored bottom-up
  return bits + static_cast<std::ptrdiff_t>(memory_row) * ImageGetPitch(object) + 4 * x;
}

uint32_t Bitmap::pixel(int x, int y) const {
  const uint8_t* p = pixel_address(object_, x, y);
  // Bytes are packed little-endian, the exact inverse of set_pixel.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Bitmap::set_pixel(int x, int y, uint32_t value) {
  uint8_t* p = pixel_address(object_, x, y);
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Returns the pixels top-down and row by row, the same order the constructor takes.
std::vector<uint32_t> Bitmap::pixels() const {
  std::vector<uint32_t> out;
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x)
      out.push_back(pixel(x, y));
  return out;
}

void fill_random(Bitmap& bitmap, std::mt19937& rng, int width, int height) {
  ImageAllocate(bitmap.get(), width, height, 32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap.set_pixel(x, y, static_cast<uint32_t>(rng()));
}

LogCapture::LogCapture() {
  // The object's address is handed over as the user pointer that receive casts back. The
  // destructor clears the sink, so the capture must not outlive the registration it made.
  ZQLogSetSink(&LogCapture::receive, this);
}
LogCapture::~LogCapture() {
  ZQLogSetSink(nullptr, nullptr);
}

void LogCapture::receive(const QORWCHAR* line, void* user) {
  const std::u16string utf16(line, line + qor::os::wide_length(line));
  static_cast<LogCapture*>(user)->lines_.push_back(qor::os::utf16_to_utf8(utf16));
}

std::basic_string<QORWCHAR> wide(const std::string& text) {
  std::basic_string<QORWCHAR> out;
  // Each byte is widened unchanged, which gives the right characters for ASCII only.
  for (unsigned char c : text)
    out.push_back(c);  // ASCII paths in tests
  return out;
}

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: a directory that create_directory made (it fails on an existing one) is ours.
  std::random_device entropy;
  // Gives up after 16 attempts. path_ then stays empty and the destructor removes nothing.
  for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() /
        ("qortest-" + std::to_string(entropy()) + std::to_string(entropy()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
  }
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "qortest-XXXXXX").string();
  // mkdtemp replaces the Xs in the string's own buffer, so pattern then names the directory it
  // made.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored, so a directory that cannot be removed never fails the test.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace testkit
