/* ZQ_Image: resampling and rotation of one 8-bit single-channel plane (a luma or chroma plane of
   a planar YUV frame). Planes are addressed by the pointer of their pixel (0, 0) and a row step
   in bytes; sizes and rectangles are in samples. Results: 0 on success, a negative ZQ_STS_ code
   for bad arguments (nothing written), a positive one when nothing lands in the destination. */
#ifndef QORIMAGING_ZQ_IMAGE_H
#define QORIMAGING_ZQ_IMAGE_H

#include <stdint.h>

#include "qor_wchar.h"

#ifdef QOR_BUILDING_ZQ_Image
#define ZQ_IMAGE_API QOR_API_EXPORT
#else
#define ZQ_IMAGE_API QOR_API_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Width and height of a whole plane (same layout as the primitive layer's size). */
typedef struct ZQSize {
  int32_t width;
  int32_t height;
} ZQSize;

/* A rectangle of a plane: top-left sample x, y, then width and height. */
typedef struct ZQRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
} ZQRect;

/* Interpolation codes. */
enum { ZQ_INTERP_NEAREST = 1, ZQ_INTERP_LINEAR = 2, ZQ_INTERP_CUBIC = 4 };

/* Results. */
enum {
  ZQ_STS_OK = 0,
  ZQ_STS_NOTHING_WRITTEN = 1, /* the mapped source misses the destination */
  ZQ_STS_NULL_POINTER = -1,
  ZQ_STS_SIZE = -2,          /* a size or rectangle that is empty, negative or misses the plane */
  ZQ_STS_STEP = -3,          /* a step below 1 */
  ZQ_STS_FACTOR = -4,        /* a factor not finite or not above 0 */
  ZQ_STS_INTERPOLATION = -5, /* not 1, 2 or 4 */
  ZQ_STS_OUT_OF_RANGE = -6,  /* an angle or shift that is not finite or too large */
  ZQ_STS_NO_MEMORY = -7,
  ZQ_STS_RECT = -8 /* a clipped source under 2 x 2 where interpolation needs 2 x 2 */
};

/* Ordinal 2. Resamples the source rectangle (clipped to the plane) by the factors into the
   destination region at dst (its first sample), dst_size samples large. Destination sample
   centres X + 0.5 map to source position (X + 0.5) / x_factor - 0.5 + src_rect.x, likewise in y;
   linear and cubic widen their kernels by 1 / factor when reducing (antialiased), nearest picks
   the sample under the centre. Only the mapped part of the region, rounded to whole samples, is
   written; the rest keeps its bytes. Taps beyond the plane repeat its edge samples. */
ZQ_IMAGE_API int PlaneResize(const uint8_t* src, ZQSize src_size, int src_step,
                             const ZQRect* src_rect, uint8_t* dst, int dst_step, ZQSize dst_size,
                             double x_factor, double y_factor, int interpolation);

/* Ordinal 6. Rotates the source rectangle (clipped to the plane) about the origin by angle
   degrees, then shifts it: sample (x, y), taken as the integer point (x, y), goes to
   (x cos a + y sin a + x_shift, -x sin a + y cos a + y_shift): with row 0 shown on top, a
   positive angle turns counter-clockwise. Every destination sample inside
   dst_rect whose point the moved rectangle covers is written (from the source by nearest or
   linear interpolation); the rest keeps its bytes. Quarter turns with integral shifts move
   samples exactly. */
ZQ_IMAGE_API int PlaneRotate(const uint8_t* src, ZQSize src_size, int src_step,
                             const ZQRect* src_rect, uint8_t* dst, int dst_step,
                             const ZQRect* dst_rect, double angle, double x_shift, double y_shift,
                             int interpolation);

#ifdef __cplusplus
}
#endif
#endif
