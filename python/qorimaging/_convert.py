"""Arrays to image objects and back.

An image object holds 32-bit pixels, bytes blue, green, red, alpha, rows stored bottom row first.
Arrays are top row first, shaped (H, W, 4), (H, W, 3) or (H, W), in the caller's byte order. The
one copy in turns the rows over, adds alpha 255 to 3-channel pixels, copies grey into blue, green
and red, and swaps red and blue for order="RGB"; the one copy out does the reverse.
"""

from __future__ import annotations

import ctypes
import numbers
import re
import threading
from typing import Any, Optional, Sequence, Tuple, Union

import numpy as np

from ._lib import B, Error, begin_call

ORDERS = {"BGR": False, "BGRA": False, "RGB": True, "RGBA": True}
_MAX_SIDE = 1 << 15  # the library's largest side


def swap_of(order: Any) -> bool:
    """True when the array's first byte is red (order "RGB" / "RGBA")."""
    if not isinstance(order, str):
        raise TypeError(f"order must be a str ('BGR', 'BGRA', 'RGB' or 'RGBA'), not {type(order).__name__}")
    try:
        return ORDERS[order.upper()]
    except KeyError:
        raise ValueError(f"order must be 'BGR', 'BGRA', 'RGB' or 'RGBA', not {order!r}") from None


def as_pixels(img: Any, name: str = "img") -> np.ndarray:
    """The picture as a uint8 array of 2 or 3 dimensions (3 or 4 channels); raises otherwise."""
    if img is None:
        raise TypeError(f"{name} must be an array of pixels, not None")
    array = img if isinstance(img, np.ndarray) else np.asarray(img)
    if array.dtype != np.uint8:
        raise TypeError(f"{name} must hold uint8 pixels, not {array.dtype}")
    if not (array.ndim == 2 or (array.ndim == 3 and array.shape[2] in (3, 4))):
        raise ValueError(f"{name} must be shaped (H, W, 4), (H, W, 3) or (H, W), not {array.shape}")
    if array.shape[0] == 0 or array.shape[1] == 0:
        raise ValueError(f"{name} holds no pixels: shape {array.shape}")
    if array.shape[0] * array.shape[1] * 4 >= 1 << 31:
        raise ValueError(f"{name} is too large for an image object (4 bytes a pixel must stay "
                         f"below 2 GiB): shape {array.shape}")
    return array


def channels_of(array: np.ndarray) -> int:
    return 1 if array.ndim == 2 else array.shape[2]


def view(obj: int) -> np.ndarray:
    """The object's 32-bit pixels as an (H, W, 4) array, top row first, sharing its memory."""
    width, height = B["ImageGetWidth"](obj), B["ImageGetHeight"](obj)
    bits = B["ImageGetBits"](obj)
    if not bits or width <= 0 or height <= 0 or B["ImageGetBitCount"](obj) != 32:
        raise Error("the result holds no 32-bit pixels", "", "")
    pitch = B["ImageGetPitch"](obj)
    buffer = (ctypes.c_char * (pitch * height)).from_address(bits)
    return np.ndarray((height, width, 4), np.uint8, buffer, (height - 1) * pitch, (-pitch, 4, 1))


def new_object() -> int:
    obj = B["ImageCreate"]()
    if not obj:
        raise MemoryError("ImageCreate failed")
    return obj


def allocate(obj: int, width: int, height: int) -> None:
    begin_call()
    if not B["ImageAllocate"](obj, width, height, 32):
        raise MemoryError(f"cannot make a {width} x {height} image")


class _Spares:
    """A thread's input objects kept between calls: a picture of the same size as the last one
    is copied into memory already in use, instead of memory the system must hand out (and zero)
    afresh. At most two, of at most _SPARE_BYTES each; released when the thread ends."""

    def __init__(self) -> None:
        self.objects: list = []

    def __del__(self) -> None:
        try:
            for obj in self.objects:
                B["ImageDestroy"](obj)
        except Exception:  # interpreter shutdown
            pass


_local = threading.local()
_SPARE_BYTES = 64 << 20


def _spare_objects() -> list:
    spares = getattr(_local, "spares", None)
    if spares is None:
        spares = _local.spares = _Spares()
    return spares.objects


def to_object(array: np.ndarray, swap: bool, spare: bool = True) -> int:
    """An image object holding the picture: the caller gives it back with release() (spare) or
    destroys it (spare=False: a new object of its own)."""
    height, width = array.shape[:2]
    if spare:
        objects = _spare_objects()
        for i, obj in enumerate(objects):
            if B["ImageGetWidth"](obj) == width and B["ImageGetHeight"](obj) == height:
                del objects[i]
                try:
                    fill_object(obj, array, swap)
                except BaseException:
                    B["ImageDestroy"](obj)
                    raise
                return obj
    obj = new_object()
    try:
        allocate(obj, width, height)
        fill_object(obj, array, swap)
    except BaseException:
        B["ImageDestroy"](obj)
        raise
    return obj


def release(obj: int) -> None:
    """Gives back an object of to_object(): kept for the next call of this thread, or destroyed."""
    if not obj:
        return
    size = 4 * B["ImageGetWidth"](obj) * B["ImageGetHeight"](obj)
    if B["ImageGetBitCount"](obj) != 32 or size > _SPARE_BYTES:
        B["ImageDestroy"](obj)
        return
    objects = _spare_objects()
    objects.insert(0, obj)
    while len(objects) > 2:
        B["ImageDestroy"](objects.pop())


def fill_object(obj: int, array: np.ndarray, swap: bool) -> None:
    pixels = view(obj)
    channels = channels_of(array)
    if channels == 4 and not swap:
        pixels[...] = array
        return
    # One channel at a time: numpy's inner loop then runs along a row, not over 3 or 4 bytes.
    if channels == 1:
        for c in range(3):
            pixels[..., c] = array
    else:
        for c in range(3):
            pixels[..., c] = array[..., 2 - c if swap else c]
    if channels == 4:
        pixels[..., 3] = array[..., 3]
    else:
        pixels[..., 3] = 255


def clone(obj: int) -> int:
    """A new object holding a copy of obj's 32-bit pixels."""
    copy = new_object()
    if not B["ImageSetContent"](copy, B["ImageGetWidth"](obj), B["ImageGetHeight"](obj),
                                B["ImageGetBits"](obj)):
        B["ImageDestroy"](copy)
        raise MemoryError("cannot copy the picture")
    return copy


def from_object(obj: int, channels: int, swap: bool) -> np.ndarray:
    """A new array, top row first, of the object's pixels with `channels` channels."""
    pixels = view(obj)  # the object's memory, freed with it: always copied out
    if channels == 1:
        return pixels[..., 0].copy()
    if channels == 4 and not swap:
        return pixels.copy()
    out = np.empty(pixels.shape[:2] + (channels,), np.uint8)
    for c in range(channels):
        out[..., c] = pixels[..., 2 - c if swap and c < 3 else c]
    return out


def destroy(*objects: Optional[int]) -> None:
    for obj in objects:
        if obj:
            B["ImageDestroy"](obj)


# ---- Arguments ----


def integer(value: Any, name: str, lo: int = -(1 << 31), hi: int = (1 << 31) - 1) -> int:
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    value = int(value)
    if not lo <= value <= hi:
        raise ValueError(f"{name} must be {lo} to {hi}, not {value}")
    return value


def real(value: Any, name: str) -> float:
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    value = float(value)
    if value != value or value in (float("inf"), float("-inf")):
        raise ValueError(f"{name} must be a finite number, not {value}")
    return value


def angle_of(value: Any, name: str = "angle") -> float:
    value = real(value, name)
    if abs(value) > 360000:
        raise ValueError(f"{name} {value} is out of range: -360000 to 360000 degrees")
    return value


def pair(value: Any, name: str, kind: Any = integer) -> Tuple[Any, Any]:
    """A (width, height) or (x, y) pair; sizes may also be written "WxH"."""
    if isinstance(value, str):
        match = re.fullmatch(r"\s*([+-]?\d+)\s*[xX]\s*([+-]?\d+)\s*", value)
        if not match:
            raise ValueError(f"bad {name} {value!r}: expected 'WxH' or a pair")
        value = (int(match.group(1)), int(match.group(2)))
    if not isinstance(value, (tuple, list, np.ndarray)) or len(value) != 2:
        raise TypeError(f"{name} must be a pair of numbers, not {value!r}")
    return kind(value[0], name), kind(value[1], name)


def size_of(value: Any, name: str, lo: Tuple[int, int], hi: Tuple[int, int]) -> Tuple[int, int]:
    width, height = pair(value, name)
    if not (lo[0] <= width <= hi[0] and lo[1] <= height <= hi[1]):
        raise ValueError(f"{name} must be {lo[0]}x{lo[1]} to {hi[0]}x{hi[1]}, not {width}x{height}")
    return width, height


Colour = Union[str, Sequence[int]]


def colour_of(value: Any, name: str = "colour") -> Tuple[int, int, int, int]:
    """(red, green, blue, alpha) of "#RRGGBB", "#RRGGBBAA", "R,G,B", "R,G,B,A" or a tuple."""
    if isinstance(value, str):
        text = value.strip()
        if re.fullmatch(r"#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})", text):
            parts = [int(text[i:i + 2], 16) for i in range(1, len(text), 2)]
        elif re.fullmatch(r"[+-]?\d+(,[+-]?\d+){2,3}", text):
            parts = [int(p) for p in text.split(",")]
        else:
            raise ValueError(f"bad {name} {value!r}: expected #RRGGBB, #RRGGBBAA, R,G,B or R,G,B,A")
    elif isinstance(value, (tuple, list, np.ndarray)) and len(value) in (3, 4):
        parts = [integer(p, name) for p in value]
    else:
        raise TypeError(f"{name} must be '#RRGGBB[AA]', 'R,G,B[,A]' or a tuple, not {value!r}")
    for p in parts:
        if not 0 <= p <= 255:
            raise ValueError(f"{name} {value!r}: {p} is out of range: 0 to 255")
    if len(parts) == 3:
        parts.append(255)
    return parts[0], parts[1], parts[2], parts[3]


def named(value: Any, name: str, names: dict, lo: int = -(1 << 31), hi: int = (1 << 31) - 1) -> int:
    """A mode given by its name (dashes or underscores) or by its number."""
    if isinstance(value, str):
        key = value.strip().lower().replace("_", "-")
        if key in names:
            return names[key]
        if re.fullmatch(r"[+-]?\d+", key):
            return integer(int(key), name, lo, hi)
        raise ValueError(f"unknown {name} {value!r}: one of {', '.join(names)} or a number")
    return integer(value, name, lo, hi)

