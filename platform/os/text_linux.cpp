// Code page conversions with the result conventions of MultiByteToWideChar and
// WideCharToMultiByte. The "ANSI code page" is the process locale's multibyte encoding; a
// single-byte locale (the C locale) maps bytes to the first 256 code points, as Latin-1 does.
// Bytes that do not decode become U+FFFD; characters the code page lacks become '?'. The exact
// conversions (for paths) refuse such text instead, and native paths are always exact.
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>

#include "platform/os/os.h"

namespace qor::os {
namespace {

void append_utf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000 && c <= 0x10FFFF) {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    out.push_back(u'\xFFFD');
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A code point no text holds: what next_code_point gives for an unpaired surrogate before the
// lossy conversions turn it into U+FFFD.
constexpr char32_t kUnpaired = 0xFFFFFFFF;

// Decodes the next code point of UTF-16; an unpaired surrogate gives kUnpaired.
char32_t next_code_point_exact(const QORWCHAR* text, std::size_t length, std::size_t& i) {
  const char32_t unit = static_cast<char16_t>(text[i++]);
  if (unit >= 0xD800 && unit <= 0xDBFF && i < length) {
    const char32_t low = static_cast<char16_t>(text[i]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  if (unit >= 0xD800 && unit <= 0xDFFF) return kUnpaired;
  return unit;
}

// The same, an unpaired surrogate giving U+FFFD.
char32_t next_code_point(const QORWCHAR* text, std::size_t length, std::size_t& i) {
  const char32_t c = next_code_point_exact(text, length, i);
  return c == kUnpaired ? 0xFFFD : c;
}

// *lossy (when given) is set when a byte sequence did not decode or decoded to no character
// UTF-16 can hold.
std::u16string decode_locale(const char* src, std::size_t length, bool* lossy) {
  std::u16string out;
  if (MB_CUR_MAX == 1) {
    for (std::size_t i = 0; i < length; ++i)
      out.push_back(static_cast<unsigned char>(src[i]));
    return out;
  }
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < length) {
    if (src[i] == '\0') {
      out.push_back(u'\0');
      ++i;
      state = {};
      continue;
    }
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, src + i, length - i, &state);
    const auto c = static_cast<char32_t>(wide);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) || used == 0) {
      out.push_back(u'\xFFFD');
      ++i;
      state = {};
      if (lossy != nullptr) *lossy = true;
      continue;
    }
    if (lossy != nullptr && (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) *lossy = true;
    append_utf16(out, c);
    i += used;
  }
  return out;
}

// *lossy (when given) is set when an unpaired surrogate or a character the code page lacks was
// replaced.
std::string encode_locale(const QORWCHAR* src, std::size_t length, bool* lossy) {
  std::string out;
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < length) {
    char32_t c = next_code_point_exact(src, length, i);
    if (c == kUnpaired) {
      c = 0xFFFD;
      if (lossy != nullptr) *lossy = true;
    }
    if (MB_CUR_MAX == 1) {
      if (c >= 256 && lossy != nullptr) *lossy = true;
      out.push_back(c < 256 ? static_cast<char>(c) : '?');
      continue;
    }
    char bytes[MB_LEN_MAX];
    const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state);
    if (n == static_cast<std::size_t>(-1)) {
      out.push_back('?');
      state = {};
      if (lossy != nullptr) *lossy = true;
    } else {
      out.append(bytes, n);
    }
  }
  return out;
}

template <typename From>
std::size_t length_with_terminator(const From* src) {
  std::size_t n = 0;
  while (src[n] != 0)
    ++n;
  return n + 1;
}

int multibyte_to_wide_checked(const char* src, int src_bytes, QORWCHAR* dst, int dst_chars,
                              bool exact) {
  if (src == nullptr || src_bytes == 0 || src_bytes < -1 || dst_chars < 0) return 0;
  if (dst_chars > 0 && dst == nullptr) return 0;
  const std::size_t length = src_bytes == -1 ? length_with_terminator(src) : src_bytes;
  bool lossy = false;
  const std::u16string wide = decode_locale(src, length, &lossy);
  if (exact && lossy) return 0;
  if (wide.size() > static_cast<std::size_t>(INT_MAX)) return 0;
  if (dst_chars == 0) return static_cast<int>(wide.size());
  if (wide.size() > static_cast<std::size_t>(dst_chars)) return 0;
  for (std::size_t i = 0; i < wide.size(); ++i)
    dst[i] = wide[i];
  return static_cast<int>(wide.size());
}

int wide_to_multibyte_checked(const QORWCHAR* src, int src_chars, char* dst, int dst_bytes,
                              bool exact) {
  if (src == nullptr || src_chars == 0 || src_chars < -1 || dst_bytes < 0) return 0;
  if (dst_bytes > 0 && dst == nullptr) return 0;
  const std::size_t length = src_chars == -1 ? length_with_terminator(src) : src_chars;
  bool lossy = false;
  const std::string narrow = encode_locale(src, length, &lossy);
  if (exact && lossy) return 0;
  if (narrow.size() > static_cast<std::size_t>(INT_MAX)) return 0;
  if (dst_bytes == 0) return static_cast<int>(narrow.size());
  if (narrow.size() > static_cast<std::size_t>(dst_bytes)) return 0;
  for (std::size_t i = 0; i < narrow.size(); ++i)
    dst[i] = narrow[i];
  return static_cast<int>(narrow.size());
}

}  // namespace

int multibyte_to_wide(const char* src, int src_bytes, QORWCHAR* dst, int dst_chars) {
  return multibyte_to_wide_checked(src, src_bytes, dst, dst_chars, /*exact=*/false);
}
int multibyte_to_wide_exact(const char* src, int src_bytes, QORWCHAR* dst, int dst_chars) {
  return multibyte_to_wide_checked(src, src_bytes, dst, dst_chars, /*exact=*/true);
}
int wide_to_multibyte(const QORWCHAR* src, int src_chars, char* dst, int dst_bytes) {
  return wide_to_multibyte_checked(src, src_chars, dst, dst_bytes, /*exact=*/false);
}
int wide_to_multibyte_exact(const QORWCHAR* src, int src_chars, char* dst, int dst_bytes) {
  return wide_to_multibyte_checked(src, src_chars, dst, dst_bytes, /*exact=*/true);
}

std::size_t wide_length(const QORWCHAR* text) {
  std::size_t n = 0;
  if (text != nullptr)
    while (text[n] != 0)
      ++n;
  return n;
}

std::u16string utf8_to_utf16(const std::string& text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80         ? 0
                      : (lead >> 5) == 6  ? 1
                      : (lead >> 4) == 14 ? 2
                      : (lead >> 3) == 30 ? 3
                                          : -1;
    bool ok = extra >= 0 && i + extra < text.size();
    char32_t c = ok ? (extra == 0 ? lead : lead & (0x3F >> extra)) : 0;
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!ok) {  // one replacement per byte that starts no valid sequence
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    append_utf16(out, c);
    i += extra + 1;
  }
  return out;
}

std::string utf16_to_utf8(const std::u16string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size())
    append_utf8(out, next_code_point(text.data(), text.size(), i));
  return out;
}

std::string native_path(const std::u16string& path) {
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    const char32_t c = next_code_point_exact(path.data(), path.size(), i);
    if (c == kUnpaired) return {};  // no UTF-8 name is this one
    append_utf8(out, c);
  }
  return out;
}

std::string native_path(const QORWCHAR* path) {
  if (path == nullptr) return {};
  return native_path(std::u16string(path, wide_length(path)));
}

}  // namespace qor::os
