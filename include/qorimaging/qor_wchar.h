/* QORWCHAR: the UTF-16 code unit of every wide path and string at the library boundary. */
#ifndef QORIMAGING_QOR_WCHAR_H
#define QORIMAGING_QOR_WCHAR_H

#ifdef _WIN32
#include <wchar.h>
typedef wchar_t QORWCHAR;
#elif defined(__cplusplus)
typedef char16_t QORWCHAR;
#else
#include <uchar.h>
typedef char16_t QORWCHAR;
#endif

/* A wide string literal of QORWCHAR. */
#ifdef _WIN32
#define QOR_WIDE_(s) L##s
#else
#define QOR_WIDE_(s) u##s
#endif
#define QOR_WIDE(s) QOR_WIDE_(s)

#if defined(_WIN32)
#define QOR_API_EXPORT __declspec(dllexport)
#define QOR_API_IMPORT __declspec(dllimport)
#else
#define QOR_API_EXPORT __attribute__((visibility("default")))
#define QOR_API_IMPORT
#endif

#endif
