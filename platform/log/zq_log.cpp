// The platform log sink: a wide printf-style function with the Windows meaning of %s (a wide
// string in a wide format), one line per call, to ZQ_LOG_FILE or standard error.
#include "qorimaging/ZQ_Log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// The mutex guards the sink and its user value as one pair. ZQLogWrite holds it while calling the
// sink or writing the default output, so a concurrent ZQLogSetSink never lands between reading the
// two, and lines from different threads do not interleave.
std::mutex g_sink_mutex;
ZQLogSink g_sink = nullptr;
void* g_sink_user = nullptr;

// Encodes one code point as one to four UTF-8 bytes, chosen by range. For example, U+00E9 takes
// the two-byte branch: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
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

// A high surrogate followed by a low one becomes a single code point, and either half standing
// alone becomes U+FFFD. For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
// which is at most 0x10FFFF, so append_utf8 gets a four-byte value.
std::string to_utf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
  return out;
}

// Each byte is widened as unsigned, so bytes above 0x7F become code units 0x80 to 0xFF as they
// are, with no multi-byte decoding.
std::u16string widen_ascii(const char* text) {
  std::u16string out;
  for (; *text != '\0'; ++text)
    out.push_back(static_cast<unsigned char>(*text));
  return out;
}

// Pads a converted field to its width, left or right.
void put_field(std::u16string& out, const std::u16string& field, int width, bool left) {
  // A field longer than the width is never cut. A width of -1, meaning none was given, gives no
  // padding.
  const int pad =
      width > static_cast<int>(field.size()) ? width - static_cast<int>(field.size()) : 0;
  if (!left) out.append(pad, u' ');
  out += field;
  if (left) out.append(pad, u' ');
}

// Formats one call. Numbers go through the C library's narrow printf with the same flags,
// width and precision; strings and characters are handled here, with wide %s.
std::u16string format_line(const QORWCHAR* format, va_list args) {
  std::u16string out;
  if (format == nullptr) return out;
  for (const QORWCHAR* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      out.push_back(static_cast<char16_t>(*p));
      continue;
    }
    // start is kept so that a trailing lone '%' or an unknown conversion can be copied back as it
    // was written.
    const QORWCHAR* start = p++;
    std::string directive = "%";
    bool left = false;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
      if (*p == u'-') left = true;
      directive.push_back(static_cast<char>(*p++));
    }
    int width = -1;
    // A '*' width is taken from the arguments, and a negative value means left-justify, as in
    // printf.
    if (*p == u'*') {
      width = va_arg(args, int);
      if (width < 0) {
        left = true;
        width = -width;
      }
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') {
        width = (width < 0 ? 0 : width) * 10 + (*p++ - u'0');
        // The width is clamped at 4096 after every digit, so a long run of digits cannot overflow
        // int.
        if (width > 4096) width = 4096;
      }
    }
    int precision = -1;
    if (*p == u'.') {
      ++p;
      precision = 0;
      if (*p == u'*') {
        precision = va_arg(args, int);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') {
          precision = precision * 10 + (*p++ - u'0');
          if (precision > 4096) precision = 4096;
        }
      }
    }
    // Length: h, hh, l, ll, I64, I32, z, j, t. 'h' on s/c means narrow.
    int longs = 0;
    bool narrow = false, is64 = false, size_t_arg = false;
    // Length modifiers may come in any order and may repeat. h only matters to s and c, and I32 is
    // consumed with no effect.
    for (;;) {
      if (*p == u'h') {
        narrow = true;
        ++p;
      } else if (*p == u'l') {
        ++longs;
        ++p;
      } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
        is64 = true;
        p += 3;
      } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
        p += 3;
      } else if (*p == u'z' || *p == u'j' || *p == u't') {
        size_t_arg = true;
        ++p;
      } else {
        break;
      }
    }
    const char16_t conversion = static_cast<char16_t>(*p);
    if (conversion == 0) {  // a lone '%' at the end: keep it as text
      for (const QORWCHAR* q = start; *q != 0; ++q)
        out.push_back(static_cast<char16_t>(*q));
      break;
    }
    std::u16string field;
    switch (conversion) {
      // For "%%", any flags, width or precision that came before are dropped.
      case u'%':
        out.push_back(u'%');
        continue;
      case u's':
      case u'S': {
        // Windows: in a wide format %s is wide, %S and %hs narrow; %ls is wide.
        const bool wide = conversion == u's' ? !narrow : longs > 0;
        if (wide) {
          const QORWCHAR* text = va_arg(args, const QORWCHAR*);
          if (text == nullptr) {
            field = u"(null)";
          } else {
            // The precision counts UTF-16 code units, so it can split a surrogate pair, which
            // to_utf8 then turns into U+FFFD.
            for (int i = 0; text[i] != 0 && (precision < 0 || i < precision); ++i)
              field.push_back(static_cast<char16_t>(text[i]));
          }
        } else {
          const char* text = va_arg(args, const char*);
          field = widen_ascii(text == nullptr ? "(null)" : text);
          if (precision >= 0 && static_cast<int>(field.size()) > precision) field.resize(precision);
        }
        put_field(out, field, width, left);
        continue;
      }
      case u'c':
      case u'C': {
        // Character arguments are promoted to int through varargs. %hc keeps the low byte and
        // every other form keeps the low 16 bits.
        const int c = va_arg(args, int);
        field.push_back(
            static_cast<char16_t>(conversion == u'c' && narrow ? c & 0xFF : c & 0xFFFF));
        put_field(out, field, width, left);
        continue;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
      case u'p':
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        break;
      default:  // unknown conversion: copy the directive as text
        for (const QORWCHAR* q = start; q <= p; ++q)
          out.push_back(static_cast<char16_t>(*q));
        continue;
    }
    char number[24];
    // Width and precision are written back as decimal numbers, so '*' values reach snprintf as
    // literal digits. The narrow directive gets only the one value argument.
    if (width >= 0) {
      std::snprintf(number, sizeof number, "%d", width);
      directive.append(number);
    }
    if (precision >= 0) {
      std::snprintf(number, sizeof number, ".%d", precision);
      directive.append(number);
    }
    char buffer[5200];
    int written = 0;
    if (conversion == u'p') {
      directive += 'p';
      written = std::snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(args, void*));
    } else if (conversion == u'e' || conversion == u'E' || conversion == u'f' ||
               conversion == u'F' || conversion == u'g' || conversion == u'G' ||
               conversion == u'a' || conversion == u'A') {
      directive += static_cast<char>(conversion);
      written = std::snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(args, double));
    } else {
      const bool is_signed = conversion == u'd' || conversion == u'i';
      // Every integer is printed through an "ll" directive after reading the argument with its own
      // length. For example, "%5x" with 255 reads an unsigned int and becomes "%5llx", giving "
      // ff".
      directive += "ll";
      directive += static_cast<char>(conversion);
      long long value = 0;
      // Each argument must be read with its promoted type; reading the wrong size misaligns every
      // later argument in the va_list.
      if (is64 || longs >= 2) {
        value = va_arg(args, long long);
      } else if (longs == 1 || size_t_arg) {
        value =
            is_signed ? va_arg(args, long) : static_cast<long long>(va_arg(args, unsigned long));
      } else {
        value = is_signed ? va_arg(args, int) : static_cast<long long>(va_arg(args, unsigned int));
      }
      written = is_signed ? std::snprintf(buffer, sizeof buffer, directive.c_str(), value)
                          : std::snprintf(buffer, sizeof buffer, directive.c_str(),
                                          static_cast<unsigned long long>(value));
    }
    // snprintf stops at the buffer size but keeps the text terminated. A negative result, from an
    // encoding error, drops the field.
    if (written > 0) out += widen_ascii(buffer);
  }
  return out;
}

// The file is opened for append and closed again for every line. If ZQ_LOG_FILE is unset, empty or
// cannot be opened, the line goes to standard error, which is flushed at once.
void write_default(const std::string& line) {
  const char* path = std::getenv("ZQ_LOG_FILE");
  if (path != nullptr && path[0] != '\0') {
    if (FILE* file = std::fopen(path, "ab")) {
      std::fwrite(line.data(), 1, line.size(), file);
      std::fclose(file);
      return;
    }
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// The line is formatted before the lock is taken, so only delivery is serialized. The sink
// receives UTF-16; the default output is UTF-8.
extern "C" void ZQLogWrite(const QORWCHAR* format, ...) {
  try {
    va_list args;
    va_start(args, format);
    std::u16string line = format_line(format, args);
    va_end(args);
    // std::mutex is not recursive, so a sink that calls ZQLogWrite or ZQLogSetSink from inside
    // itself deadlocks.
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    if (g_sink != nullptr) {
      g_sink(reinterpret_cast<const QORWCHAR*>(line.c_str()), g_sink_user);
      return;
    }
    write_default(to_utf8(line));
  } catch (...) {
    // A log line is never worth an exception in the caller.
  }
}

extern "C" void ZQLogSetSink(ZQLogSink sink, void* user) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  g_sink = sink;
  // Clearing the sink also clears the user value, so no stale pointer outlives its sink.
  g_sink_user = sink != nullptr ? user : nullptr;
}
