#!/usr/bin/python3
"""Writes exif-photo.jpg: sample.jpg with an EXIF block (camera settings and a 160 x 120
thumbnail) put in front of its picture data, for the demo's EXIF step. Run it in this folder;
the result is committed beside it (needs Pillow for the thumbnail)."""
import io
import struct

from PIL import Image

# (tag, type, count, value bytes): types 2 text, 3 short, 4 long, 5 rational, 7 undefined.
SHORT, LONG, RATIONAL, TEXT, UNDEFINED = 3, 4, 5, 2, 7


def text(value):
    return (TEXT, len(value) + 1, value.encode() + b"\0")


def short(value):
    return (SHORT, 1, struct.pack("<H", value))


def long_(value):
    return (LONG, 1, struct.pack("<I", value))


def rational(num, den):
    return (RATIONAL, 1, struct.pack("<II", num, den))


def ifd(entries, offset, next_offset):
    """An IFD at `offset` (from the TIFF header) with its out-of-line values after it."""
    entries = sorted(entries.items())
    table = struct.pack("<H", len(entries))
    data = b""
    data_offset = offset + 2 + 12 * len(entries) + 4
    for tag, (kind, count, value) in entries:
        if len(value) <= 4:
            table += struct.pack("<HHI", tag, kind, count) + value.ljust(4, b"\0")
        else:
            table += struct.pack("<HHII", tag, kind, count, data_offset + len(data))
            data += value + (b"\0" if len(value) % 2 else b"")
    return table + struct.pack("<I", next_offset) + data


def exif_block(thumbnail, width, height):
    exif = {
        0x829A: rational(1, 200),  # exposure time
        0x829D: rational(56, 10),  # f-number
        0x8827: short(200),  # ISO speed
        0x9000: (UNDEFINED, 4, b"0230"),  # EXIF version
        0x9003: text("2026:03:14 10:30:00"),  # date and time original
        0x920A: rational(35, 1),  # focal length
        0xA002: long_(width),
        0xA003: long_(height),
    }
    ifd0 = {
        0x010F: text("QORImaging"),  # make
        0x0110: text("demo picture"),  # model
        0x0112: short(1),  # orientation: upright
        0x011A: rational(72, 1),
        0x011B: rational(72, 1),
        0x0128: short(2),  # inches
        0x8769: long_(0),  # EXIF IFD, set below
    }
    # Lay out: header (8), IFD0, EXIF IFD, IFD1, thumbnail. Sizes do not depend on offsets.
    ifd0_size = len(ifd(ifd0, 8, 0))
    exif_offset = 8 + ifd0_size
    ifd0[0x8769] = long_(exif_offset)
    exif_bytes = ifd(exif, exif_offset, 0)
    ifd1_offset = exif_offset + len(exif_bytes)
    ifd1 = {0x0103: short(6), 0x0201: long_(0), 0x0202: long_(len(thumbnail))}
    thumb_offset = ifd1_offset + len(ifd(ifd1, ifd1_offset, 0))
    ifd1[0x0201] = long_(thumb_offset)
    tiff = (b"II*\0" + struct.pack("<I", 8) + ifd(ifd0, 8, ifd1_offset) + exif_bytes +
            ifd(ifd1, ifd1_offset, 0) + thumbnail)
    payload = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


def main():
    source = open("sample.jpg", "rb").read()
    picture = Image.open(io.BytesIO(source))
    small = picture.convert("RGB").resize((160, 120), Image.LANCZOS)
    buffer = io.BytesIO()
    small.save(buffer, "JPEG", quality=80)
    block = exif_block(buffer.getvalue(), *picture.size)
    # Drop a JFIF APP0 segment: the EXIF block comes right after the start marker.
    body = source[2:]
    if body[:2] == b"\xff\xe0":
        body = body[2 + struct.unpack(">H", body[2:4])[0]:]
    with open("exif-photo.jpg", "wb") as out:
        out.write(b"\xff\xd8" + block + body)


if __name__ == "__main__":
    main()
