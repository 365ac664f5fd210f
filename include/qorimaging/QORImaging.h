/* QORImaging: still-image operations on ZQ_Bitmap image objects (32-bit BGRA unless stated).
   Image arguments are opaque image-object pointers. Where an export takes a destination and a
   source, the destination comes first, with these exceptions, which take the source first:
   ippResize (src, dst), ResizeImageToFile and ResizeImageToFileOutOfProcess (src_path,
   dst_path), the path conversions APathToUPath and UPathToAPath (path, buffer), and the YV12
   exports (the source frame's arguments, then the destination's). Results are 1 for success and
   0 for failure, or a new image object (null on failure) that the caller releases with
   ImageDestroy. An image operation that fails also writes one line naming where and why to the
   log (ZQ_Log.h: standard error, the file named by ZQ_LOG_FILE, or a sink of the host's). */
#ifndef QORIMAGING_QORIMAGING_H
#define QORIMAGING_QORIMAGING_H

#include <stdint.h>
#include <stdio.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "qor_wchar.h"

#ifdef QOR_BUILDING_QORImaging
#define QORIMAGING_API QOR_API_EXPORT
#else
#define QORIMAGING_API QOR_API_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Threads: every export runs on the calling thread and starts none, unless the environment
   variable QOR_NUM_THREADS asks for a worker pool (a count above 1, or 0 / auto for every
   processor the process may run on). The library reads it once, when the first export that could
   split its work needs it, not when the library is loaded: a host may set it after loading and
   before its first call; later changes are not seen. */

/* A quadrangle: four vertices (x, y) in order; the whole W x H image is
   (0, 0), (W, 0), (W, H), (0, H). */
typedef double QORQuadrangle[4][2];

/* ---- Neighbourhood filters ---- */
/* Box blur of radius r; dst becomes (W + 2r) x (H + 2r). */
QORIMAGING_API int BlurImage(void* dst, void* src, int r);
QORIMAGING_API int BlurImageEx(void* dst, void* src, int r);
/* One of six smoothing operations chosen by mode, with strength n. */
QORIMAGING_API int SmoothImage(void* dst, void* src, int mode, int n);
/* n passes of the 3 x 3 sharpen. */
QORIMAGING_API int FilterSharpen(void* dst, void* src, int n);

/* ---- Morphology ---- */
QORIMAGING_API int DilateImage(void* dst, void* src, int r);
QORIMAGING_API int DilateImageI(void* image, int n);
QORIMAGING_API int ErodeImage(void* dst, void* src, int n);
QORIMAGING_API int MorphImage(void* dst, void* src, int operation);

/* ---- Colour ---- */
QORIMAGING_API int RGBToHLS(void* dst, void* src);
QORIMAGING_API int HLSToRGB(void* dst, void* src);
QORIMAGING_API int RGBToHSV(void* dst, void* src);
QORIMAGING_API int HSVToRGB(void* dst, void* src);
QORIMAGING_API int RGBToYUV420(uint8_t* y, int y_step, uint8_t* u, int u_step, uint8_t* v,
                               int v_step, void* src);
/* header: a 40-byte bitmap information header describing pixels. */
QORIMAGING_API int RGBToYUV420Ex(uint8_t* y, int y_step, uint8_t* u, int u_step, uint8_t* v,
                                 int v_step, const void* header, const void* pixels);
QORIMAGING_API int YUV420ToRGB(void* dst, const uint8_t* y, int y_step, const uint8_t* u,
                               int u_step, const uint8_t* v, int v_step);
QORIMAGING_API int YUV420ToARGB(void* dst, const uint8_t* y, int y_step, const uint8_t* u,
                                int u_step, const uint8_t* v, int v_step);
/* A new 32-bit image object of grey pixels (g, g, g, 255), or null. */
QORIMAGING_API void* RGBToGray(void* src);
QORIMAGING_API int RGB32ToGrayEx(uint8_t* dst, const uint8_t* src, int width, int height);

/* ---- Tone ---- */
QORIMAGING_API int GammaCorrect(void* dst, void* src);
QORIMAGING_API int HistEqualization(void* dst, void* src);
QORIMAGING_API int HistogramStretch(void* dst, void* src);
/* reference: three 32-bit integers (blue, green, red of the colour that should be grey). */
QORIMAGING_API int WhiteBalance(void* dst, void* src, const int* reference);
QORIMAGING_API int AutoWhiteBalance(void* dst, void* src);

/* ---- Geometry ---- */
/* Source first: src is resized into dst's size. mode 0 stretches src over dst, mode 1
   letter-boxes it. */
QORIMAGING_API int ippResize(void* src, void* dst, int mode);
QORIMAGING_API void* ippResizeScale(void* src, double x_factor, double y_factor);
QORIMAGING_API int ImageGeometry(void* dst, void* src, double angle, double shift_x, double shift_y,
                                 double scale_x, double scale_y);
QORIMAGING_API int ImageWarpAffineQuad(void* dst, void* src, const double dst_quad[4][2]);
QORIMAGING_API int ImageWarpAffineQuadEx(void* dst, void* src, const double dst_quad[4][2],
                                         const double src_quad[4][2]);
QORIMAGING_API int ImageWarpPerspectQuad(void* dst, void* src, const double dst_quad[4][2]);
QORIMAGING_API void* ippRotate(void* src, double angle);
QORIMAGING_API void* ippMirror(void* src, int mode);
QORIMAGING_API int ippMirrorEx(void* dst, void* src, int mode);
QORIMAGING_API void* ippCropRect(void* src, int x, int y, int width, int height);
QORIMAGING_API int MakeBorder(void* dst, void* src, int width, int height, int rows_after,
                              int columns_before);

/* ---- Compositing and bitmap utilities ---- */
QORIMAGING_API int ImageAlphaComp(void* dst, void* src, int x, int y);
QORIMAGING_API int ImageAlphaCompEx(void* dst, void* src, int x, int y, int operation);
QORIMAGING_API int HarfMergeImage(void* dst, void* left, void* right);
/* colour: four 32-bit integers (bytes 0, 1, 2 of the frame, then its alpha). */
QORIMAGING_API int MakeImageFrame(void* dst, void* src, const int* colour, int margin);
QORIMAGING_API void DIChangeAlphaWithValue(uint8_t* pixels, const void* header, uint8_t alpha);
QORIMAGING_API void DIMakeBlackOnTransPixel(void* dst, void* mask);
QORIMAGING_API int DIChangeContent(void* image, int width, int height, void* data);
QORIMAGING_API int DIReset(void* image);
/* A new 32-bit object from one of 1, 4, 8, 16, 24 or 32 bits per pixel, or null (also when the
   header's bit count is not the object's own). */
QORIMAGING_API void* ConvertImgTo32B(void* src);

/* ---- Files and metadata ---- */
/* QOR-SECTION files: ExifInfo record and GetExifInfo */
/* The EXIF facts of a JPEG file: 1196 bytes, fields at fixed byte offsets (noted on the
   right). Texts are NUL-terminated byte strings; a field no section of the file fills stays as
   the caller left it. Units are inches per unit (1 for an inch, 1/2.54 for a centimetre). */
typedef struct ExifInfo {
  char exifVersion[5];            /*    0: tag 0x9000 */
  char make[32];                  /*    5 */
  char model[40];                 /*   37 */
  char dateTimeOriginal[20];      /*   77: "YYYY-MM-DD hh:mm:ss" */
  unsigned char reserved[3];      /*   97: zero */
  int32_t height;                 /*  100: frame header */
  int32_t width;                  /*  104: frame header */
  int32_t orientation;            /*  108: 1 to 8, else 0 */
  int32_t isColor;                /*  112: 1 when the frame has 3 components */
  int32_t process;                /*  116: frame marker code, 0xC0 to 0xCF */
  int32_t flashUsed;              /*  120: 1 or 0 */
  float focalLength;              /*  124 */
  float exposureTime;             /*  128: seconds */
  float fNumber;                  /*  132 */
  float subjectDistance;          /*  136 */
  float sensorWidth;              /*  140: inches */
  float exposureBias;             /*  144 */
  int32_t lightSource;            /*  148 */
  int32_t meteringMode;           /*  152 */
  int32_t exposureProgram;        /*  156 */
  int32_t isoSpeed;               /*  160 */
  int32_t compressedBitsPerPixel; /*  164 */
  float focalPlaneXResolution;    /*  168 */
  float focalPlaneYResolution;    /*  172 */
  float focalPlaneUnitInches;     /*  176 */
  float xResolution;              /*  180 */
  float yResolution;              /*  184 */
  float resolutionUnitInches;     /*  188 */
  float brightness;               /*  192 */
  char comment[1000];             /*  196: first comment section, or the user comment */
} ExifInfo;

/* Reads the EXIF block of the JPEG file at path. info (may be null) receives the record;
   thumbnail (may be null) points to the caller's image-object pointer, which on success holds
   the decoded embedded thumbnail (an object passed in is reused) or null when the file has
   none. Returns 1, or 0 when the file cannot be read or has no readable EXIF block (the
   caller's data untouched) or when the thumbnail could not be extracted (info is filled). */
QORIMAGING_API int GetExifInfo(const QORWCHAR* path, ExifInfo* info, void** thumbnail);
/* QOR-END files */
/* The pixel size of a PNG, JPEG, BMP, TIFF or GIF file from its header (ZQ_MediaInfoLib's
   GetImageSize): 1 and the size, or 0 with width and height untouched. */
QORIMAGING_API int GetImageInfo(const QORWCHAR* path, int* width, int* height);
/* Decodes src_path, scales it by the smaller of max_width / W and max_height / H (a picture
   smaller than the box grows), makes each side even and writes dst_path as PNG whatever its
   extension. The file is replaced only once the whole new one is written. Returns false, writing
   nothing, when the source cannot be decoded, the box leaves no pixels, the file cannot be
   written, or dst_path names something other than a regular file (a FIFO, device, folder or
   symbolic link is refused, never replaced or followed). */
QORIMAGING_API bool ResizeImageToFile(const QORWCHAR* src_path, const QORWCHAR* dst_path,
                                      int max_width, int max_height);
/* The same in the worker DarorOvuv.exe, found beside the calling process's executable; waits for
   it to end. True when the worker started (its own result is not looked at). */
QORIMAGING_API bool ResizeImageToFileOutOfProcess(const QORWCHAR* src_path,
                                                  const QORWCHAR* dst_path, int max_width,
                                                  int max_height);
/* Path conversions with the system's ANSI code page; the terminator is converted and counted, a
   buffer size of 0 returns the size needed, too small a buffer gives 0. Text that has no exact
   counterpart (bytes the code page does not define, an unpaired UTF-16 surrogate, a character
   the code page lacks) also gives 0: no replacement character is ever put in its place, so a
   converted path names the same file or nothing. */
QORIMAGING_API int APathToUPath(const char* path, QORWCHAR* buffer, int buffer_chars);
QORIMAGING_API int UPathToAPath(const QORWCHAR* path, char* buffer, int buffer_bytes);
/* Wide paths that the file system cannot be handed exactly (an unpaired surrogate where names
   are UTF-8) are refused by every export taking one, with its failure value; the readers
   (GetExifInfo, GetImageInfo, ResizeImageToFile's source) read regular files only and never
   wait on a FIFO or device.
   fopen by wide path and mode ("rb", "wb"); the caller closes the stream with fclose. */
QORIMAGING_API FILE* VanOpenFile(const QORWCHAR* path, const QORWCHAR* mode);
/* Deletes the file (never a folder): 1 on success, 0 when it could not. */
QORIMAGING_API int VanRemoveFile(const QORWCHAR* path);

/* ---- Planar YUV ---- */
/* QOR-SECTION yuv: YuvFrameDesc record, YUVImageResizeYV12, YUVImageRotateYV12 */
#include "ZQ_Image.h"

/* A YV12 frame's geometry: 40 bytes, fields at fixed byte offsets (noted on the right). Sizes
   are the luma plane's; each chroma plane has half of every width, height, x and y (truncated
   toward zero). */
typedef struct YuvFrameDesc {
  void* data;     /*  0: not read */
  int32_t width;  /*  8: luma samples per row */
  int32_t height; /* 12: luma rows */
  int32_t step;   /* 16: not read */
  int32_t unused; /* 20: not read */
  ZQRect roi;     /* 24: region of interest */
} YuvFrameDesc;

/* Resizes the source region of each plane into the destination region: luma, the extra plane
   (only when both its pointers are non-null and both its pitches above 0), chroma plane 2 (U),
   chroma plane 1 (V). mode: 0 or 2 linear, 3 cubic, 1 nearest scaled down further by
   min / max of the destination region's sides unless angle is a multiple of 180 (so that the
   picture still fits after a quarter turn); other modes write nothing. A destination region is
   cut to its plane (one that starts outside writes nothing there). Returns 0 without writing
   when a descriptor is null or the destination region is under 2 x 2, else 1. */
QORIMAGING_API int YUVImageResizeYV12(const YuvFrameDesc* src, const uint8_t* src_y,
                                      const uint8_t* src_v, const uint8_t* src_u, int src_y_pitch,
                                      int src_v_pitch, int src_u_pitch, const YuvFrameDesc* dst,
                                      uint8_t* dst_y, uint8_t* dst_v, uint8_t* dst_u,
                                      int dst_y_pitch, int dst_v_pitch, int dst_u_pitch, int mode,
                                      int angle, const uint8_t* src_extra, int src_extra_pitch,
                                      uint8_t* dst_extra, int dst_extra_pitch);

/* Turns each plane of the source frame (packed rows: the luma source's step is its region's
   width, every other plane's its own width) by angle 90 or 270 into the destination frame,
   whose width and height are the source's height and width; the pitch arguments are not used.
   mode 0 or 2 interpolates linearly, any other mode takes the nearest sample. Other angles
   write nothing. Returns 0 without writing when a descriptor is null or the destination region
   is under 2 x 2, else 1. */
QORIMAGING_API int YUVImageRotateYV12(const YuvFrameDesc* src, const uint8_t* src_y,
                                      const uint8_t* src_v, const uint8_t* src_u, int unused_5,
                                      int unused_6, int unused_7, const YuvFrameDesc* dst,
                                      uint8_t* dst_y, uint8_t* dst_v, uint8_t* dst_u, int unused_12,
                                      int unused_13, int unused_14, int mode, int angle);
/* QOR-END yuv */

#ifdef __cplusplus
}
#endif
#endif
