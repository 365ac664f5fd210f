#!/usr/bin/python3
"""Whole-process timing of fitting a 6000 x 4000 JPEG into a 1000 x 1000 box as PNG: qorimg fit
(in process and through the DarorOvuv.exe worker) against Pillow (open, BILINEAR resize, PNG
save), ImageMagick's convert -resize, vips resize with the linear kernel on the decoded image,
and vipsthumbnail (whose shrink-on-load decodes fewer pixels). Every peer runs single-threaded.
Prints the median of each and the ratios to Pillow and to vips resize in one table.

Usage: bench/file_fit.py [build folder]   (default build; needs build/bin/qorimg)
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw, ImageFilter

WIDTH, HEIGHT = 6000, 4000
BOX = 1000
RUNS = 7


def make_photo(path):
    """A photograph-like picture: smooth gradients, shapes with edges and fine noise."""
    base = Image.linear_gradient("L").resize((WIDTH, HEIGHT))
    red = base
    green = base.rotate(90).resize((WIDTH, HEIGHT))
    blue = Image.radial_gradient("L").resize((WIDTH, HEIGHT))
    picture = Image.merge("RGB", (red, green, blue))
    draw = ImageDraw.Draw(picture)
    for i in range(60):
        x, y = (i * 977) % WIDTH, (i * 613) % HEIGHT
        draw.ellipse((x, y, x + 400, y + 260), fill=((i * 40) % 256, (i * 90) % 256, (i * 20) % 256))
        draw.line((0, i * 66, WIDTH, HEIGHT - i * 66), fill=(255, 255, 255), width=3)
    noise = Image.effect_noise((WIDTH, HEIGHT), 24).convert("RGB")
    picture = Image.blend(picture, noise, 0.15).filter(ImageFilter.SMOOTH)
    picture.save(path, quality=90)


def children_cpu_s():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def median_ms(command, env):
    """Medians of wall time and of processor time (user + system of the process and of the
    processes it waited for, so the worker counts), in milliseconds. On a shared machine the
    processor time is the steadier figure."""
    wall, cpu = [], []
    for _ in range(RUNS):
        cpu_before = children_cpu_s()
        start = time.perf_counter()
        subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        wall.append((time.perf_counter() - start) * 1000.0)
        cpu.append((children_cpu_s() - cpu_before) * 1000.0)
    return statistics.median(wall), statistics.median(cpu)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    qorimg = os.path.abspath(os.path.join(build, "bin", "qorimg"))
    work = tempfile.mkdtemp(prefix="qor-fit-bench-")
    try:
        source = os.path.join(work, "photo-6000x4000.jpg")
        make_photo(source)
        out = os.path.join(work, "out.png")
        env = dict(os.environ, OMP_NUM_THREADS="1", MAGICK_THREAD_LIMIT="1", VIPS_CONCURRENCY="1")
        pillow = ("from PIL import Image; import sys; im = Image.open(sys.argv[1]); "
                  f"im.resize(({BOX}, {BOX * HEIGHT // WIDTH}), Image.BILINEAR).save(sys.argv[2])")
        rows = [
            ("qorimg fit", [qorimg, "fit", source, out, "--box", f"{BOX}x{BOX}"]),
            ("qorimg fit --out-of-process",
             [qorimg, "fit", source, out, "--box", f"{BOX}x{BOX}", "--out-of-process"]),
            ("Pillow BILINEAR", ["/usr/bin/python3", "-c", pillow, source, out]),
            ("ImageMagick convert -resize",
             ["/usr/bin/convert", source, "-resize", f"{BOX}x{BOX}", out]),
            ("vips resize (linear)",
             ["vips", "resize", source, out, str(BOX / WIDTH), "--kernel", "linear"]),
            ("vipsthumbnail", ["vipsthumbnail", source, "-s", f"{BOX}x{BOX}", "-o", out]),
        ]
        results = []
        for name, command in rows:
            if shutil.which(command[0]) is None and not os.path.exists(command[0]):
                print(f"skipped {name}: {command[0]} not found")
                continue
            results.append((name, median_ms(command, env)))
        cpu = {name: value[1] for name, value in results}
        pillow_ms = cpu.get("Pillow BILINEAR")
        vips_ms = cpu.get("vips resize (linear)")
        print(f"6000 x 4000 JPEG -> {BOX} x {BOX} box PNG, whole processes, median of {RUNS}")
        print(f"{'program':30} {'wall ms':>8} {'cpu ms':>8} {'cpu / Pillow':>13} "
              f"{'cpu / vips resize':>18}")
        for name, (wall_ms, cpu_ms) in results:
            p = f"{cpu_ms / pillow_ms:13.2f}" if pillow_ms else f"{'-':>13}"
            v = f"{cpu_ms / vips_ms:18.2f}" if vips_ms else f"{'-':>18}"
            print(f"{name:30} {wall_ms:8.1f} {cpu_ms:8.1f} {p} {v}")
        print("targets: qorimg fit <= 0.5 x Pillow and <= 1.0 x vips resize (linear)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
