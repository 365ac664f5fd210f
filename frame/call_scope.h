// The frame every image export shares: after its checks, an export works inside a CallScope,
// which turns the final status into 1 or 0 and writes at most one failure report. Scratch images
// (AlignedImage) and temporary objects (TempObject) are scope-owned locals, so they are released
// on every path.
#pragma once

#include <exception>
#include <new>

#include "frame/bitmap_view.h"
#include "frame/report.h"
#include "primitives/core/ipp_types.h"
#include "primitives/core/memory.h"

namespace qor {

class CallScope {
 public:
  // Operations that allocate start from ippStsErr: a failed allocation reports that code.
  explicit CallScope(const ReportSite& site) : site_(site) {}
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  const ReportSite& site() const { return site_; }

  AlignedImage scratch_c4(int width, int height) const { return AlignedImage::c4(width, height); }
  AlignedImage scratch_c1(int width, int height) const { return AlignedImage::c1(width, height); }

  // 1 for a status at or above 0 (warnings count as success); otherwise one report and 0.
  int finish(IppStatus status) {
    if (status >= 0) return 1;
    report(status);
    return 0;
  }
  // The same, reporting from another line of the operation.
  int finish_at(unsigned line, IppStatus status) {
    if (status >= 0) return 1;
    report_once(at_line(site_, line), status, nullptr);
    return 0;
  }
  // Reports a message of the operation's own and returns 0.
  int fail_with(const char* message) {
    report_once(site_, 0, message);
    return 0;
  }
  int fail_with_at(unsigned line, const char* message) {
    report_once(at_line(site_, line), 0, message);
    return 0;
  }
  void report(IppStatus status) { report_once(site_, status, nullptr); }
  bool reported() const { return reported_; }

 private:
  void report_once(const ReportSite& site, IppStatus status, const char* message) {
    if (reported_) return;
    reported_ = true;
    if (message != nullptr)
      report_message(site, message);
    else
      report_status(site, status);
  }

  ReportSite site_;
  bool reported_ = false;
};

// Runs an export's body; an exception (std::bad_alloc from a container, say) becomes the given
// failure result instead of crossing the library boundary.
template <typename Result, typename Body>
Result guarded(Result on_exception, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return on_exception;
  }
}

}  // namespace qor
