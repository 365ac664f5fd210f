/* ZQ_Log: the platform's log sink. One call writes one line. */
#ifndef QORIMAGING_ZQ_LOG_H
#define QORIMAGING_ZQ_LOG_H

#include "qor_wchar.h"

#ifdef QOR_BUILDING_ZQ_Log
#define ZQ_LOG_API QOR_API_EXPORT
#else
#define ZQ_LOG_API QOR_API_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Wide printf-style sink (ordinal 2). As on Windows, %s and %c in the wide format take wide
   arguments and %S, %hs and %hc narrow ones; %d %i %u %x %X %o %p %e %f %g with the usual flags,
   width, precision and the h, l, ll, I64, z length modifiers. Appends the line, UTF-8 encoded,
   to the file named by ZQ_LOG_FILE, or writes it to standard error. */
ZQ_LOG_API void ZQLogWrite(const QORWCHAR* format, ...);

/* Sends every later line to sink(line, user) instead; a null sink restores the default. */
typedef void (*ZQLogSink)(const QORWCHAR* line, void* user);
ZQ_LOG_API void ZQLogSetSink(ZQLogSink sink, void* user);

#ifdef __cplusplus
}
#endif
#endif
