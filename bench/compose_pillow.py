#!/usr/bin/python3
"""Times Pillow's alpha composite on 3840 x 2160 RGBA images (single thread, process CPU time,
best of seven), runs compose_bench for our figures and memcpy, and prints one table with the
ratios.

Usage: bench/compose_pillow.py [path to compose_bench]   (default build/bench/compose_bench)
"""
import os
import random
import sys

from PIL import Image

from pillow_common import bench_ms, best_of

WIDTH, HEIGHT = 3840, 2160


def pillow_ms():
    rng = random.Random(1)
    pixels = bytearray(rng.getrandbits(8) for _ in range(4096 * 4))
    # The same mix as the C++ overlay: a third transparent, a third opaque, a third in between.
    for i in range(3, len(pixels), 4):
        kind = pixels[i] % 3
        pixels[i] = 0 if kind == 0 else 255 if kind == 1 else rng.getrandbits(8)
    tile = bytes(pixels)
    data = (tile * (WIDTH * HEIGHT * 4 // len(tile) + 1))[: WIDTH * HEIGHT * 4]
    overlay = Image.frombytes("RGBA", (WIDTH, HEIGHT), data)
    background = Image.new("RGBA", (WIDTH, HEIGHT), (90, 140, 200, 255))
    return best_of(lambda: Image.alpha_composite(background, overlay))


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "bench", "compose_bench")
    pillow = pillow_ms()
    ms = bench_ms(bench, "Memcpy|ImageAlphaComp|Vips|AlphaCompOver|MakeImageFrame")
    memcpy = ms["BM_Memcpy"]
    rows = [(name, value) for name, value in sorted(ms.items())]
    rows.append(("Pillow alpha_composite", pillow))
    print(f"{'benchmark':36} {'ms':>9} {'x memcpy':>9}")
    for name, value in rows:
        print(f"{name:36} {value:9.2f} {value / memcpy:9.2f}")
    ours = ms.get("BM_ImageAlphaComp")
    vips = ms.get("BM_VipsCompositeOver")
    print()
    print(f"ImageAlphaComp / Pillow alpha_composite: {ours / pillow:.3f} (target at most 0.25)")
    if vips:
        print(f"ImageAlphaComp / libvips composite over: {ours / vips:.3f} (target at most 1.0)")
    frame4, frame32 = ms.get("BM_MakeImageFrame/4"), ms.get("BM_MakeImageFrame/32")
    if frame4 and frame32:
        print(f"MakeImageFrame margin 32 / margin 4: {frame32 / frame4:.3f} (target at most 1.3)")


if __name__ == "__main__":
    main()
