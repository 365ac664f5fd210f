"""One function per qorimg command that turns pictures into pictures.

Each does what `qorimg CMD` does between loading and saving: the same destination (empty, a copy
of the source, or allocated and filled), the same export, the same argument ranges, so the
result holds the same bytes. Docstrings start with the text of `qorimg CMD --help`.
"""

from __future__ import annotations

import ctypes
import os
import tempfile
from typing import Any, Callable, Optional, Sequence, Tuple, TypeVar, Union

import numpy as np

from . import _convert as cv
from ._lib import B, begin_call, call, fail

try:
    from ._help import HELP
except ImportError:  # a source checkout that was not staged by the build
    HELP = {}

ArrayLike = Any  # a uint8 numpy array, or anything with the array interface (a Pillow image)
Size = Union[Tuple[int, int], str]
Colour = cv.Colour
Planes = Tuple[np.ndarray, np.ndarray, np.ndarray]
F = TypeVar("F", bound=Callable[..., Any])

_ORDER_NOTE = (
    "order: 'BGR' (the default: blue, green, red, alpha as the library and cv2 store them) or\n"
    "'RGB' / 'RGBA' for arrays of Pillow, scikit-image or matplotlib. Input: uint8 (H, W, 4),\n"
    "(H, W, 3) or (H, W), any strides; the result has the input's channel count, top row first\n"
    "(a 3-channel input is taken as opaque).")


def command(name: str, python: str) -> Callable[[F], F]:
    """Gives the function the help text of `qorimg name --help` and its Python notes."""

    def attach(fn: F) -> F:
        text = HELP.get(name, f"(qorimg {name} --help)\n")
        text = text.split("\nMany files:", 1)[0]  # qorimg's batch mode does not apply here
        fn.__doc__ = (f"The qorimg command '{name}' on arrays.\n\n{text.rstrip()}\n\n"
                      f"Python: {python}\n\n{_ORDER_NOTE}\n")
        fn.command = name  # type: ignore[attr-defined]
        return fn

    return attach


def _run(img: ArrayLike, order: str, operate: Callable[[int], int], name: str = "img") -> np.ndarray:
    """Copies img into an object, runs operate(src) -> result object, copies the result out."""
    swap = cv.swap_of(order)
    array = cv.as_pixels(img, name)
    src = cv.to_object(array, swap)
    result = 0
    try:
        result = operate(src)
        return cv.from_object(result, cv.channels_of(array), swap)
    finally:
        cv.destroy(result if result != src else 0)
        cv.release(src)


def _into(kind: str, export: str, fill: Optional[int] = None, *args: Any,
          hint: str = "") -> Callable[[int], int]:
    """operate() for a destination that is 'empty', a 'copy' of the source, or 'sized' as it."""

    def operate(src: int) -> int:
        if kind == "copy":
            dst = cv.clone(src)
        else:
            dst = cv.new_object()
        try:
            if kind == "sized":
                cv.allocate(dst, B["ImageGetWidth"](src), B["ImageGetHeight"](src))
                if fill is not None:
                    B["ImageFill"](dst, fill)
            call(export, dst, src, *args, hint=hint)
        except BaseException:
            cv.destroy(dst)
            raise
        return dst

    return operate


def _new(export: str, *args: Any, hint: str = "") -> Callable[[int], int]:
    """operate() for an export that returns a new object."""

    def operate(src: int) -> int:
        return call(export, src, *args, hint=hint)

    return operate


# ---- Neighbourhood filters ----


@command("blur", "blur(img, radius): radius 0 to 1000; the result is 2 radius larger each way.")
def blur(img: ArrayLike, radius: int, *, order: str = "BGR") -> np.ndarray:
    r = cv.integer(radius, "radius", 0, 1000)
    return _run(img, order, _into("empty", "BlurImage", None, r))


@command("blur-ex", "blur_ex(img, radius): radius 0 to 1000.")
def blur_ex(img: ArrayLike, radius: int, *, order: str = "BGR") -> np.ndarray:
    r = cv.integer(radius, "radius", 0, 1000)
    return _run(img, order, _into("empty", "BlurImageEx", None, r))


SMOOTH_MODES = {"box": 0, "median": 1, "horizontal": 2, "vertical": 3, "cross": 4, "gaussian": 5}


@command("smooth", "smooth(img, mode=1, strength=1): mode by number (-1000 to 1000) or name "
         "(box, median, horizontal, vertical, cross, gaussian); strength 0 to 100.")
def smooth(img: ArrayLike, mode: Union[int, str] = 1, strength: int = 1, *,
           order: str = "BGR") -> np.ndarray:
    m = cv.named(mode, "mode", SMOOTH_MODES, -1000, 1000)
    n = cv.integer(strength, "strength", 0, 100)
    return _run(img, order, _into("copy", "SmoothImage", None, m, n))


@command("sharpen", "sharpen(img, passes=1): passes 0 to 1000.")
def sharpen(img: ArrayLike, passes: int = 1, *, order: str = "BGR") -> np.ndarray:
    n = cv.integer(passes, "passes", 0, 1000)
    return _run(img, order, _into("copy", "FilterSharpen", None, n))


# ---- Morphology ----


@command("dilate", "dilate(img, radius=1): radius 0 to 1000; the result grows by radius each side.")
def dilate(img: ArrayLike, radius: int = 1, *, order: str = "BGR") -> np.ndarray:
    r = cv.integer(radius, "radius", 0, 1000)
    return _run(img, order, _into("empty", "DilateImage", None, r))


@command("erode", "erode(img, passes=1): passes 0 to 1000.")
def erode(img: ArrayLike, passes: int = 1, *, order: str = "BGR") -> np.ndarray:
    n = cv.integer(passes, "passes", 0, 1000)
    return _run(img, order, _into("copy", "ErodeImage", None, n))


MORPH_OPS = {"open": 0, "close": 1, "gradient": 2, "dilate": 3, "erode": 4}


@command("morph", "morph(img, op='open'): op by name (open, close, gradient, dilate, erode) or "
         "number; other numbers fail as the library does (qorimaging.Error).")
def morph(img: ArrayLike, op: Union[int, str] = "open", *, order: str = "BGR") -> np.ndarray:
    code = cv.named(op, "op", MORPH_OPS)
    return _run(img, order, _into("copy", "MorphImage", None, code))


# ---- Colour ----

_OPAQUE_BLACK = 0xFF000000


@command("hls", "hls(img). The bytes are written as the library orders them; with order='RGB' "
         "the copy out reverses bytes 0 to 2 as for any picture.")
def hls(img: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    return _run(img, order, _into("sized", "RGBToHLS", _OPAQUE_BLACK))


@command("hls-back", "hls_back(img).")
def hls_back(img: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    return _run(img, order, _into("sized", "HLSToRGB", _OPAQUE_BLACK))


@command("hsv", "hsv(img). The bytes are read and written as the library orders them; with "
         "order='RGB' the copies reverse bytes 0 to 2 as for any picture.")
def hsv(img: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    return _run(img, order, _into("sized", "RGBToHSV", _OPAQUE_BLACK))


@command("hsv-back", "hsv_back(img).")
def hsv_back(img: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    return _run(img, order, _into("sized", "HSVToRGB", _OPAQUE_BLACK))


@command("gray", "gray(img): grey in every colour channel (a 2-D input gives a 2-D result).")
def gray(img: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    return _run(img, order, _new("RGBToGray"))


# ---- Tone and white balance ----


@command("gamma", "gamma(img).")
def gamma(img: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    return _run(img, order, _into("sized", "GammaCorrect"))


@command("histeq", "histeq(img).")
def histeq(img: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    return _run(img, order, _into("sized", "HistEqualization"))


@command("stretch", "stretch(img).")
def stretch(img: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    return _run(img, order, _into("sized", "HistogramStretch"))


@command("autowb", "autowb(img).")
def autowb(img: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    return _run(img, order, _into("sized", "AutoWhiteBalance"))


@command("wb", "wb(img, ref): ref a colour, '#RRGGBB', 'R,G,B' or a tuple (red, green, blue) "
         "whatever the array's order.")
def wb(img: ArrayLike, ref: Colour, *, order: str = "BGR") -> np.ndarray:
    red, green, blue, _ = cv.colour_of(ref, "reference colour")
    reference = (ctypes.c_int * 3)(blue, green, red)
    return _run(img, order, _into("sized", "WhiteBalance", None, reference))


# ---- Geometry ----

_MAX_SIDE = 32768


@command("resize", "resize(img, size=(w, h), letterbox=False, bars=None): size 1x1 to "
         "32768x32768; bars a colour (default transparent black), used with letterbox.")
def resize(img: ArrayLike, size: Size, letterbox: bool = False, bars: Optional[Colour] = None, *,
           order: str = "BGR") -> np.ndarray:
    width, height = cv.size_of(size, "size", (1, 1), (_MAX_SIDE, _MAX_SIDE))
    fill = 0
    if bars is not None:
        red, green, blue, alpha = cv.colour_of(bars, "bars colour")
        fill = alpha << 24 | red << 16 | green << 8 | blue
    mode = 1 if letterbox else 0

    def operate(src: int) -> int:
        dst = cv.new_object()
        try:
            cv.allocate(dst, width, height)
            if letterbox:
                B["ImageFill"](dst, fill)
            call("ippResize", src, dst, mode)
        except BaseException:
            cv.destroy(dst)
            raise
        return dst

    return _run(img, order, operate)


@command("scale", "scale(img, fx, fy): positive finite factors; a result side above 32768 is "
         "refused.")
def scale(img: ArrayLike, fx: float, fy: float, *, order: str = "BGR") -> np.ndarray:
    x, y = cv.real(fx, "fx"), cv.real(fy, "fy")
    if not (x > 0 and y > 0):
        raise ValueError("factors must be positive and finite")
    array = cv.as_pixels(img)
    if array.shape[1] * x > _MAX_SIDE or array.shape[0] * y > _MAX_SIDE:
        raise ValueError("the result would exceed 32768 pixels a side")
    return _run(array, order, _new("ippResizeScale", x, y, hint="a side below one pixel?"))


@command("rotate", "rotate(img, angle): degrees clockwise as shown (negative: counter-clockwise), "
         "-360000 to 360000; the result is just large enough to hold the turned picture.")
def rotate(img: ArrayLike, angle: float, *, order: str = "BGR") -> np.ndarray:
    a = cv.angle_of(angle)
    return _run(img, order, _new("ippRotate", a, hint="a one-row picture at a slant?"))


MIRROR_MODES = {"horizontal": 0, "left-right": 0, "vertical": 1, "top-bottom": 1, "both": 2}


@command("mirror", "mirror(img, mode): mode by number or name (horizontal = left-right = 0, "
         "vertical = top-bottom = 1, both = 2).")
def mirror(img: ArrayLike, mode: Union[int, str], *, order: str = "BGR") -> np.ndarray:
    m = cv.named(mode, "mode", MIRROR_MODES)
    return _run(img, order, _new("ippMirror", m, hint="one pixel wide or high?"))


@command("crop", "crop(img, rect=(x, y, w, h)): whole numbers from 0; y counts stored rows, "
         "row 0 being the picture's BOTTOM row, as qorimg does.")
def crop(img: ArrayLike, rect: Sequence[int], *, order: str = "BGR") -> np.ndarray:
    if not isinstance(rect, (tuple, list, np.ndarray)) or len(rect) != 4:
        raise TypeError(f"rect must be (x, y, w, h), not {rect!r}")
    values = [cv.integer(v, "rect", 0, _MAX_SIDE * 4) for v in rect]
    return _run(img, order, _new("ippCropRect", *values,
                                 hint="the rectangle must lie inside the picture"))


@command("border", "border(img, size=(w, h), left=0, top=0, region=None): size 1x1 to "
         "32768x32768; region (w, h) from the bottom-left, or None for all.")
def border(img: ArrayLike, size: Size, left: int = 0, top: int = 0, region: Optional[Size] = None,
           *, order: str = "BGR") -> np.ndarray:
    width, height = cv.size_of(size, "size", (1, 1), (_MAX_SIDE, _MAX_SIDE))
    columns, rows = cv.integer(left, "left"), cv.integer(top, "top")
    region_w, region_h = (-1, -1) if region is None else cv.pair(region, "region")

    def operate(src: int) -> int:
        dst = cv.new_object()
        try:
            cv.allocate(dst, width, height)
            # Rows are stored bottom-up: the rows after the source are the picture's top rows.
            call("MakeBorder", dst, src, region_w, region_h, rows, columns,
                 hint="the picture and its borders must fit")
        except BaseException:
            cv.destroy(dst)
            raise
        return dst

    return _run(img, order, operate)


@command("geometry", "geometry(img, angle=0, shift=(0, 0), scale=(1, 1)): angle in degrees "
         "clockwise as shown; shift x along a row and y toward row 0 (the bottom row).")
def geometry(img: ArrayLike, angle: float = 0, shift: Sequence[float] = (0, 0),
             scale: Sequence[float] = (1, 1), *, order: str = "BGR") -> np.ndarray:
    a = cv.angle_of(angle)
    sx, sy = cv.pair(shift, "shift", cv.real)
    kx, ky = cv.pair(scale, "scale", cv.real)
    return _run(img, order, _into("sized", "ImageGeometry", None, a, sx, sy, kx, ky,
                                  hint="a zero scale?"))


def _quad(value: Any, name: str) -> Any:
    flat = np.asarray(value, dtype=object).reshape(-1) if not isinstance(value, str) else None
    if flat is None or flat.size != 8:
        raise ValueError(f"{name} must hold 8 numbers (four vertices x, y)")
    quad = ((ctypes.c_double * 2) * 4)()
    for i, v in enumerate(flat):
        quad[i // 2][i % 2] = cv.real(v, name)
    return quad


@command("warp", "warp(img, quad, source_quad=None, perspective=False, size=None): quadrangles "
         "as 8 numbers or four (x, y) vertices; size (w, h) 1x1 to 32768x32768.")
def warp(img: ArrayLike, quad: Sequence[Any], source_quad: Optional[Sequence[Any]] = None,
         perspective: bool = False, size: Optional[Size] = None, *,
         order: str = "BGR") -> np.ndarray:
    q = _quad(quad, "quad")
    s = None if source_quad is None else _quad(source_quad, "source quad")
    if s is not None and perspective:
        raise ValueError("source_quad goes with the affine warp only")
    wanted = None if size is None else cv.size_of(size, "size", (1, 1), (_MAX_SIDE, _MAX_SIDE))

    def operate(src: int) -> int:
        dst = cv.new_object()
        try:
            width, height = wanted or (B["ImageGetWidth"](src), B["ImageGetHeight"](src))
            cv.allocate(dst, width, height)
            hint = "the quadrangles must be convex"
            if perspective:
                call("ImageWarpPerspectQuad", dst, src, q, hint=hint)
            elif s is not None:
                call("ImageWarpAffineQuadEx", dst, src, q, s, hint=hint)
            else:
                call("ImageWarpAffineQuad", dst, src, q, hint=hint)
        except BaseException:
            cv.destroy(dst)
            raise
        return dst

    return _run(img, order, operate)


# ---- Compositing and bitmap utilities ----

COMPOSE_OPS = {"over": 0, "in": 1, "out": 2, "atop": 3, "xor": 4, "plus": 5, "over-premul": 6,
               "in-premul": 7, "out-premul": 8, "atop-premul": 9, "xor-premul": 10,
               "plus-premul": 11}


def _two(first: ArrayLike, second: ArrayLike, names: Tuple[str, str], order: str,
         operate: Callable[[int, int], int]) -> np.ndarray:
    """Like _run for two pictures; the result has the first one's channel count."""
    swap = cv.swap_of(order)
    a, b = cv.as_pixels(first, names[0]), cv.as_pixels(second, names[1])
    obj_a = cv.to_object(a, swap)
    obj_b = result = 0
    try:
        obj_b = cv.to_object(b, swap)
        result = operate(obj_a, obj_b)
        return cv.from_object(result, cv.channels_of(a), swap)
    finally:
        cv.destroy(result if result not in (obj_a, obj_b) else 0)
        cv.release(obj_a)
        cv.release(obj_b)


@command("compose", "compose(bg, overlay, at=(x, y), op='over'): op by name or number 0 to 11; "
         "the result is bg with the overlay composed in.")
def compose(bg: ArrayLike, overlay: ArrayLike, at: Sequence[int] = (0, 0),
            op: Union[int, str] = "over", *, order: str = "BGR") -> np.ndarray:
    x, y = cv.pair(at, "position")
    code = cv.named(op, "operation", COMPOSE_OPS, 0, 11)

    def operate(background: int, layer: int) -> int:
        if code == 0:
            call("ImageAlphaComp", background, layer, x, y, hint="does the overlay overlap?")
        else:
            call("ImageAlphaCompEx", background, layer, x, y, code,
                 hint="does the overlay overlap?")
        return background

    return _two(bg, overlay, ("bg", "overlay"), order, operate)


@command("alpha", "alpha(img, value): value 0 to 255 (a 3-channel result does not show it).")
def alpha(img: ArrayLike, value: int, *, order: str = "BGR") -> np.ndarray:
    a = cv.integer(value, "alpha value", 0, 255)

    def operate(src: int) -> int:
        B["DIChangeAlphaWithValue"](ctypes.cast(B["ImageGetBits"](src), ctypes.POINTER(ctypes.c_uint8)),
                                    B["ImageGetHeader"](src), a)
        return src

    return _run(img, order, operate)


@command("black-on-transparent", "black_on_transparent(img, mask): mask at least as large as "
         "img; rows matched top row with top row only when both have the same height.")
def black_on_transparent(img: ArrayLike, mask: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    a, m = cv.as_pixels(img), cv.as_pixels(mask, "mask")
    if m.shape[0] < a.shape[0] or m.shape[1] < a.shape[1]:
        raise ValueError("the mask must be at least as wide and as high as img")

    def operate(image: int, layer: int) -> int:
        B["DIMakeBlackOnTransPixel"](image, layer)
        return image

    return _two(a, m, ("img", "mask"), order, operate)


@command("to32", "to32(img): the 32-bit conversion of a 32-bit picture (its width cut to a "
         "multiple of 4).")
def to32(img: ArrayLike, *, order: str = "BGR") -> np.ndarray:
    return _run(img, order, _new("ConvertImgTo32B"))


@command("merge", "merge(left, right, size=(w, h)): size 2x1 to 16384x16384; the result has "
         "left's channel count.")
def merge(left: ArrayLike, right: ArrayLike, size: Size, *, order: str = "BGR") -> np.ndarray:
    width, height = cv.size_of(size, "size", (2, 1), (16384, 16384))
    swap = cv.swap_of(order)
    a, b = cv.as_pixels(left, "left"), cv.as_pixels(right, "right")
    objects = [cv.to_object(a, swap)]
    try:
        objects.append(cv.to_object(b, swap))
        objects.append(cv.new_object())
        cv.allocate(objects[2], width, height)
        B["ImageFill"](objects[2], _OPAQUE_BLACK)
        call("HarfMergeImage", objects[2], objects[0], objects[1])
        return cv.from_object(objects[2], cv.channels_of(a), swap)
    finally:
        cv.destroy(*objects[2:])
        for obj in objects[:2]:
            cv.release(obj)


@command("frame", "frame(img, colour, margin): colour '#RRGGBB[AA]', 'R,G,B[,A]' or a tuple "
         "(red first whatever the array's order); margin 0 to 1000.")
def frame(img: ArrayLike, colour: Colour, margin: int, *, order: str = "BGR") -> np.ndarray:
    red, green, blue, alpha_ = cv.colour_of(colour)
    values = (ctypes.c_int * 4)(blue, green, red, alpha_)
    n = cv.integer(margin, "margin", 0, 1000)
    return _run(img, order, _into("empty", "MakeImageFrame", None, values, n))


# ---- Planar YUV ----


def _plane(value: Any, name: str, shape: Optional[Tuple[int, int]] = None) -> np.ndarray:
    array = cv.as_pixels(value, name) if value is not None else None
    if array is None or array.ndim != 2:
        raise ValueError(f"{name} must be a 2-D uint8 plane")
    if shape is not None and array.shape != shape:
        raise ValueError(f"{name} must be shaped {shape}, not {array.shape}")
    return np.ascontiguousarray(array)


def _u8(array: np.ndarray) -> Any:
    return array.ctypes.data_as(ctypes.POINTER(ctypes.c_uint8))


@command("yuv420", "yuv420(img) -> (y, u, v): planes H x W and (H+1)//2 x (W+1)//2, top row "
         "first.")
def yuv420(img: ArrayLike, *, order: str = "BGR") -> Planes:
    swap = cv.swap_of(order)
    array = cv.as_pixels(img)
    height, width = array.shape[:2]
    y = np.full((height, width), 16, np.uint8)
    u = np.full(((height + 1) // 2, (width + 1) // 2), 128, np.uint8)
    v = u.copy()
    src = cv.to_object(array, swap)
    try:
        call("RGBToYUV420", _u8(y), width, _u8(u), u.shape[1], _u8(v), v.shape[1], src)
    finally:
        cv.release(src)
    return y, u, v


@command("yuv420-back", "yuv420_back(y, u, v, channels=4) -> picture: planes as yuv420 gives "
         "them; the picture is opaque.")
def yuv420_back(y: ArrayLike, u: ArrayLike, v: ArrayLike, channels: int = 4, *,
                order: str = "BGR") -> np.ndarray:
    swap = cv.swap_of(order)
    luma = _plane(y, "y")
    height, width = luma.shape
    if width > _MAX_SIDE or height > _MAX_SIDE:
        raise ValueError("size must be 1x1 to 32768x32768")
    chroma = ((height + 1) // 2, (width + 1) // 2)
    pu, pv = _plane(u, "u", chroma), _plane(v, "v", chroma)
    count = cv.integer(channels, "channels", 1, 4)
    if count == 2:
        raise ValueError("channels must be 1, 3 or 4")
    dst = cv.new_object()
    try:
        cv.allocate(dst, width, height)
        B["ImageFill"](dst, _OPAQUE_BLACK)
        call("YUV420ToRGB", dst, _u8(luma), width, _u8(pu), chroma[1], _u8(pv), chroma[1])
        return cv.from_object(dst, count, swap)
    finally:
        cv.destroy(dst)


def _clamp_byte(values: np.ndarray) -> np.ndarray:
    return np.clip(values + 0.5, 0.0, 255.0).astype(np.uint8)


@command("to-yv12", "to_yv12(img) -> (y, u, v): planes H x W and H//2 x W//2 (the file holds "
         "Y, V, U); at least 2 x 2.")
def to_yv12(img: ArrayLike, *, order: str = "BGR") -> Planes:
    swap = cv.swap_of(order)
    array = cv.as_pixels(img)
    if array.shape[0] < 2 or array.shape[1] < 2:
        raise ValueError("the picture must be at least 2x2")
    if array.ndim == 2:
        b = g = r = array.astype(np.float64)
    else:
        ri, bi = (0, 2) if swap else (2, 0)
        b, g, r = (array[..., i].astype(np.float64) for i in (bi, 1, ri))
    # The same expressions, in the same order, as qorimg's conversion.
    y = _clamp_byte(0.299 * r + 0.587 * g + 0.114 * b)
    h2, w2 = array.shape[0] // 2, array.shape[1] // 2

    def block_mean(channel: np.ndarray) -> np.ndarray:
        c = channel[:2 * h2, :2 * w2]
        return ((c[0::2, 0::2] + c[0::2, 1::2]) + (c[1::2, 0::2] + c[1::2, 1::2])) / 4

    mb, mg, mr = block_mean(b), block_mean(g), block_mean(r)
    u = _clamp_byte(128 - 0.168736 * mr - 0.331264 * mg + 0.5 * mb)
    v = _clamp_byte(128 + 0.5 * mr - 0.418688 * mg - 0.081312 * mb)
    return y, u, v


@command("from-yv12", "from_yv12(y, u, v, channels=4) -> picture: planes as to_yv12 gives them.")
def from_yv12(y: ArrayLike, u: ArrayLike, v: ArrayLike, channels: int = 4, *,
              order: str = "BGR") -> np.ndarray:
    swap = cv.swap_of(order)
    luma = _plane(y, "y")
    height, width = luma.shape
    if height < 2 or width < 2:
        raise ValueError("size must be 2x2 or more")
    chroma = (height // 2, width // 2)
    pu, pv = _plane(u, "u", chroma), _plane(v, "v", chroma)
    count = cv.integer(channels, "channels", 1, 4)
    if count == 2:
        raise ValueError("channels must be 1, 3 or 4")
    rows = np.minimum(np.arange(height) // 2, chroma[0] - 1)
    cols = np.minimum(np.arange(width) // 2, chroma[1] - 1)
    cb = pu[rows[:, None], cols[None, :]].astype(np.float64) - 128.0
    cr = pv[rows[:, None], cols[None, :]].astype(np.float64) - 128.0
    lum = luma.astype(np.float64)
    pixels = np.empty((height, width, 4), np.uint8)
    pixels[..., 0] = _clamp_byte(lum + 1.772 * cb)
    pixels[..., 1] = _clamp_byte(lum - 0.344136 * cb - 0.714136 * cr)
    pixels[..., 2] = _clamp_byte(lum + 1.402 * cr)
    pixels[..., 3] = 255
    if count == 1:
        return np.ascontiguousarray(pixels[..., 0])
    if swap:
        pixels[..., [0, 2]] = pixels[..., [2, 0]]
    return pixels if count == 4 else np.ascontiguousarray(pixels[..., :3])


def _frame(y: ArrayLike, u: ArrayLike, v: ArrayLike, what: str) -> Tuple[np.ndarray, ...]:
    luma = _plane(y, f"{what} y")
    height, width = luma.shape
    if not (2 <= width <= _MAX_SIDE and 2 <= height <= _MAX_SIDE):
        raise ValueError(f"{what} size must be 2x2 to 32768x32768")
    chroma = (height // 2, width // 2)
    return luma, _plane(u, f"{what} u", chroma), _plane(v, f"{what} v", chroma)


def _desc(width: int, height: int, luma: np.ndarray) -> Any:
    from ._lib import YuvFrameDesc

    d = YuvFrameDesc()
    d.data = luma.ctypes.data
    d.width, d.height, d.step = width, height, width
    d.roi.x, d.roi.y, d.roi.width, d.roi.height = 0, 0, width, height
    return d


def _black_frame(width: int, height: int) -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
    return (np.zeros((height, width), np.uint8), np.full((height // 2, width // 2), 128, np.uint8),
            np.full((height // 2, width // 2), 128, np.uint8))


@command("yv12-resize", "yv12_resize(y, u, v, size=(w, h), mode=0, angle=0) -> (y, u, v): "
         "mode 0 to 3.")
def yv12_resize(y: ArrayLike, u: ArrayLike, v: ArrayLike, size: Size, mode: int = 0,
                angle: int = 0) -> Planes:
    sy, su, sv = _frame(y, u, v, "input")
    dw, dh = cv.size_of(size, "output size", (2, 2), (_MAX_SIDE, _MAX_SIDE))
    m = cv.integer(mode, "mode", 0, 3)
    a = cv.integer(angle, "angle")
    sh, sw = sy.shape
    dy, du, dv = _black_frame(dw, dh)
    s, d = _desc(sw, sh, sy), _desc(dw, dh, dy)
    begin_call()
    if not B["YUVImageResizeYV12"](ctypes.byref(s), _u8(sy), _u8(sv), _u8(su), sw, sw // 2,
                                   sw // 2, ctypes.byref(d), _u8(dy), _u8(dv), _u8(du), dw,
                                   dw // 2, dw // 2, m, a, None, 0, None, 0):
        raise fail("YUVImageResizeYV12", "refused the frames")
    return dy, du, dv


@command("yv12-rotate", "yv12_rotate(y, u, v, angle, mode=0) -> (y, u, v): angle 90 or 270 "
         "COUNTER-clockwise; the result is H x W.")
def yv12_rotate(y: ArrayLike, u: ArrayLike, v: ArrayLike, angle: int, mode: int = 0) -> Planes:
    sy, su, sv = _frame(y, u, v, "input")
    a = cv.integer(angle, "angle")
    if a not in (90, 270):
        raise ValueError("angle must be 90 or 270")
    m = cv.integer(mode, "mode")
    sh, sw = sy.shape
    dy, du, dv = _black_frame(sh, sw)
    s, d = _desc(sw, sh, sy), _desc(sh, sw, dy)
    begin_call()
    if not B["YUVImageRotateYV12"](ctypes.byref(s), _u8(sy), _u8(sv), _u8(su), 0, 0, 0,
                                   ctypes.byref(d), _u8(dy), _u8(dv), _u8(du), 0, 0, 0, m, a):
        raise fail("YUVImageRotateYV12", "refused the frames")
    return dy, du, dv


# ---- fit: the streaming file path on a picture ----


@command("fit", "fit(img, box=(w, h)): box sides 2 to 100000; the picture goes through a "
         "lossless PNG and ResizeImageToFile, as 'qorimg fit' on a PNG file.")
def fit(img: ArrayLike, box: Size, *, order: str = "BGR") -> np.ndarray:
    from . import _files

    width, height = cv.size_of(box, "box", (2, 2), (100000, 100000))
    array = cv.as_pixels(img)
    with tempfile.TemporaryDirectory(prefix="qorimaging-") as folder:
        source, result = os.path.join(folder, "in.png"), os.path.join(folder, "out.png")
        _files.save(array, source, order=order)
        _files.resize_to_file(source, result, (width, height))
        return _files.load(result, channels=cv.channels_of(array), order=order)
