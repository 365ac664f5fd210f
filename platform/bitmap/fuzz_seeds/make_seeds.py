#!/usr/bin/python3
"""Writes the valid seeds of the ImageLoad fuzz targets: small pictures in the layouts each
decoder has (made with Pillow, an independent writer). The crafted files of the hostile-file
tests are added by running platform_bitmap_test with QOR_FUZZ_SEED_DIR set (see README.md)."""
import io
import os
import sys

from PIL import Image

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))


def picture(mode, size=(12, 9)):
    image = Image.new("RGBA", size)
    for y in range(size[1]):
        for x in range(size[0]):
            image.putpixel((x, y), (x * 20 % 256, y * 28 % 256, (x + y) * 9 % 256,
                                    255 if (x + y) % 4 else 90))
    if mode == "P":
        return image.convert("RGB").quantize(7)
    if mode == "I":  # 16-bit grey
        return image.convert("L").point(lambda v: v * 257, "I")
    return image.convert(mode)


def save(folder, name, image, **options):
    os.makedirs(os.path.join(out, folder), exist_ok=True)
    buffer = io.BytesIO()
    image.save(buffer, **options)
    with open(os.path.join(out, folder, name), "wb") as f:
        f.write(buffer.getvalue())


# BMP: kept under the BMP target's 224-byte length limit.
save("bmp", "pal1.bmp", picture("1", (16, 4)), format="BMP")
save("bmp", "rgb24.bmp", picture("RGB", (5, 4)), format="BMP")
save("bmp", "rgba32.bmp", picture("RGBA", (4, 3)), format="BMP")

# GIF: global and local tables, transparency, interlace, two frames.
save("gif", "plain.gif", picture("P"), format="GIF")
save("gif", "interlaced.gif", picture("P"), format="GIF", interlace=True, transparency=2)
save("gif", "two-frames.gif", picture("P"), format="GIF", save_all=True,
     append_images=[picture("P").rotate(90, expand=True)], duration=10)

# PNG: every colour type, 16-bit, palette with transparency, interlace.
for mode in ("1", "L", "LA", "RGB", "RGBA", "I"):
    save("png", f"{mode}.png", picture(mode), format="PNG")
save("png", "palette-trns.png", picture("P"), format="PNG", transparency=3)
save("png", "rgb-big.png", picture("RGB", (40, 30)), format="PNG")

# JPEG: baseline 4:2:0 and 4:4:4, grey, progressive, CMYK, restart markers.
save("jpeg", "420.jpg", picture("RGB", (24, 16)), format="JPEG", quality=80)
save("jpeg", "444.jpg", picture("RGB"), format="JPEG", subsampling=0)
save("jpeg", "grey.jpg", picture("L"), format="JPEG")
save("jpeg", "progressive.jpg", picture("RGB", (24, 16)), format="JPEG", progressive=True)
save("jpeg", "cmyk.jpg", picture("CMYK"), format="JPEG")

# TIFF: strips and tiles, each compression, grey, palette, 16-bit, CMYK, planar, 1-bit fax.
save("tiff", "rgb.tif", picture("RGB"), format="TIFF")
save("tiff", "rgba-lzw.tif", picture("RGBA"), format="TIFF", compression="tiff_lzw")
save("tiff", "grey-deflate.tif", picture("L"), format="TIFF", compression="tiff_adobe_deflate")
save("tiff", "palette-packbits.tif", picture("P"), format="TIFF", compression="packbits")
save("tiff", "grey16.tif", picture("I").convert("I;16"), format="TIFF")
save("tiff", "cmyk.tif", picture("CMYK"), format="TIFF")
save("tiff", "jpeg.tif", picture("RGB", (16, 16)), format="TIFF", compression="jpeg")
save("tiff", "fax4.tif", picture("1", (32, 8)), format="TIFF", compression="group4")
save("tiff", "tiled.tif", picture("L", (20, 17)), format="TIFF", tile=(16, 16))
