/* blur: the smallest program that uses QORImaging from C.

     blur IN OUT [RADIUS]

   Loads IN (PNG, JPEG, BMP, TIFF or GIF) into an image object, blurs it with BlurImage (the
   result grows by RADIUS on every side) and writes OUT as PNG. File names reach the libraries as
   UTF-16 (QORWCHAR, char16_t outside Windows); APathToUPath converts them from the locale's
   encoding. Every call reports failure by its result (0 or null); the reason is written as one
   line by the log library (standard error, or the file named by ZQ_LOG_FILE). */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include "qorimaging/QORImaging.h"
#include "qorimaging/QORImagingVersion.h"
#include "qorimaging/ZQ_Bitmap.h"

/* A UTF-16 copy of a file name, to release with free(); null on failure. */
static QORWCHAR* wide_path(const char* path) {
  const int chars = APathToUPath(path, NULL, 0); /* the size needed, terminator included */
  QORWCHAR* wide = chars > 0 ? malloc(sizeof(QORWCHAR) * (size_t)chars) : NULL;
  if (wide != NULL && APathToUPath(path, wide, chars) != chars) {
    free(wide);
    wide = NULL;
  }
  return wide;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: blur IN OUT [RADIUS]  (QORImaging %s)\n", QORIMAGING_VERSION_STRING);
    return 2;
  }
  setlocale(LC_ALL, ""); /* file names in the user's encoding (UTF-8 on most systems) */
  const int radius = argc == 4 ? atoi(argv[3]) : 4;
  QORWCHAR* in = wide_path(argv[1]);
  QORWCHAR* out = wide_path(argv[2]);
  void* src = ImageCreate();
  void* dst = ImageCreate();
  int status = 1;
  if (in == NULL || out == NULL || src == NULL || dst == NULL) {
    fprintf(stderr, "blur: out of memory or a file name not in the locale's encoding\n");
  } else if (!ImageLoad(src, in)) {
    fprintf(stderr, "blur: cannot read %s\n", argv[1]);
  } else if (!BlurImage(dst, src, radius)) { /* the destination comes first */
    fprintf(stderr, "blur: BlurImage failed (see the line above)\n");
  } else if (!ImageSave(dst, out, QOR_WIDE("image/png"))) {
    fprintf(stderr, "blur: cannot write %s\n", argv[2]);
  } else {
    printf("%s: %d x %d -> %s: %d x %d\n", argv[1], ImageGetWidth(src), ImageGetHeight(src),
           argv[2], ImageGetWidth(dst), ImageGetHeight(dst));
    status = 0;
  }
  ImageDestroy(dst);
  ImageDestroy(src);
  free(out);
  free(in);
  return status;
}
