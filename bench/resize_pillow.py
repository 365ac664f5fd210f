#!/usr/bin/python3
"""Pillow's BILINEAR resize (RGBA and RGBX) against ippResize on the stretch cases of
resize_bench; run with the system Python that has Pillow:

    /usr/bin/python3 bench/resize_pillow.py BUILD/bench/resize_bench

Pillow runs single-threaded; our figures come from the benchmark program (JSON output)."""
import sys

from PIL import Image

from pillow_common import bench_ms, best_of

CASES = [(3840, 2160, 1920, 1080), (3840, 2160, 1280, 720), (3840, 2160, 400, 225),
         (960, 540, 3840, 2160)]


def pillow_ms(mode, sw, sh, dw, dh):
    image = Image.new(mode, (sw, sh))
    image.putdata([((x * 7) & 255, (x * 3) & 255, x & 255, 255) for x in range(sw)] * sh)
    image.resize((dw, dh), Image.BILINEAR)
    return best_of(lambda: image.resize((dw, dh), Image.BILINEAR))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ours = bench_ms(sys.argv[1], "BM_Memcpy|BM_IppResize/")
    memcpy = ours["BM_Memcpy"]
    print(f"memcpy of 3840x2160 BGRA: {memcpy:.2f} ms")
    print(f"{'stretch':24}{'ippResize':>16}{'Pillow RGBA':>16}{'Pillow RGBX':>16}"
          f"{'/RGBA':>8}{'/RGBX':>8}")
    for index, (sw, sh, dw, dh) in enumerate(CASES):
        mine = ours[f"BM_IppResize/{index}"]
        rgba = pillow_ms("RGBA", sw, sh, dw, dh)
        rgbx = pillow_ms("RGBX", sw, sh, dw, dh)
        cell = lambda ms: f"{ms:.2f} ({ms / memcpy:.1f}x)"
        print(f"{f'{sw}x{sh}->{dw}x{dh}':24}{cell(mine):>16}{cell(rgba):>16}{cell(rgbx):>16}"
              f"{mine / rgba:>8.2f}{mine / rgbx:>8.2f}")


if __name__ == "__main__":
    main()
