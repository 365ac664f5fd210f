// DarorOvuv.exe, the resize worker: DarorOvuv.exe SOURCE DESTINATION MAX_WIDTH MAX_HEIGHT fits
// SOURCE into the box and writes it to DESTINATION as PNG (ResizeImageToFile). Exit status 0 on
// success, 1 when the resize failed, 2 for a malformed command line. Arguments are UTF-8 (on
// Windows, the wide command line).
#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "qorimaging/QORImaging.h"

namespace {

#ifndef _WIN32
// UTF-8 to UTF-16; false for a malformed sequence (a path we cannot name exactly).
bool utf8_to_utf16(const char* text, std::u16string* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const unsigned lead = *p++;
    const int extra = lead < 0x80           ? 0
                      : (lead >> 5) == 0x6  ? 1
                      : (lead >> 4) == 0xE  ? 2
                      : (lead >> 3) == 0x1E ? 3
                                            : -1;
    if (extra < 0) return false;
    char32_t c = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int k = 0; k < extra; ++k, ++p) {
      if ((*p & 0xC0) != 0x80) return false;  // the terminator fails here too
      c = c << 6 | (*p & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      out->push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(c));
    }
  }
  return true;
}
#endif

// The arguments after the program's name, as UTF-16; false when one cannot be read exactly.
bool arguments(int argc, char** argv, std::vector<std::u16string>* out) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return false;
  for (int i = 1; i < count; ++i)
    out->emplace_back(reinterpret_cast<const char16_t*>(wide[i]));
  LocalFree(wide);
  return true;
#else
  for (int i = 1; i < argc; ++i) {
    out->emplace_back();
    if (!utf8_to_utf16(argv[i], &out->back())) return false;
  }
  return true;
#endif
}

// A signed decimal int, digits only after an optional minus sign.
bool parse_int(const std::u16string& text, int* value) {
  const bool negative = !text.empty() && text[0] == u'-';
  const std::size_t first = negative ? 1 : 0;
  if (text.size() == first) return false;
  long long parsed = 0;
  for (std::size_t i = first; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    parsed = parsed * 10 + (text[i] - u'0');
    if (parsed > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) parsed = -parsed;
  if (parsed < INT_MIN || parsed > INT_MAX) return false;
  *value = static_cast<int>(parsed);
  return true;
}

const QORWCHAR* boundary_text(const std::u16string& text) {
  return reinterpret_cast<const QORWCHAR*>(text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  int max_width = 0;
  int max_height = 0;
  if (!arguments(argc, argv, &args) || args.size() != 4 || !parse_int(args[2], &max_width) ||
      !parse_int(args[3], &max_height)) {
    std::fprintf(stderr, "usage: DarorOvuv.exe SOURCE DESTINATION MAX_WIDTH MAX_HEIGHT\n");
    return 2;
  }
  if (!ResizeImageToFile(boundary_text(args[0]), boundary_text(args[1]), max_width, max_height)) {
    std::fprintf(stderr,
                 "DarorOvuv.exe: could not fit the source into %d x %d as the destination "
                 "(undecodable source, a box too small, or an unwritable destination)\n",
                 max_width, max_height);
    return 1;
  }
  return 0;
}
