/* ZQ_Bitmap: image objects holding one device-independent bitmap (40-byte info header,
   colour table for 1, 4 and 8 bits per pixel, rows stored bottom-up). */
#ifndef QORIMAGING_ZQ_BITMAP_H
#define QORIMAGING_ZQ_BITMAP_H

#include <stdint.h>

#include "qor_wchar.h"

#ifdef QOR_BUILDING_ZQ_Bitmap
#define ZQ_BITMAP_API QOR_API_EXPORT
#else
#define ZQ_BITMAP_API QOR_API_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A new object without a bitmap; null when memory runs out. */
ZQ_BITMAP_API void* ImageCreate(void);
/* Frees the object and its bitmap; null does nothing. */
ZQ_BITMAP_API void ImageDestroy(void* image);
/* Decodes a PNG, JPEG, uncompressed BMP, TIFF (its first page) or GIF (its first frame, on the
   file's logical screen) into a 32-bit bitmap (alpha 255 where the file has none); 1 on success,
   else 0 and no bitmap. A file whose data is cut short or damaged, or cannot hold the picture its
   header claims, is refused before that picture is allocated; ImageGetLastError says why. */
ZQ_BITMAP_API int ImageLoad(void* image, const QORWCHAR* path);
/* Encodes the bitmap by MIME type ("image/png", "image/jpeg" at quality 90, "image/bmp",
   "image/tiff"); JPEG takes another quality as a parameter of the type, "image/jpeg; quality=N"
   (N from 1 to 100; any other parameter fails). PNG, JPEG and TIFF need 32 bits per pixel, BMP
   takes any depth. 1 only when the whole file was written; a file left incomplete by a failed
   write is removed. */
ZQ_BITMAP_API int ImageSave(void* image, const QORWCHAR* path, const QORWCHAR* mime_type);
/* Why the calling thread's last ImageLoad or ImageSave failed, as one short UTF-8 phrase ("no
   such file", "truncated JPEG", "TIFF strip 3 of 4 is missing", "unknown type 'image/foo'",
   "cannot create the file (no such folder)"...); "" when that call succeeded or none was made.
   The text is the thread's own and stays valid until its next ImageLoad, ImageLoadScaled or
   ImageSave. Loads and saves write no log line: this is where their reason is found. */
ZQ_BITMAP_API const char* ImageGetLastError(void);
/* (Re)makes a zero-filled bitmap of 1, 4, 8, 16, 24 or 32 bits per pixel; 1 on success, 0 (and no
   bitmap) for a bad depth, a negative size or one whose pitch or pixel bytes do not fit a signed
   32-bit value. Width or height 0 gives a bitmap without pixels. */
ZQ_BITMAP_API int ImageAllocate(void* image, int width, int height, int bits_per_pixel);
/* The 40-byte info header followed by the colour table; null without a bitmap. */
ZQ_BITMAP_API void* ImageGetHeader(void* image);
/* Row 0 (the bottom row) of the pixels; null without a bitmap or without pixels. */
ZQ_BITMAP_API void* ImageGetBits(void* image);
/* Bytes per row; 0 without a bitmap. */
ZQ_BITMAP_API int ImageGetPitch(void* image);
/* Bits per pixel; 0 without a bitmap. */
ZQ_BITMAP_API int ImageGetBitCount(void* image);
/* Width in pixels; 0 without a bitmap. */
ZQ_BITMAP_API int ImageGetWidth(void* image);
/* Height in rows; 0 without a bitmap. */
ZQ_BITMAP_API int ImageGetHeight(void* image);
/* Sets every 32-bit pixel to the value; 0 when the object holds no 32-bit pixels. */
ZQ_BITMAP_API int ImageFill(void* image, uint32_t value);
/* Makes a 32-bit bitmap of that size holding a copy of the data (pitch width x 4, rows in
   memory order; null data gives zeros); 1 on success, else 0 and no bitmap as for ImageAllocate.
   The data may be the object's own pixels. */
ZQ_BITMAP_API int ImageSetContent(void* image, int width, int height, const void* data);
/* Re-makes the bitmap at that size and depth, zero-filled, as ImageAllocate does; the pointer is
   not read. 1 on success, 0 on failure. */
ZQ_BITMAP_API int ImageReset(void* image, int width, int height, void* pointer, int bits_per_pixel);

/* Metadata: an object keeps the EXIF block and the ICC profile of the file it was loaded from
   (JPEG: the first APP1 "Exif" segment's TIFF block, after its "Exif\0\0" header, and the
   profile of the APP2 segments; PNG: the iCCP profile), and ImageSave writes them back: JPEG
   both (an EXIF block too large for one segment is left out), PNG the profile (iCCP). A profile
   is written only when it describes RGB data, as the saved pixels are. A bitmap made anew
   (ImageAllocate, ImageSetContent, ImageReset, a failed load) carries none. */
#define ZQ_METADATA_EXIF 1
#define ZQ_METADATA_ICC 2

/* Loads as ImageLoad, except that a JPEG is decoded at the smallest of the decoder's scales
   1/8, 2/8, ... 8/8 whose size (each side rounded up) is at least min_width x min_height, which
   is much faster for a small result. Where the platform's decoder cannot scale (Windows), and for
   other formats, the full size. 1 on success, else 0 and no bitmap. */
ZQ_BITMAP_API int ImageLoadScaled(void* image, const QORWCHAR* path, int min_width, int min_height);
/* Reads the metadata of a JPEG or PNG file from its header alone (no pixels are decoded) into
   the object, which then carries exactly the file's (maybe none); its bitmap stays as it is. 1
   when the header was read, else 0 and the metadata unchanged (always 0 on Windows, whose
   decoder keeps none). */
ZQ_BITMAP_API int ImageReadMetadata(void* image, const QORWCHAR* path);
/* The byte count of the object's metadata of that kind (ZQ_METADATA_EXIF or ZQ_METADATA_ICC),
   copied into buffer when size is at least that; 0 when it has none, -1 for a bad argument. */
ZQ_BITMAP_API int ImageGetMetadata(void* image, int kind, void* buffer, int size);
/* Replaces the object's metadata of that kind by a copy of size bytes of data; size 0 removes
   it. 1 on success, 0 for a bad argument or no memory (the metadata then unchanged). */
ZQ_BITMAP_API int ImageSetMetadata(void* image, int kind, const void* data, int size);
/* Gives dst the metadata src carries, every kind (dst keeps none of its own); 1 on success, 0 for a
   null object. The two may be the same. */
ZQ_BITMAP_API int ImageCopyMetadata(void* dst, void* src);
/* Sets the orientation field of the object's EXIF block (1: stored upright, up to 8); for pixels
   turned upright by their orientation. 1 when the block has the field, else 0. */
ZQ_BITMAP_API int ImageSetExifOrientation(void* image, int orientation);
/* Removes the thumbnail from the object's EXIF block (its directory unlinked, its bytes cut off
   where they end the block): it shows the loaded picture, not a changed one. 1 when the object
   then has no EXIF thumbnail (or no EXIF block), 0 when its block does not parse. */
ZQ_BITMAP_API int ImageDropExifThumbnail(void* image);

#ifdef __cplusplus
}
#endif
#endif
