"""qorimaging.Image: the library's image object, owned by Python."""

from __future__ import annotations

import ctypes
import weakref
from typing import Any, Optional

import numpy as np

from . import _convert as cv
from ._lib import B


class Image:
    """An image object of ZQ_Bitmap (32-bit pixels, bytes blue, green, red, alpha, rows stored
    bottom row first), for the functions of qorimaging.raw.

    ``Image()`` is an empty object; ``Image(array, order="BGR")`` one holding a copy of the
    picture; ``Image.allocate(width, height)`` a zero-filled one. ``handle`` is the pointer to
    pass to the C functions. ``array`` is a view of the pixels, top row first, (H, W, 4) in the
    library's order, sharing the object's memory: writes show in the object. The object is
    released when collected, by ``close()`` or at the end of a ``with`` block; ``close()``
    refuses (BufferError) while a view of its pixels is alive, so no view outlives its pixels.
    """

    __slots__ = ("_handle", "_views", "__weakref__")

    def __init__(self, array: Any = None, *, order: str = "BGR") -> None:
        self._handle: Optional[int] = None
        self._views: list = []
        if array is None:
            self._handle = cv.new_object()
        else:
            self._handle = cv.to_object(cv.as_pixels(array, "array"), cv.swap_of(order), spare=False)

    @classmethod
    def allocate(cls, width: int, height: int) -> "Image":
        image = cls()
        cv.allocate(image.handle, cv.integer(width, "width", 0), cv.integer(height, "height", 0))
        return image

    @property
    def handle(self) -> int:
        if self._handle is None:
            raise ValueError("the image is closed")
        return self._handle

    @property
    def width(self) -> int:
        return B["ImageGetWidth"](self.handle)

    @property
    def height(self) -> int:
        return B["ImageGetHeight"](self.handle)

    @property
    def bit_count(self) -> int:
        return B["ImageGetBitCount"](self.handle)

    @property
    def array(self) -> np.ndarray:
        """The pixels, (H, W, 4) top row first, sharing the object's memory (32-bit only)."""
        handle = self.handle
        width, height = B["ImageGetWidth"](handle), B["ImageGetHeight"](handle)
        bits, pitch = B["ImageGetBits"](handle), B["ImageGetPitch"](handle)
        if not bits or B["ImageGetBitCount"](handle) != 32:
            raise ValueError("the image holds no 32-bit pixels")
        buffer = (ctypes.c_char * (pitch * height)).from_address(bits)
        buffer.owner = self  # every view keeps the object alive
        self._views = [r for r in self._views if r() is not None] + [weakref.ref(buffer)]
        return np.ndarray((height, width, 4), np.uint8, buffer, (height - 1) * pitch,
                          (-pitch, 4, 1))

    def to_array(self, channels: int = 4, *, order: str = "BGR") -> np.ndarray:
        """A copy of the pixels, top row first, with 4, 3 or 1 channels, in `order`."""
        return cv.from_object(self.handle, cv.integer(channels, "channels", 1, 4), cv.swap_of(order))

    def close(self) -> None:
        if self._handle is None:
            return
        if any(r() is not None for r in self._views):
            raise BufferError("views of the image's pixels are still alive")
        B["ImageDestroy"](self._handle)
        self._handle = None

    def __enter__(self) -> "Image":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        # Collected: no view is left (each one holds the object).
        if getattr(self, "_handle", None) is not None:
            B["ImageDestroy"](self._handle)
            self._handle = None

    def __repr__(self) -> str:
        if self._handle is None:
            return "<qorimaging.Image closed>"
        return f"<qorimaging.Image {self.width} x {self.height}, {self.bit_count} bits>"
