# Writes reference.txt: for each BMP here, the size and the FNV-1a 64-bit digest of the pixels an
# independent decoder (Pillow, from Debian's python3-pil) gives, as top-down rows of blue, green,
# red, alpha bytes. Run once by hand (/usr/bin/python3 make_reference.py); the tests only read
# the table. Where Pillow fails a file, a file the suite states shows the same pixels stands for
# it: Pillow refuses rgb32bf.bmp (custom 32-bit masks), so rgb32.bmp stands for it; Pillow 9.4
# decodes every second pixel of pal4rle.bmp's 4-bit runs wrongly, so pal4.bmp stands for it.
import glob
import os

from PIL import Image


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def bgra(path):
    with Image.open(path) as im:
        rgba = im.convert("RGBA")
        out = bytearray()
        for r, g, b, a in rgba.getdata():
            out += bytes((b, g, r, a))
        return rgba.size, bytes(out)


here = os.path.dirname(os.path.abspath(__file__))
stand_ins = {"rgb32bf.bmp": "rgb32.bmp", "pal4rle.bmp": "pal4.bmp"}
lines = ["# file width height fnv1a64(top-down BGRA) -- made by make_reference.py with Pillow " +
         Image.__version__]
for path in sorted(glob.glob(os.path.join(here, "*.bmp"))):
    name = os.path.basename(path)
    (width, height), pixels = bgra(os.path.join(here, stand_ins.get(name, name)))
    lines.append("%s %d %d %016x" % (name, width, height, fnv1a64(pixels)))
with open(os.path.join(here, "reference.txt"), "w") as out:
    out.write("\n".join(lines) + "\n")
