/* QORImaging: still-image operations on ZQ_Bitmap image objects (32-bit BGRA unless stated).
   Image arguments are opaque image-object pointers. Where an export takes a destination and a
   source, the destination comes first, with these exceptions, which take the source first:
   ippResize (src, dst), ResizeImageToFile and ResizeImageToFileOutOfProcess (src_path,
   dst_path), the path conversions APathToUPath and UPathToAPath (path, buffer), and the YV12
   exports (the source frame's arguments, then the destination's). Results are 1 for success and
   0 for failure, or a new image object (null on failure) that the caller releases with
   ImageDestroy. An image operation that fails also writes one line naming where and why to the
   log (ZQ_Log.h: standard error, the file named by ZQ_LOG_FILE, or a sink of the host's).

   Coordinates. Images store their rows bottom row first: pixel (x, y) is column x of stored row
   y, and stored row 0 is the bottom row of the picture as displayed. Every x, y, rectangle and
   quadrangle below counts that way (from the bottom-left) unless its comment says "as
   displayed" (ImageAlphaComp's placement counts from the top-left).

   Angles are in degrees. On image objects a positive angle turns the picture clockwise as
   displayed, a negative one counter-clockwise (ImageGeometry, ippRotate); the YV12 frames, whose
   planes are stored top row first, turn counter-clockwise for 90 and clockwise for 270
   (YUVImageRotateYV12).

   In place. "dst may be src" below means the same object may be passed as both, with the same
   result as into a separate destination; "dst must not be src" means the call then returns 0
   and changes nothing. A destination whose pixels overlap the source's in any other way is
   outside the contract. Exports that make a new object, or write caller buffers, say so. */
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
/* W x H is the source's size throughout. Unless said otherwise the destination must hold 32-bit
   pixels and be at least as large as the source; only its W x H region is written. */
/* Box blur of radius r (r >= 0) on a grown canvas: dst is re-made at (W + 2r) x (H + 2r) and
   receives the source surrounded by r repeated edge pixels, box-blurred with a (2r + 1)-pixel
   square window; windows reaching past that margin count transparent black (0 in all four
   bytes). dst must not be src (re-making it would free the source). */
QORIMAGING_API int BlurImage(void* dst, void* src, int r);
/* Box blur of radius r (r >= 0) fading out: dst is re-made at (W + 2r) x (H + 2r); its pixel
   (x, y) is the mean of the (2r + 1) x (2r + 1) source window centred on source pixel (x, y),
   pixels outside the source counting 0 in all four bytes (alpha included). So the source's own
   area is the first W columns and H rows, the blur fades over the next r, and the last r
   columns and rows are 0. dst must not be src. */
QORIMAGING_API int BlurImageEx(void* dst, void* src, int r);
/* One of six smoothing operations, chosen by mode, with strength n (0 or more; a negative n
   returns 0). Edges are handled by repeating the source's edge pixels.
     mode  operation                                  n is
     0     box filter, (2n + 1) x (2n + 1) mean        the radius
     1     square median, (2n + 1) x (2n + 1)          the radius
     2     horizontal 3-tap median                     the number of passes
     3     vertical 3-tap median                       the number of passes
     4     5-point cross median (3 x 3 plus shape);    the number of passes
           the destination is first filled opaque black
     5     3 x 3 Gaussian                              the number of passes
     other (negative ones too) as mode 1
   Within a pass, modes 2 to 4 work in place in storage order: each value sees the already
   filtered values to its left and in the rows stored before it. n = 0 copies the source. dst
   may be src. */
QORIMAGING_API int SmoothImage(void* dst, void* src, int mode, int n);
/* n passes (n >= 0) of the 3 x 3 sharpen (-1 around, 16 at the centre, over 8), the border
   repeated once before the first pass; n = 0 copies the source. dst may be src. */
QORIMAGING_API int FilterSharpen(void* dst, void* src, int n);

/* ---- Morphology ---- */
/* All use the 3 x 3 square neighbourhood on all four bytes (maximum for dilation, minimum for
   erosion) unless said otherwise; the outermost one-pixel frame of the image written is never
   changed. */
/* Dilation by a (2r + 1) x (2r + 1) square (r >= 0). r = 0 copies the source (into a W x H
   destination made when dst has no pixels); r = 1 dilates into the inner region of dst, made
   at (W + 2) x (H + 2) when it has no pixels; r >= 2 re-makes dst at (W + 2r) x (H + 2r) with
   the source at (r, r), dilated r times, each pass one pixel wider. Pixels the source does not
   reach keep the canvas's initial transparent black. dst may be src for r = 0 and 1; for
   r >= 2 dst must not be src. */
QORIMAGING_API int DilateImage(void* dst, void* src, int r);
/* n passes of the 3 x 3 dilation of image in place (its one-pixel frame unchanged); n <= 0
   changes nothing and returns 1. */
QORIMAGING_API int DilateImageI(void* image, int n);
/* n passes (n >= 0) of the 3 x 3 erosion of the inner region (1, 1) to (W - 2, H - 2); the
   destination's one-pixel frame keeps its content. n = 0 copies the source. dst may be src. */
QORIMAGING_API int ErodeImage(void* dst, void* src, int n);
/* One 3 x 3 operation on the inner region (1, 1) to (W - 2, H - 2), chosen by operation:
     0  opening (erosion, then dilation), all four bytes
     1  closing (dilation, then erosion), all four bytes
     2  gradient (dilation minus erosion); then every pixel's alpha copied from the source
     3  dilation of bytes 0 to 2 (alpha kept)
     4  erosion of bytes 0 to 2 (alpha kept)
     other: 0, with a log line
   dst may be src. */
QORIMAGING_API int MorphImage(void* dst, void* src, int operation);

/* ---- Colour ---- */
/* The HLS and HSV conversions write the source's W x H region of dst (at least as large).
   RGBToHLS reads red from byte 2 and blue from byte 0 as stored; HLSToRGB, RGBToHSV and
   HSVToRGB take byte 0 as red and byte 2 as blue. So HLSToRGB of RGBToHLS's result gives the
   picture with red and blue exchanged, by definition. RGBToHLS and HLSToRGB keep dst's alpha;
   RGBToHSV and HSVToRGB make it 255 (and any part of dst outside the region opaque black).
   RGBToHLS writes hue, lightness and saturation to bytes 0, 1 and 2, RGBToHSV hue, saturation
   and value; the reverse conversions read them so. dst may be src. */
QORIMAGING_API int RGBToHLS(void* dst, void* src);
QORIMAGING_API int HLSToRGB(void* dst, void* src);
QORIMAGING_API int RGBToHSV(void* dst, void* src);
QORIMAGING_API int HSVToRGB(void* dst, void* src);
/* The YUV 4:2:0 conversions: planes of caller-owned bytes, Y one sample per pixel, U (Cb) and
   V (Cr) one per 2 x 2 block, steps in bytes (not negative); plane row 0 is the top row of the
   picture (the bitmap's last stored row). RGBToYUV420 and RGBToYUV420Ex leave an odd last row
   or column out. */
QORIMAGING_API int RGBToYUV420(uint8_t* y, int y_step, uint8_t* u, int u_step, uint8_t* v,
                               int v_step, void* src);
/* header: a 40-byte bitmap information header describing pixels. */
QORIMAGING_API int RGBToYUV420Ex(uint8_t* y, int y_step, uint8_t* u, int u_step, uint8_t* v,
                                 int v_step, const void* header, const void* pixels);
QORIMAGING_API int YUV420ToRGB(void* dst, const uint8_t* y, int y_step, const uint8_t* u,
                               int u_step, const uint8_t* v, int v_step);
QORIMAGING_API int YUV420ToARGB(void* dst, const uint8_t* y, int y_step, const uint8_t* u,
                                int u_step, const uint8_t* v, int v_step);
/* A new 32-bit image object of grey pixels (g, g, g, 255), or null. The grey weighs byte 0 by
   0.299 and byte 2 by 0.114: blue counts as other libraries count red, by definition. */
QORIMAGING_API void* RGBToGray(void* src);
/* The same grey, one byte per pixel, from width x height packed 32-bit pixels into dst (the
   two buffers must not overlap). */
QORIMAGING_API int RGB32ToGrayEx(uint8_t* dst, const uint8_t* src, int width, int height);

/* ---- Tone ---- */
/* Each writes the source's W x H pixels into dst (32 bits, at least as large), remapping bytes
   0 to 2 and copying alpha. dst may be src for all five. */
/* Bytes 0 to 2 through the fixed Rec. 709 transfer curve (a 256-entry table: 0 -> 0, 1 -> 4,
   16 -> 55, 128 -> 180, 255 -> 255), which lifts the shadows; alpha copied. A failure (an empty
   source) is logged. */
QORIMAGING_API int GammaCorrect(void* dst, void* src);
/* Histogram equalisation over the three colour bytes together (one shared histogram). */
QORIMAGING_API int HistEqualization(void* dst, void* src);
/* Linear stretch of the colour bytes between the histogram's 0.5 % cut points (a copy when
   they are already 0 and 255). */
QORIMAGING_API int HistogramStretch(void* dst, void* src);
/* reference: three 32-bit integers (bytes 0, 1, 2 of the colour that should be grey). Every
   colour byte is shifted by a constant (saturated) so that the reference becomes grey of its own
   luma. */
QORIMAGING_API int WhiteBalance(void* dst, void* src, const int* reference);
/* Estimates a colour cast from near-white pixels; when it is clear, shifts the channels so that
   their means become grey, else copies the picture. */
QORIMAGING_API int AutoWhiteBalance(void* dst, void* src);

/* ---- Geometry ---- */
/* Source first: src is resized into dst's size (antialiased linear). mode 0 stretches src
   over dst, mode 1 letter-boxes it: scaled by one factor to fit and centred, the rest of dst
   keeping its pixels; any other mode returns 0. dst may be src (then a copy). */
QORIMAGING_API int ippResize(void* src, void* dst, int mode);
/* A new image of round(W x x_factor) by round(H x y_factor) pixels (antialiased linear), or
   null. */
QORIMAGING_API void* ippResizeScale(void* src, double x_factor, double y_factor);
/* Scales the picture about the source's centre by scale_x, scale_y, turns it by angle degrees
   (positive: clockwise as displayed) and moves it by shift_x along the rows and shift_y toward
   stored row 0 (down as displayed), into dst (linear, edges smoothed). Pixels of dst the
   picture does not reach keep their bytes. The same object as both runs, but unlike a separate
   destination's, its result reads back pixels already written: give a separate destination. */
QORIMAGING_API int ImageGeometry(void* dst, void* src, double angle, double shift_x, double shift_y,
                                 double scale_x, double scale_y);
/* The whole source carried onto the quadrangle dst_quad of dst by the affine map of its first
   three vertices (a fourth that does not fit is not honoured; a self-crossing quadrangle fails).
   Vertices are (x, y) with y counted in stored rows, from the bottom. Pixels outside keep their
   bytes. In place as ImageGeometry. */
QORIMAGING_API int ImageWarpAffineQuad(void* dst, void* src, const double dst_quad[4][2]);
/* The quadrangle src_quad of the source carried onto dst_quad (edges smoothed when src_quad
   lies inside the image). In place as ImageGeometry. */
QORIMAGING_API int ImageWarpAffineQuadEx(void* dst, void* src, const double dst_quad[4][2],
                                         const double src_quad[4][2]);
/* The whole source carried onto dst_quad by the projective map of all four vertices. In place
   as ImageGeometry. */
QORIMAGING_API int ImageWarpPerspectQuad(void* dst, void* src, const double dst_quad[4][2]);
/* A new image holding the source turned by angle degrees (positive: clockwise as displayed,
   negative: counter-clockwise), just large enough to hold it, or null. Right angles move pixels
   exactly; other angles interpolate and leave the corners as the new image was made
   (transparent black). */
QORIMAGING_API void* ippRotate(void* src, double angle);
/* A new mirrored image, or null. mode:
     0  left to right (each row reversed)
     1  top to bottom (the row order reversed)
     2  both (a half turn)
     other: as 1 */
QORIMAGING_API void* ippMirror(void* src, int mode);
/* The same into dst, which must have the source's width and height; mode as for ippMirror.
   dst may be src. */
QORIMAGING_API int ippMirrorEx(void* dst, void* src, int mode);
/* A new width x height image copied from the source's rectangle whose bottom-left pixel is
   column x of stored row y (y counts from the bottom row), or null. The rectangle must lie
   inside the source; an empty one fails with a log line. */
QORIMAGING_API void* ippCropRect(void* src, int x, int y, int width, int height);
/* Places the source in dst with repeated edges: dst keeps its size; the region filled is dst's
   bottom-left width x height pixels (-1 for dst's whole width or height; a larger value is cut
   to dst). The source lands columns_before columns from the left and rows_after rows below
   dst's top row (its bottom row at stored row dst height - rows_after - source height, so y
   counts from the bottom row); every other pixel of the region repeats the nearest source edge
   pixel. Borders that do not fit fail with a log line. dst may be src (nothing then moves). */
QORIMAGING_API int MakeBorder(void* dst, void* src, int width, int height, int rows_after,
                              int columns_before);

/* ---- Compositing and bitmap utilities ---- */
/* Composes the overlay src onto the background dst with its top-left corner at column x and
   row y of dst counted from dst's top-left as displayed (negative values allowed); only the
   overlap is written, in place. The over operation: colour comes out premultiplied by the
   result's alpha. No overlap fails with a log line. dst may be src. */
QORIMAGING_API int ImageAlphaComp(void* dst, void* src, int x, int y);
/* The same with a chosen operation (A is the overlay, B the background, unless said):
      0  over          6  over, premultiplied input
      1  in            7  in, premultiplied input
      2  out           8  out, premultiplied input
      3  atop          9  atop, premultiplied input
      4  xor          10  xor, premultiplied input
      5  plus         11  plus, premultiplied input
   Operations 0 to 5 take straight colour and give colour premultiplied by the result's alpha;
   6 to 11 take colour already premultiplied. For in and out (1, 2, 7, 8) the roles are
   exchanged: the background is kept inside (in) or outside (out) the overlay's coverage, and the
   overlay's colour does not enter it. Another operation fails with a log line. dst may be
   src. */
QORIMAGING_API int ImageAlphaCompEx(void* dst, void* src, int x, int y, int operation);
/* Lays left and right side by side in dst: each is scaled, keeping its shape, to fit its half
   of dst (W / 2 x H) and centred there, through ImageWarpAffineQuad. Pixels outside both keep
   their bytes. Returns the right half's result (a failing left half is logged but not
   returned). Both halves must have a height above 0; neither may be dst (the warp would read
   pixels it has already written). */
QORIMAGING_API int HarfMergeImage(void* dst, void* left, void* right);
/* colour: four 32-bit integers (bytes 0, 1, 2 of the frame, then its alpha, 0 to 255). dst is
   re-made at (W + 2 margin) x (H + 2 margin) holding the frame layer: the colour over the
   source's opaque shape (alpha above 50) widened by margin and smoothed, with soft edges in
   alpha; other pixels as made (transparent black). The source itself is not drawn. margin 0
   makes dst a copy; a negative margin returns 0. dst may be src. */
QORIMAGING_API int MakeImageFrame(void* dst, void* src, const int* colour, int margin);
/* Sets the alpha byte of every pixel of a raw 32-bit bitmap (pixels, and the 40-byte bitmap
   information header giving its width and height) to alpha, in place; a negative (top-down)
   height changes nothing. */
QORIMAGING_API void DIChangeAlphaWithValue(uint8_t* pixels, const void* header, uint8_t alpha);
/* Makes every pixel of dst opaque black (0xFF000000) where the mask's pixel at the same place
   (stored rows) has alpha 0. Both hold 32-bit pixels, the mask at least as large as dst; the
   mask may be dst. */
QORIMAGING_API void DIMakeBlackOnTransPixel(void* dst, void* mask);
/* Replaces the image's content by a copy of width x height 32-bit pixels at data (rows of
   width x 4 bytes, stored bottom row first; null data gives zeros); an object without a bitmap
   first gets a 1 x 1 one. data may be the object's own pixels. Always returns 1: check the new
   size with ImageGetWidth and ImageGetHeight. */
QORIMAGING_API int DIChangeContent(void* image, int width, int height, void* data);
/* Re-makes the image as a single transparent black 32-bit pixel; ImageReset's result. */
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
   min / max of the destination region's sides unless angle (degrees) is a multiple of 180 (so
   that the picture still fits after a quarter turn); other modes write nothing. A destination
   region is cut to its plane (one that starts outside writes nothing there). Returns 0 without
   writing when a descriptor is null or the destination region is under 2 x 2, else 1. Source and
   destination planes must not overlap. */
QORIMAGING_API int YUVImageResizeYV12(const YuvFrameDesc* src, const uint8_t* src_y,
                                      const uint8_t* src_v, const uint8_t* src_u, int src_y_pitch,
                                      int src_v_pitch, int src_u_pitch, const YuvFrameDesc* dst,
                                      uint8_t* dst_y, uint8_t* dst_v, uint8_t* dst_u,
                                      int dst_y_pitch, int dst_v_pitch, int dst_u_pitch, int mode,
                                      int angle, const uint8_t* src_extra, int src_extra_pitch,
                                      uint8_t* dst_extra, int dst_extra_pitch);

/* Turns each plane of the source frame (packed rows: the luma source's step is its region's
   width, every other plane's its own width) by angle 90 (counter-clockwise as displayed, the
   planes' row 0 on top) or 270 (clockwise) into the destination frame, whose width and height
   are the source's height and width; the pitch arguments are not used.
   mode 0 or 2 interpolates linearly, any other mode takes the nearest sample. Other angles
   write nothing. Returns 0 without writing when a descriptor is null or the destination region
   is under 2 x 2, else 1. Source and destination planes must not overlap. */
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
