#!/usr/bin/python3
"""Times Pillow's mirrors and quarter turn on a 3840 x 2160 RGBA image, each into a new image
(single thread, process CPU time, best of seven), runs warp_bench for our figures and memcpy of
the same image, and prints one table with the ratios.

Usage: bench/warp_pillow.py [path to warp_bench]   (default build/bench/warp_bench)
"""
import os
import sys

from PIL import Image

from pillow_common import bench_ms, best_of

WIDTH, HEIGHT = 3840, 2160


def pillow_ms():
    row = bytes((x * 7 + 13) & 255 for x in range(WIDTH * 4))
    image = Image.frombytes("RGBA", (WIDTH, HEIGHT), row * HEIGHT)
    return {
        "top-bottom": best_of(lambda: image.transpose(Image.Transpose.FLIP_TOP_BOTTOM)),
        "left-right": best_of(lambda: image.transpose(Image.Transpose.FLIP_LEFT_RIGHT)),
        "rotate 90": best_of(lambda: image.transpose(Image.Transpose.ROTATE_90)),
    }


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "bench", "warp_bench")
    pillow = pillow_ms()
    ms = bench_ms(bench, "MemcpyUhd|IppRotate90|IppMirror/")
    memcpy = ms["BM_MemcpyUhd"]
    # Targets against Pillow; the quarter turn's is against OpenCV (warp_bench's own table).
    rows = [("top-bottom", "BM_IppMirror/1", "1.00"), ("left-right", "BM_IppMirror/0", "1.00"),
            ("rotate 90", "BM_IppRotate90", "-")]
    print(f"memcpy of the image: {memcpy:.2f} ms")
    print(f"{'row':12} {'ours ms':>9} {'x memcpy':>9} {'Pillow':>9} {'x memcpy':>9} "
          f"{'ours/Pillow':>11} {'target':>7}")
    for label, name, target in rows:
        ours, peer = ms[name], pillow[label]
        print(f"{label:12} {ours:9.2f} {ours / memcpy:9.2f} {peer:9.2f} {peer / memcpy:9.2f} "
              f"{ours / peer:11.3f} {target:>7}")


if __name__ == "__main__":
    main()
