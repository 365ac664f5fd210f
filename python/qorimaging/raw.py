"""The library's C functions by their C names, with their exact C signatures.

Every one of libQORImaging's 53 exports (and the functions of its companion libraries, such as
ZQ_Bitmap's ImageCreate) is an attribute of this module, a ctypes function whose argtypes and
restype are generated from the C headers (checked against the export table). They take and
return what C does: image objects as pointers (``qorimaging.Image(...).handle``), paths as
UTF-16 (``raw.wide("photo.png")``), records as the ctypes structures below. The GIL is released
during every call. Nothing is checked beyond what ctypes checks: a wrong pointer crashes as it
would in C; the functions of the main module are the safe way.

``declaration(name)`` gives a function's C declaration, ``EXPORTS`` the 53 names in ordinal
order, ``ORDINALS`` and ``FAMILIES`` what the export table says of each.
"""

from __future__ import annotations

import ctypes
from typing import Any, Dict, List

from ._image import Image
from ._lib import FUNCTIONS, SIGNATURES, ExifInfo, LogSink, YuvFrameDesc, ZQRect, ZQSize

EXPORTS: List[str] = sorted((n for n, f in SIGNATURES.items() if f["library"] == "QORImaging"),
                            key=lambda n: SIGNATURES[n]["ordinal"])
ORDINALS: Dict[str, int] = {n: SIGNATURES[n]["ordinal"] for n in EXPORTS}
FAMILIES: Dict[str, str] = {n: SIGNATURES[n]["family"] for n in EXPORTS}
QORWCHAR = ctypes.c_uint16
QORQuadrangle = (ctypes.c_double * 2) * 4


def declaration(name: str) -> str:
    """The C declaration of a function, as the header writes it."""
    f = SIGNATURES[name]
    params = ", ".join(
        (t.split("[", 1)[0] + " " + n + ("[" + t.split("[", 1)[1] if "[" in t else "")).strip()
        for t, n in f["params"]) or "void"
    return f"{f['restype']} {name}({params})"


def wide(text: str) -> Any:
    """A NUL-terminated UTF-16 copy of text, for the QORWCHAR* parameters."""
    data = text.encode("utf-16-le") + b"\0\0"
    return (QORWCHAR * (len(data) // 2)).from_buffer_copy(data)


globals().update(FUNCTIONS)

__all__ = ["EXPORTS", "ORDINALS", "FAMILIES", "declaration", "wide", "Image", "ExifInfo",
           "YuvFrameDesc", "ZQRect", "ZQSize", "LogSink", "QORWCHAR", "QORQuadrangle"]
__all__ += sorted(FUNCTIONS)
