"""Loading the shared libraries, their C signatures, the log sink and the library's errors.

Every foreign call goes through ctypes.CDLL, which releases the GIL for the call's duration.
"""

from __future__ import annotations

import ctypes
import logging
import os
import pathlib
import threading
from typing import Any, Dict

# libQORImaging reads its pool's thread count once, when a call first needs the pool; the package
# sets it at import, before any call: unless the user chose a count, every processor the process
# may run on (as cv2 uses every core by default).
THREADS_VARIABLE = "QOR_NUM_THREADS"
if THREADS_VARIABLE not in os.environ:
    os.environ[THREADS_VARIABLE] = "auto"
_THREADS_SETTING = os.environ[THREADS_VARIABLE]

from . import _exports  # noqa: E402  (generated from the C headers)

_HERE = pathlib.Path(__file__).resolve().parent
_LIBRARIES = ("ZQ_Log", "QORMemoryPool", "ZQ_Image", "ZQ_MediaInfoLib", "ZQ_Bitmap",
              "QORImaging")
_log = logging.getLogger("qorimaging")


class Error(RuntimeError):
    """A failure the library reported.

    ``str(error)`` is the library's own failure line for the call (for example
    ``QorIpp(386)_ippCropRect()_ippStsSizeErr: Incorrect value for data size.``), or, when the
    call logged nothing, a sentence naming the C function. ``function`` is that C function's name
    and ``line`` the log line ('' when there was none).
    """

    def __init__(self, message: str, function: str = "", line: str = "") -> None:
        super().__init__(message)
        self.function = function
        self.line = line


def _library_folders() -> list:
    folders = []
    if os.environ.get("QORIMAGING_LIBDIR"):
        folders.append(pathlib.Path(os.environ["QORIMAGING_LIBDIR"]))
    folders.append(_HERE / "_libs")  # a pip installation carries its own copies
    try:
        from . import _config

        folders.append((_HERE / _config.LIBDIR).resolve())
    except ImportError:
        pass
    return folders


def _load() -> Dict[str, ctypes.CDLL]:
    for folder in _library_folders():
        if (folder / "libQORImaging.so.1").is_file():
            # Dependencies first, by full path, so that each library finds the others loaded.
            return {name: ctypes.CDLL(str(folder / f"lib{name}.so.1"), use_errno=True)
                    for name in _LIBRARIES}
    raise ImportError("qorimaging: libQORImaging.so.1 not found in "
                      + ", ".join(str(f) for f in _library_folders())
                      + " (set QORIMAGING_LIBDIR to the folder of the shared libraries)")


LIBRARIES = _load()

# ---- C types of the headers ----


class ZQRect(ctypes.Structure):
    pass


class ZQSize(ctypes.Structure):
    pass


class ExifInfo(ctypes.Structure):
    pass


class YuvFrameDesc(ctypes.Structure):
    pass


_SCALARS: Dict[str, Any] = {
    "int": ctypes.c_int, "int32_t": ctypes.c_int32, "double": ctypes.c_double,
    "float": ctypes.c_float, "uint8_t": ctypes.c_uint8, "uint32_t": ctypes.c_uint32,
    "bool": ctypes.c_bool, "char": ctypes.c_char, "unsigned char": ctypes.c_ubyte,
    "QORWCHAR": ctypes.c_uint16, "void*": ctypes.c_void_p, "FILE*": ctypes.c_void_p,
    "char*": ctypes.c_char_p, "ZQRect": ZQRect, "ZQSize": ZQSize, "ExifInfo": ExifInfo,
    "YuvFrameDesc": YuvFrameDesc,
}
LogSink = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_uint16), ctypes.c_void_p)
_SCALARS["ZQLogSink"] = LogSink


def ctype_of(text: str) -> Any:
    """The ctypes type of a C type as the headers write it ('const double[4][2]', 'void**')."""
    text = text.replace("const ", "").strip()
    if text == "void":
        return None
    if text.endswith("]"):  # a parameter array decays to a pointer to its rows
        base, dims = text.split("[", 1)
        inner = ctype_of(base)
        for size in reversed([int(d) for d in dims.rstrip("]").split("][")][1:]):
            inner = inner * size
        return ctypes.POINTER(inner)
    if text in _SCALARS:
        return _SCALARS[text]
    if text.endswith("*"):
        pointee = ctype_of(text[:-1])
        return ctypes.c_void_p if pointee is None else ctypes.POINTER(pointee)
    raise TypeError(f"qorimaging: no ctypes type for C type '{text}'")


for _record, _struct in (("ZQRect", ZQRect), ("ZQSize", ZQSize), ("ExifInfo", ExifInfo),
                         ("YuvFrameDesc", YuvFrameDesc)):
    _fields = []
    for _ctype, _name in _exports.RECORDS[_record]:
        _base, _, _dims = _ctype.partition("[")
        _t = ctype_of(_base)
        if _dims:
            for _size in reversed([int(d) for d in _dims.rstrip("]").split("][")]):
                _t = _t * _size
        _fields.append((_name, _t))
    _struct._fields_ = _fields
assert ctypes.sizeof(ExifInfo) == 1196 and ctypes.sizeof(YuvFrameDesc) == 40

# Every function of the headers, typed: FUNCTIONS["BlurImage"](dst, src, r).
FUNCTIONS: Dict[str, Any] = {}
SIGNATURES: Dict[str, dict] = {}
for _f in _exports.FUNCTIONS:
    _fn = getattr(LIBRARIES[_f["library"]], _f["name"])
    _fn.restype = ctype_of(_f["restype"])
    _fn.argtypes = [ctype_of(t) for t, _ in _f["params"]]
    FUNCTIONS[_f["name"]] = _fn
    SIGNATURES[_f["name"]] = _f
B = FUNCTIONS  # short name for the wrappers


def _read_threads() -> int:
    """The pool's thread count libQORImaging takes from the setting (the library's own rule)."""
    text = _THREADS_SETTING
    try:
        processors = max(len(os.sched_getaffinity(0)), 1)
    except (AttributeError, OSError):
        processors = max(os.cpu_count() or 1, 1)
    if text == "auto":
        return min(processors, 64)
    if not text or not text.isdigit() or not text.isascii():
        return 1
    number = int(text)
    if number == 0:
        return min(processors, 64)
    return max(1, min(number, 4 * processors, 64))


_THREADS = _read_threads()


def num_threads() -> int:
    """The number of threads the library's operations use (1: the worker pool is off).

    Fixed when the package was imported, from ``QOR_NUM_THREADS``: a count, ``auto`` or ``0``
    for every processor the process may run on (capped at four per processor and 64); other
    values leave the pool off. The package sets ``auto`` when the variable is unset."""
    return _THREADS


# ---- The log: each thread's last failure line ----

_state = threading.local()


def _utf16(pointer: Any) -> str:
    count = 0
    while pointer[count] != 0:
        count += 1
    return ctypes.string_at(pointer, 2 * count).decode("utf-16-le", "replace")


def _sink(line: Any, _user: Any) -> None:
    # Runs on the thread whose call logged (the library logs on the calling thread only).
    try:
        text = _utf16(line).rstrip()
        _state.line = text
        _log.debug("%s", text)
        log_file = os.environ.get("ZQ_LOG_FILE")
        if log_file:
            with open(log_file, "a", encoding="utf-8") as f:
                f.write(text + "\n")
    except Exception:  # never let an exception cross into C
        pass


_SINK = LogSink(_sink)  # kept alive for the process's lifetime
FUNCTIONS["ZQLogSetSink"](_SINK, None)


def begin_call() -> None:
    """Forgets this thread's last log line before a call."""
    _state.line = ""


def last_line() -> str:
    return getattr(_state, "line", "")


def fail(function: str, hint: str = "") -> Error:
    """The Error for a failed call of `function` on this thread."""
    line = last_line()
    if line:
        return Error(line, function, line)
    return Error(f"{function} failed" + (f": {hint}" if hint else ""), function, "")


def call(function: str, *args: Any, hint: str = "") -> Any:
    """Calls a C function whose 0 (or null) result means failure; raises Error for it."""
    begin_call()
    result = FUNCTIONS[function](*args)
    if not result:
        raise fail(function, hint)
    return result


def last_error_text() -> str:
    """ZQ_Bitmap's reason for this thread's last failed load or save, where the library has it."""
    fn = getattr(LIBRARIES["ZQ_Bitmap"], "ImageGetLastError", None)
    if fn is None:
        return ""
    fn.restype = ctypes.c_char_p
    fn.argtypes = []
    value = fn()
    return value.decode("utf-8", "replace") if value else ""

