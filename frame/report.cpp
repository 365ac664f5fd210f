// Failure report: the status text converted from the ANSI code page into a zero-filled buffer of
// 2048 wide characters, copied unchanged (percent signs included, it is an argument and never a
// format), and written with the unit name after its last backslash.
#include "frame/report.h"

#include <cstring>

#include "platform/os/os.h"
#include "primitives/core/status.h"
#include "qorimaging/ZQ_Log.h"

namespace qor {
namespace {

constexpr int kMessageChars = 2048;

// Narrow ASCII names to wide, into a fixed buffer.
void widen_name(const char* name, QORWCHAR (&out)[64]) {
  std::size_t i = 0;
  for (; name != nullptr && name[i] != '\0' && i + 1 < std::size(out); ++i)
    out[i] = static_cast<unsigned char>(name[i]);
  out[i] = 0;
}

const char* after_last_backslash(const char* unit) {
  const char* slash = std::strrchr(unit, '\\');
  return slash != nullptr ? slash + 1 : unit;
}

}  // namespace

void report_message(const ReportSite& site, const char* message) noexcept {
  QORWCHAR converted[kMessageChars] = {};
  if (message != nullptr) {
    // At most 2047 characters: the converter fails on a longer text, so convert a prefix.
    const std::size_t bytes = std::strlen(message);
    const int length = bytes > kMessageChars - 1 ? kMessageChars - 1 : static_cast<int>(bytes);
    if (length > 0 && os::multibyte_to_wide(message, length, converted, kMessageChars - 1) == 0)
      converted[0] = 0;
  }
  QORWCHAR text[kMessageChars] = {};
  std::memcpy(text, converted, sizeof text);
  QORWCHAR unit[64];
  QORWCHAR name[64];
  widen_name(after_last_backslash(site.unit != nullptr ? site.unit : ""), unit);
  widen_name(site.name, name);
  ZQLogWrite(QOR_WIDE("%s(%u)_%s()_%s\r\n"), unit, site.line, name, text);
}

void report_status(const ReportSite& site, IppStatus status) noexcept {
  report_message(site, ippStatusToText(status));
}

}  // namespace qor
