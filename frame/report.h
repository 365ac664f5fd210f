// The failure report: one log line "%s(%u)_%s()_%s\r\n" through the platform's log sink.
#pragma once

#include "frame/report_sites.h"
#include "primitives/core/ipp_types.h"

namespace qor {

// Writes the site's line with the status's text as the message.
void report_status(const ReportSite& site, IppStatus status) noexcept;
// Writes the site's line with a message of the operation's own (narrow, ANSI code page).
void report_message(const ReportSite& site, const char* message) noexcept;

}  // namespace qor
