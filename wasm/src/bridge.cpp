// What the JavaScript package needs of the module besides the exports themselves: the library's
// last log line, pixels turned between the browser's order and the image object's, and the bytes
// the allocator holds (for the tests that no call leaks).
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "file/file_ops.h"
#include "primitives/core/cpu_features.h"
#include "primitives/core/variants.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "qorimaging/ZQ_Log.h"

namespace {

// The last line the library logged since qorjs_begin, UTF-8. The module runs on one thread.
std::string g_last_line;

void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void keep_line(const QORWCHAR* line, void*) {
  g_last_line.clear();
  for (const QORWCHAR* p = line; *p != 0; ++p) {
    uint32_t code = static_cast<uint16_t>(*p);
    if (code >= 0xD800 && code < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint16_t>(p[1]) - 0xDC00);
      ++p;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;  // a lone half of a pair
    }
    append_utf8(g_last_line, code);
  }
  while (!g_last_line.empty() && (g_last_line.back() == '\n' || g_last_line.back() == '\r'))
    g_last_line.pop_back();
}

__attribute__((constructor)) void keep_log_lines() {
  ZQLogSetSink(keep_line, nullptr);
}

}  // namespace

extern "C" {

// Before a call: forgets the previous call's line.
void qorjs_begin() {
  g_last_line.clear();
}

// The line the library logged since qorjs_begin; "" when none.
const char* qorjs_last_line() {
  return g_last_line.c_str();
}

// Turns a 32-bit image's rows upside down and exchanges bytes 0 and 2 of every pixel, in place:
// RGBA rows top first (the browser's ImageData) become the object's BGRA rows bottom first, and
// back. 1 when done; 0 for an image that is not 32-bit.
int qorjs_swap_rows_red_blue(void* image) {
  auto* bits = static_cast<uint8_t*>(ImageGetBits(image));
  const int width = ImageGetWidth(image), height = ImageGetHeight(image);
  if (bits == nullptr || ImageGetBitCount(image) != 32) return 0;
  const std::ptrdiff_t pitch = ImageGetPitch(image);
  const auto swap_red_blue = [](uint32_t p) {
    return (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
  };
  for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
    uint8_t* a = bits + top * pitch;
    uint8_t* b = bits + bottom * pitch;
    for (int x = 0; x < width; ++x) {
      uint32_t pa, pb;
      std::memcpy(&pa, a + 4 * x, 4);
      std::memcpy(&pb, b + 4 * x, 4);
      pa = swap_red_blue(pa), pb = swap_red_blue(pb);
      std::memcpy(a + 4 * x, &pb, 4);
      std::memcpy(b + 4 * x, top == bottom ? &pb : &pa, 4);
    }
  }
  return 1;
}

// Bytes the allocator has handed out and not had back.
std::size_t qorjs_heap_in_use() {
  return mallinfo().uordblks;
}

// The size ResizeImageToFile fits a width x height picture to in a box: 1 and size[0], size[1]
// set; 0 when there is none.
int qorjs_fit_to_box(int width, int height, int max_width, int max_height, int* size) {
  qor::FitSize fit;
  if (!qor::fit_to_box(width, height, max_width, max_height, &fit)) return 0;
  size[0] = fit.width, size[1] = fit.height;
  return 1;
}

// The processor level the library runs ("WASM SIMD128").
const char* qorjs_variant_name() {
  return qor::variant_name(qor::variant_index());
}

}  // extern "C"
