"""Files: load, save, image_size, exif and resize_to_file.

The library takes file names as UTF-16 and hands them to Linux as UTF-8. A name is passed only
when that gives exactly the bytes Python would use for it; any other name (bytes that are not
UTF-8, lone surrogates, a NUL) is refused with ValueError, never turned into another name.
"""

from __future__ import annotations

import ctypes
import dataclasses
import errno
import os
import stat
import tempfile
from typing import Any, Optional, Tuple, Union

import numpy as np

from . import _convert as cv
from ._lib import B, Error, ExifInfo, begin_call, fail, last_error_text, last_line

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

_MIME = {"png": "image/png", "jpg": "image/jpeg", "jpeg": "image/jpeg", "bmp": "image/bmp",
         "tif": "image/tiff", "tiff": "image/tiff"}


def _wide(text: str) -> Any:
    data = text.encode("utf-16-le") + b"\0\0"
    return (ctypes.c_uint16 * (len(data) // 2)).from_buffer_copy(data)


def native_path(path: Any, what: str = "path") -> Tuple[str, bytes, Any]:
    """(name as text, name as the file system's bytes, the library's UTF-16 name)."""
    if isinstance(path, (bytes, bytearray)):
        path = bytes(path)
    try:
        name = os.fspath(path)
    except TypeError:
        raise TypeError(f"{what} must be str, bytes or os.PathLike, not {type(path).__name__}") from None
    raw = name if isinstance(name, bytes) else None
    if raw is not None:
        try:
            name = raw.decode("utf-8")
        except UnicodeDecodeError:
            raise ValueError(f"{what} {raw!r} is not UTF-8: the library cannot name that file exactly") from None
    if not name or "\0" in name:
        raise ValueError(f"{what} must be a non-empty name without NUL characters")
    try:
        utf8 = name.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(f"{what} {name!r} holds characters with no exact UTF-8 form "
                         "(undecodable bytes or lone surrogates)") from None
    system = raw if raw is not None else os.fsencode(name)
    if system != utf8:
        raise ValueError(f"{what} {name!r} is not the same name in UTF-8 and in the file "
                         "system's encoding")
    return name, system, _wide(name)


def _check_regular(name: str, system: bytes) -> None:
    """Raises FileNotFoundError / IsADirectoryError / OSError unless a readable regular file."""
    try:
        status = os.stat(system)
    except OSError as error:
        raise OSError(error.errno, error.strerror, name) from None
    if stat.S_ISDIR(status.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), name)
    if not stat.S_ISREG(status.st_mode):
        raise OSError(errno.EINVAL, "not a regular file", name)
    try:
        with open(system, "rb"):
            pass
    except OSError as error:
        raise OSError(error.errno, error.strerror, name) from None


# EXIF orientation (1 to 8): a quarter-turn count clockwise as shown, then a mirror mode.
_ORIENT = {2: (0, 0), 3: (180, -1), 4: (0, 1), 5: (90, 0), 6: (90, -1), 7: (90, 1), 8: (270, -1)}


def _orient(obj: int, orientation: int) -> int:
    turn, mirror = _ORIENT[orientation]
    if turn:
        turned = B["ippRotate"](obj, float(turn))
        if turned:
            B["ImageDestroy"](obj)
            obj = turned
    if mirror >= 0:
        mirrored = B["ippMirror"](obj, mirror)
        if mirrored:
            B["ImageDestroy"](obj)
            obj = mirrored
    return obj


def _load_object(path: PathLike, auto_orient: bool) -> int:
    name, system, wide = native_path(path)
    _check_regular(name, system)
    obj = cv.new_object()
    begin_call()
    if not B["ImageLoad"](obj, wide) or not B["ImageGetBits"](obj):
        B["ImageDestroy"](obj)
        reason = last_error_text() or last_line()
        raise Error(f"cannot decode '{name}': " + (reason or "not a PNG, JPEG, BMP, TIFF or GIF "
                                                   "picture, or damaged"), "ImageLoad", reason)
    if auto_orient:
        info = ExifInfo()
        if B["GetExifInfo"](wide, ctypes.byref(info), None) == 1 and 2 <= info.orientation <= 8:
            obj = _orient(obj, info.orientation)
    return obj


def load(path: PathLike, auto_orient: bool = False, channels: int = 4, *,
         order: str = "BGR") -> np.ndarray:
    """Decodes a PNG, JPEG, BMP, TIFF (first page) or GIF (first frame) file.

    Returns a uint8 array (H, W, channels), top row first, in `order` ('BGR' as cv2, or 'RGB');
    channels is 4 (with alpha, 255 where the file has none), 3 or 1 (the blue byte, for grey
    files). auto_orient turns a photograph upright by its EXIF orientation, as
    ``qorimg --auto-orient`` does. Raises FileNotFoundError / OSError when the file cannot be
    opened and qorimaging.Error when it cannot be decoded."""
    swap = cv.swap_of(order)
    count = cv.integer(channels, "channels", 1, 4)
    if count == 2:
        raise ValueError("channels must be 1, 3 or 4")
    obj = _load_object(path, bool(auto_orient))
    try:
        return cv.from_object(obj, count, swap)
    finally:
        B["ImageDestroy"](obj)


def save(img: Any, path: PathLike, quality: Optional[int] = None, *, order: str = "BGR") -> None:
    """Writes the picture as PNG, JPEG, BMP or TIFF by the extension of path.

    quality (1 to 100) applies to JPEG only (default 90). A 3-channel picture is written
    opaque. Raises ValueError for an unknown extension, OSError when the file cannot be written."""
    swap = cv.swap_of(order)
    array = cv.as_pixels(img)
    name, system, wide = native_path(path)
    extension = os.path.splitext(name)[1].lower().lstrip(".")
    if extension not in _MIME:
        raise ValueError(f"cannot write '{name}': name it .png, .jpg, .bmp or .tif")
    mime = _MIME[extension]
    if quality is not None:
        if mime != "image/jpeg":
            raise ValueError(f"quality applies to JPEG output, and '{name}' is not .jpg")
        mime += f"; quality={cv.integer(quality, 'quality', 1, 100)}"
    # As qorimg does: written under a temporary name beside the file and renamed over it, so the
    # file appears whole or not at all (a device or other non-regular file is written in place).
    try:
        in_place = not stat.S_ISREG(os.stat(system).st_mode)
    except OSError:
        in_place = False
    folder = os.path.dirname(system) or b"."
    temp = system
    if not in_place:
        try:
            handle, temp = tempfile.mkstemp(prefix=b".qorimaging-", suffix=b".part", dir=folder)
        except OSError as error:
            raise OSError(error.errno, error.strerror, name) from None
        os.close(handle)
    obj = cv.to_object(array, swap)
    try:
        begin_call()
        ctypes.set_errno(0)
        if not B["ImageSave"](obj, _wide(os.fsdecode(temp)), _wide(mime)):
            code = ctypes.get_errno()
            reason = last_error_text()
            if code:
                raise OSError(code, os.strerror(code) + (f" ({reason})" if reason else ""), name)
            raise OSError(errno.EIO, reason or f"the {extension.upper()} encoder failed", name)
        if not in_place:
            os.chmod(temp, 0o666 & ~_umask())
            os.replace(temp, system)
            temp = system
    finally:
        cv.release(obj)
        if temp != system:
            try:
                os.unlink(temp)
            except OSError:
                pass


def _umask() -> int:
    """The process's file mode mask, read without changing it (os.umask would, for every thread)."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except (OSError, ValueError):
        pass
    return 0o022


def image_size(path: PathLike) -> Tuple[int, int]:
    """(width, height) of a PNG, JPEG, BMP, TIFF or GIF file, read from its header alone."""
    name, system, wide = native_path(path)
    _check_regular(name, system)
    width, height = ctypes.c_int(0), ctypes.c_int(0)
    begin_call()
    if B["GetImageInfo"](wide, ctypes.byref(width), ctypes.byref(height)) != 1:
        raise Error(f"cannot read the size of '{name}': not a PNG, JPEG, BMP, TIFF or GIF file, "
                    "or its header is damaged", "GetImageInfo", last_line())
    return width.value, height.value


@dataclasses.dataclass(frozen=True)
class Exif:
    """The EXIF facts of a JPEG file (the library's ExifInfo record, fields renamed).

    Texts are decoded as UTF-8 (bytes that are not become U+FFFD); sizes come from the frame
    header. ``thumbnail`` is the embedded thumbnail decoded to a (H, W, 4) BGRA array, or None."""

    exif_version: str
    make: str
    model: str
    date_taken: str  # "YYYY-MM-DD hh:mm:ss"
    height: int
    width: int
    orientation: int  # 1 to 8, else 0
    is_color: bool
    process: int
    flash_used: bool
    focal_length: float
    exposure_time: float  # seconds
    f_number: float
    subject_distance: float
    sensor_width: float  # inches
    exposure_bias: float
    light_source: int
    metering_mode: int
    exposure_program: int
    iso_speed: int
    compressed_bits_per_pixel: int
    focal_plane_x_resolution: float
    focal_plane_y_resolution: float
    focal_plane_unit_inches: float
    x_resolution: float
    y_resolution: float
    resolution_unit_inches: float
    brightness: float
    comment: str
    thumbnail: Optional[np.ndarray] = dataclasses.field(default=None, repr=False, compare=False)


def _text(raw: bytes) -> str:
    return raw.split(b"\0", 1)[0].decode("utf-8", "replace")


def exif(path: PathLike) -> Exif:
    """The EXIF record of a JPEG file and its thumbnail (GetExifInfo).

    Raises FileNotFoundError / OSError when the file cannot be opened, and qorimaging.Error when
    it has no readable EXIF block."""
    name, system, wide = native_path(path)
    _check_regular(name, system)
    info = ExifInfo()
    begin_call()
    if B["GetExifInfo"](wide, ctypes.byref(info), None) != 1:
        raise Error(f"'{name}' has no readable EXIF block", "GetExifInfo", last_line())
    # The thumbnail apart: a file whose thumbnail cannot be extracted still has its record.
    thumb = ctypes.c_void_p(None)
    picture = None
    try:
        if B["GetExifInfo"](wide, None, ctypes.byref(thumb)) == 1 and thumb.value and \
                B["ImageGetBits"](thumb.value) and B["ImageGetBitCount"](thumb.value) == 32:
            picture = cv.from_object(thumb.value, 4, False)
    finally:
        if thumb.value:
            B["ImageDestroy"](thumb.value)
    return Exif(
        _text(bytes(info.exifVersion)), _text(bytes(info.make)), _text(bytes(info.model)),
        _text(bytes(info.dateTimeOriginal)), info.height, info.width, info.orientation,
        bool(info.isColor), info.process, bool(info.flashUsed), info.focalLength,
        info.exposureTime, info.fNumber, info.subjectDistance, info.sensorWidth,
        info.exposureBias, info.lightSource, info.meteringMode, info.exposureProgram,
        info.isoSpeed, info.compressedBitsPerPixel, info.focalPlaneXResolution,
        info.focalPlaneYResolution, info.focalPlaneUnitInches, info.xResolution,
        info.yResolution, info.resolutionUnitInches, info.brightness, _text(bytes(info.comment)),
        picture)


def resize_to_file(src: PathLike, dst: PathLike, box: Any) -> Tuple[int, int]:
    """Decodes src, scales it into box=(w, h) keeping its shape (a smaller picture grows), makes
    each side even and writes dst as PNG (ResizeImageToFile, the streaming path: a JPEG is
    decoded in strips). dst must end in .png; it is replaced only once the whole file is written.
    Returns the written size."""
    width, height = cv.size_of(box, "box", (2, 2), (100000, 100000))
    src_name, src_system, src_wide = native_path(src, "src")
    dst_name, _, dst_wide = native_path(dst, "dst")
    if os.path.splitext(dst_name)[1].lower() != ".png":
        raise ValueError(f"resize_to_file writes PNG: name the output '{dst_name}' .png")
    _check_regular(src_name, src_system)
    begin_call()
    if not B["ResizeImageToFile"](src_wide, dst_wide, width, height):
        raise fail("ResizeImageToFile", f"cannot fit '{src_name}' into {width}x{height} as "
                   f"'{dst_name}': undecodable source, a box too small, or an unwritable "
                   "destination")
    return image_size(dst)
