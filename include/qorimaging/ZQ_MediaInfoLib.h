/* ZQ_MediaInfoLib: facts about media files read from their headers alone. */
#ifndef QORIMAGING_ZQ_MEDIAINFOLIB_H
#define QORIMAGING_ZQ_MEDIAINFOLIB_H

#include "qor_wchar.h"

#ifdef QOR_BUILDING_ZQ_MediaInfoLib
#define ZQ_MEDIAINFOLIB_API QOR_API_EXPORT
#else
#define ZQ_MEDIAINFOLIB_API QOR_API_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel size of the PNG, JPEG, BMP, TIFF (first page) or GIF (logical screen) file at path, read
   from its header without decoding the picture. Returns 1 and fills width and height (both at least
   1); returns 0 and leaves them untouched when the file cannot be read, is of another kind, or its
   header is truncated or states an impossible size. */
ZQ_MEDIAINFOLIB_API int GetImageSize(const QORWCHAR* path, int* width, int* height);

#ifdef __cplusplus
}
#endif
#endif
