// Row-by-row JPEG decoding and PNG encoding, for a host that resizes a picture file without
// holding the whole picture: the rows are those ImageLoad decodes and the file is the one
// ImageSave writes. Linux only (the Windows build's codecs are the system's, and a host there
// loads whole pictures). Every function is safe to call with a null handle.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qorimaging/ZQ_Bitmap.h"

extern "C" {

typedef struct ZQJpegRows ZQJpegRows;

// Starts decoding the JPEG at the start of `file` as ImageLoad decodes it, and gives its size.
// Null for anything else ImageLoad reads, or reads another way: not a JPEG, CMYK and YCCK (which
// it converts), more pixels than it takes, a header it cannot read.
ZQ_BITMAP_API ZQJpegRows* ZQJpegRowsOpen(std::FILE* file, int* width, int* height);
// Decodes the next `count` rows, top row first, as BGRA with alpha 255 into rows `pitch` bytes
// apart; 1 on success, 0 (and from then on) where ImageLoad would fail: coded data damaged or cut
// short, or fewer rows left.
ZQ_BITMAP_API int ZQJpegRowsRead(ZQJpegRows* rows, uint8_t* out, int pitch, int count);
ZQ_BITMAP_API void ZQJpegRowsClose(ZQJpegRows* rows);

typedef struct ZQPngRows ZQPngRows;

// Starts writing to `file` the PNG ImageSave writes for a width x height 32-bit bitmap whose
// alpha is 255 everywhere (opaque: 8-bit RGB) or not (RGBA); null when it cannot.
ZQ_BITMAP_API ZQPngRows* ZQPngRowsOpen(std::FILE* file, int width, int height, int opaque);
// Writes the next row, top row first, from width BGRA pixels; 1 on success, else 0 (and from
// then on).
ZQ_BITMAP_API int ZQPngRowsWrite(ZQPngRows* png, const uint8_t* bgra);
// After the last row: writes the end of the file and frees the writer; 1 when every byte was
// handed to the stream without error (the caller flushes and closes it).
ZQ_BITMAP_API int ZQPngRowsFinish(ZQPngRows* png);
// Frees the writer without finishing the file.
ZQ_BITMAP_API void ZQPngRowsClose(ZQPngRows* png);
}
