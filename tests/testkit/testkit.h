// Test helpers: random images with margins and padded steps, the variants this processor can
// run, hex-grid comparisons, bitmap fixtures and log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "primitives/core/ipp_types.h"
#include "qorimaging/qor_wchar.h"

namespace testkit {

int uniform(std::mt19937& rng, int lo, int hi);  // inclusive

// A region of width x height pixels of `channels` bytes with `margin` pixels around it on every
// side, rows padded by 0 to 12 bytes. The buffer ends exactly at the last byte of the last row
// (margin included), so AddressSanitizer catches a read or write past it.
struct Image {
  std::vector<uint8_t> bytes;
  int width = 0, height = 0, channels = 4, margin = 0;
  int step = 0;  // bytes between rows
  uint8_t* origin() { return bytes.data() + offset(); }
  const uint8_t* origin() const { return bytes.data() + offset(); }
  IppiSize size() const { return {width, height}; }
  std::size_t offset() const {
    return static_cast<std::size_t>(margin) * step + static_cast<std::size_t>(margin) * channels;
  }
  uint8_t* at(int x, int y) {
    return origin() + static_cast<std::ptrdiff_t>(y) * step + x * channels;
  }
  const uint8_t* at(int x, int y) const {
    return origin() + static_cast<std::ptrdiff_t>(y) * step + x * channels;
  }
};

Image random_image(std::mt19937& rng, IppiSize roi, int margin, int channels = 4);
// The same geometry with every byte set to value.
Image filled_image(IppiSize roi, int margin, int channels, uint8_t value, int extra_step = 0);

// Variant indices this processor can run (kGeneric first).
std::vector<int> runnable_variants();

// The index of the first byte where a and b differ, or -1 when they are equal (sizes included).
std::ptrdiff_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Every runnable level gives the reference's bytes: for seeds 1..cases, make(rng) builds a case
// and run(case, level) returns the bytes that level produces (outputs and canaries alike); the
// first level that differs fails with its seed, which rebuilds the case.
template <typename Make, typename Run>
void expect_every_level_matches(int cases, Make&& make, Run&& run) {
  const std::vector<int> levels = runnable_variants();
  for (int seed = 1; seed <= cases; ++seed) {
    std::mt19937 rng(static_cast<uint32_t>(seed));
    auto test_case = make(rng);
    const std::vector<uint8_t> want = run(test_case, 0);
    for (int level : levels) {
      if (level == 0) continue;
      const std::vector<uint8_t> got = run(test_case, level);
      const std::ptrdiff_t at = first_difference(got, want);
      ASSERT_EQ(at, -1) << "level " << level << " differs from the reference at byte " << at
                        << " of " << want.size() << " (seed " << seed << ")";
    }
  }
}

// The region (margin excluded) as a hex grid, one row per line, pixels separated by blanks.
std::string hex_grid(const uint8_t* origin, int step, IppiSize size, int channels);
// Compares two regions; on difference the message shows both grids and the first difference.
::testing::AssertionResult same_region(const uint8_t* got, int got_step, const uint8_t* want,
                                       int want_step, IppiSize size, int channels);

// ---- Image objects (ZQ_Bitmap) ----
// An image object owned by the test.
class Bitmap {
 public:
  Bitmap();
  // A 32-bit image of width x height holding the pixels given top row first, as 0xAARRGGBB.
  Bitmap(int width, int height, const std::vector<uint32_t>& top_down_pixels);
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap();
  void* get() const { return object_; }
  // Pixel (x, y) counted from the top row of the picture, as 0xAARRGGBB.
  uint32_t pixel(int x, int y) const;
  void set_pixel(int x, int y, uint32_t value);
  int width() const;
  int height() const;
  // All pixels top row first.
  std::vector<uint32_t> pixels() const;

 private:
  void* object_;
};

// A random 32-bit image object.
void fill_random(Bitmap& bitmap, std::mt19937& rng, int width, int height);

// ---- Log capture ----
// Collects the lines the log sink receives while alive (UTF-8).
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static void receive(const QORWCHAR* line, void* user);
  std::vector<std::string> lines_;
};

// UTF-16 from ASCII/UTF-8, for paths (a string of QORWCHAR, as the wide interfaces take).
std::basic_string<QORWCHAR> wide(const std::string& text);
// A fresh directory under the system temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testkit
