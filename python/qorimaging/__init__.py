"""qorimaging: the QORImaging library's still-image operations on numpy arrays.

    import cv2, qorimaging
    img = cv2.imread("photo.jpg")                  # BGR, the library's own order
    out = qorimaging.blur(img, 4)

    from PIL import Image
    rgb = Image.open("photo.jpg")                  # anything with the array interface
    out = qorimaging.rotate(rgb, 90, order="RGB")  # Pillow, scikit-image: order="RGB"

One function per `qorimg` command that turns pictures into pictures, named as the command (a
dash becomes an underscore), its options as keyword arguments with the same defaults and ranges,
giving the same bytes as `qorimg CMD`. Inputs are uint8 arrays (H, W, 4), (H, W, 3) or (H, W)
with any strides; results are new arrays, top row first, with the input's channel count.
``order`` says how the array's bytes map to the library's blue, green, red, alpha.

Errors: TypeError / ValueError for wrong arguments (before any call), FileNotFoundError /
OSError for files, qorimaging.Error (a RuntimeError) carrying the library's own failure line.

Threads: the GIL is released during every library call, so Python threads run in parallel.
When QOR_NUM_THREADS is unset at import, the package sets it to "auto" before the libraries
load, so each call also uses every processor (set QOR_NUM_THREADS=1 before importing for one
thread per call, e.g. when running many calls on threads of your own); num_threads() says what
is in force.

qorimaging.raw has every C function by its C name; qorimaging.Image is the library's image object.
"""

from ._lib import Error, num_threads
from ._image import Image
from ._files import Exif, exif, image_size, load, resize_to_file, save
from ._ops import (alpha, autowb, black_on_transparent, blur, blur_ex, border, compose, crop,
                   dilate, erode, fit, frame, from_yv12, gamma, geometry, gray, histeq, hls,
                   hls_back, hsv, hsv_back, merge, mirror, morph, resize, rotate, scale, sharpen,
                   smooth, stretch, to32, to_yv12, warp, wb, yuv420, yuv420_back, yv12_resize,
                   yv12_rotate)
from . import raw

try:
    from ._version import __version__
except ImportError:
    __version__ = "0"

# The functions named after qorimg commands, by command name.
COMMANDS = {fn.command: fn for fn in (  # type: ignore[attr-defined]
    alpha, autowb, black_on_transparent, blur, blur_ex, border, compose, crop, dilate, erode, fit,
    frame, from_yv12, gamma, geometry, gray, histeq, hls, hls_back, hsv, hsv_back, merge, mirror,
    morph, resize, rotate, scale, sharpen, smooth, stretch, to32, to_yv12, warp, wb, yuv420,
    yuv420_back, yv12_resize, yv12_rotate)}

__all__ = ["Error", "Exif", "Image", "COMMANDS", "num_threads", "raw", "load", "save",
           "image_size", "exif", "resize_to_file"] + sorted(fn.__name__ for fn in COMMANDS.values())
