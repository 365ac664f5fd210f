// Code page conversions are the system's own, with the ANSI code page (CP_ACP) and no flags, so
// their results (counts through the terminator, 0 for a size query's answer when the buffer is too
// small, 0 on invalid input) are the Windows calls' unchanged. UTF-8 goes through CP_UTF8: bytes
// that start no valid sequence become U+FFFD, as do unpaired surrogates the other way. The exact
// conversions for paths ask the system to fail instead of substituting; a native path is the wide
// path itself, which the file functions take unchanged.
#include <windows.h>

#include <climits>

#include "platform/os/os.h"

namespace qor::os {

int multibyte_to_wide(const char* src, int src_bytes, QORWCHAR* dst, int dst_chars) {
  return MultiByteToWideChar(CP_ACP, 0, src, src_bytes, dst, dst_chars);
}

int wide_to_multibyte(const QORWCHAR* src, int src_chars, char* dst, int dst_bytes) {
  return WideCharToMultiByte(CP_ACP, 0, src, src_chars, dst, dst_bytes, nullptr, nullptr);
}

int multibyte_to_wide_exact(const char* src, int src_bytes, QORWCHAR* dst, int dst_chars) {
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, src, src_bytes, dst, dst_chars);
}

int wide_to_multibyte_exact(const QORWCHAR* src, int src_chars, char* dst, int dst_bytes) {
  // UTF-8 as the ANSI code page takes no default-character flag; it refuses unpaired surrogates.
  if (GetACP() == CP_UTF8)
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, src, src_chars, dst, dst_bytes,
                               nullptr, nullptr);
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, src, src_chars, dst, dst_bytes,
                                    nullptr, &used_default);
  return used_default ? 0 : n;
}

std::size_t wide_length(const QORWCHAR* text) {
  std::size_t n = 0;
  if (text != nullptr)
    while (text[n] != 0)
      ++n;
  return n;
}

std::u16string utf8_to_utf16(const std::string& text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string out(static_cast<std::size_t>(needed), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, reinterpret_cast<wchar_t*>(out.data()),
                      needed);
  return out;
}

std::string utf16_to_utf8(const std::u16string& text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), needed, nullptr, nullptr);
  return out;
}

std::string native_path(const std::u16string& path) {
  if (path.empty() || path.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(path.data());
  const int length = static_cast<int>(path.size());
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, nullptr, 0,
                                         nullptr, nullptr);
  if (needed <= 0) return {};  // an unpaired surrogate has no UTF-8 form
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, out.data(), needed, nullptr,
                      nullptr);
  return out;
}

std::string native_path(const QORWCHAR* path) {
  if (path == nullptr) return {};
  return native_path(std::u16string(reinterpret_cast<const char16_t*>(path), wide_length(path)));
}

}  // namespace qor::os
