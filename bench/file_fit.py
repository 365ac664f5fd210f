#!/usr/bin/python3
"""Whole-process timing of fitting a 6000 x 4000 JPEG into a 1000 x 1000 box as PNG: qorimg fit
(in process and through the DarorOvuv.exe worker) against Pillow (open, BILINEAR resize, PNG
save), ImageMagick's convert -resize, vips resize with the linear kernel on the decoded image,
and vipsthumbnail (whose shrink-on-load decodes fewer pixels). Every program runs single-threaded,
but for a last qorimg row on every core.
The programs take turns, run by run, so that a busy machine weighs on all of them alike. Prints
the median of each, its peak resident memory and the ratios to Pillow and to vips resize in one
table.

Usage: bench/file_fit.py [build folder] [other build folder...]
(default build; each needs bin/qorimg; further folders, a build of an older commit say, add
their qorimg rows, named by folder)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

try:
    from PIL import Image, ImageDraw, ImageFilter
except ImportError:
    # A python3 of its own (pyenv, a virtual environment) may lack Pillow: the system's has it.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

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


def run_once(command, env, usage_file):
    """Wall time and processor time (user + system of the process and of the processes it
    waited for, so the worker counts) in milliseconds, and the peak resident memory in MiB of
    the process or of a process it waited for. GNU time measures the peak: a child forked from
    this large Python process would count its pages in its own."""
    start = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", usage_file] + command, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = (time.perf_counter() - start) * 1000.0
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, command)
    with open(usage_file) as peak:
        peak_kib = int(peak.read().split()[-1])
    return wall, (usage.ru_utime + usage.ru_stime) * 1000.0, peak_kib / 1024.0


def medians(rows, env, usage_file):
    """Per row, the medians of wall and processor time and the peak memory over RUNS runs, the
    rows taking turns. On a shared machine the processor time is the steadier figure."""
    runs = {name: [] for name, _ in rows}
    for _ in range(RUNS):
        for name, command in rows:
            runs[name].append(run_once(command, env, usage_file))
    return [(name, (statistics.median(r[0] for r in runs[name]),
                    statistics.median(r[1] for r in runs[name]),
                    max(r[2] for r in runs[name]))) for name, _ in rows]


def main():
    builds = sys.argv[1:] or ["build"]
    work = tempfile.mkdtemp(prefix="qor-fit-bench-")
    try:
        source = os.path.join(work, "photo-6000x4000.jpg")
        make_photo(source)
        out = os.path.join(work, "out.png")
        env = dict(os.environ, OMP_NUM_THREADS="1", MAGICK_THREAD_LIMIT="1", VIPS_CONCURRENCY="1")
        pillow = ("from PIL import Image; import sys; im = Image.open(sys.argv[1]); "
                  f"im.resize(({BOX}, {BOX * HEIGHT // WIDTH}), Image.BILINEAR).save(sys.argv[2])")
        rows = []
        for index, build in enumerate(builds):
            qorimg = os.path.abspath(os.path.join(build, "bin", "qorimg"))
            label = "" if index == 0 else f" ({os.path.normpath(build)})"
            # One thread, as the peers; then every core (wall time is what the pool lowers).
            fit = [qorimg, "--threads", "1", "fit", source, out, "--box", f"{BOX}x{BOX}"]
            rows += [
                (f"qorimg fit{label}", fit),
                (f"qorimg fit --out-of-process{label}", fit + ["--out-of-process"]),
                (f"qorimg fit, every core{label}", [qorimg] + fit[3:]),
            ]
        rows += [
            ("Pillow BILINEAR", ["/usr/bin/python3", "-c", pillow, source, out]),
            ("ImageMagick convert -resize",
             ["/usr/bin/convert", source, "-resize", f"{BOX}x{BOX}", out]),
            ("vips resize (linear)",
             ["vips", "resize", source, out, str(BOX / WIDTH), "--kernel", "linear"]),
            ("vipsthumbnail", ["vipsthumbnail", source, "-s", f"{BOX}x{BOX}", "-o", out]),
        ]
        present = []
        for name, command in rows:
            if shutil.which(command[0]) is None and not os.path.exists(command[0]):
                print(f"skipped {name}: {command[0]} not found")
                continue
            present.append((name, command))
        results = medians(present, env, os.path.join(work, "usage.txt"))
        cpu = {name: value[1] for name, value in results}
        pillow_ms = cpu.get("Pillow BILINEAR")
        vips_ms = cpu.get("vips resize (linear)")
        print(f"6000 x 4000 JPEG -> {BOX} x {BOX} box PNG, whole processes, median of {RUNS}")
        print(f"{'program':42} {'wall ms':>8} {'cpu ms':>8} {'peak MiB':>9} {'cpu / Pillow':>13} "
              f"{'cpu / vips resize':>18}")
        for name, (wall_ms, cpu_ms, peak_mib) in results:
            p = f"{cpu_ms / pillow_ms:13.2f}" if pillow_ms else f"{'-':>13}"
            v = f"{cpu_ms / vips_ms:18.2f}" if vips_ms else f"{'-':>18}"
            print(f"{name:42} {wall_ms:8.1f} {cpu_ms:8.1f} {peak_mib:9.1f} {p} {v}")
        print("targets: qorimg fit <= 0.5 x Pillow and <= 1.0 x vips resize (linear)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
