#!/usr/bin/python3
"""Processor time of making 200-pixel JPEG thumbnails of the camera photographs in
tests/data/exif-real: qorimg thumb against vipsthumbnail (libvips-tools), both single-threaded,
both decoding each JPEG at a reduced scale. Two ways: one process per photograph (what a script
calling either program pays, start-up included), and one process for all of them. Processor time
is user + system of the program, read from the operating system when it ends. The programs take
turns, run by run; the table gives the median of each and qorimg's share of vipsthumbnail's time
(the goal: at most one half).

Usage: bench/thumb_vips.py [build folder] [size]   (default: build, 200)
"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

RUNS = 5
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cpu_ms(command, env):
    """User + system time of one program run, in milliseconds; None when it failed."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        return None
    return 1000 * (usage.ru_utime + usage.ru_stime)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build")
    size = sys.argv[2] if len(sys.argv) > 2 else "200"
    qorimg = os.path.join(build, "bin", "qorimg")
    vips = shutil.which("vipsthumbnail")
    if not os.path.exists(qorimg) or vips is None:
        sys.exit(f"thumb_vips: needs {qorimg} and vipsthumbnail (Debian's libvips-tools)")
    env = dict(os.environ, VIPS_CONCURRENCY="1", QOR_NUM_THREADS="1")
    work = tempfile.mkdtemp(prefix="thumb-bench-")
    try:
        photos = sorted(glob.glob(os.path.join(SOURCE, "tests/data/exif-real/*.jp*g")))
        # Only the photographs both programs can read (a damaged test file is left out).
        photos = [p for p in photos
                  if cpu_ms([qorimg, "--threads", "1", "thumb", p, work + "/q.jpg", "--size", size],
                            env) is not None
                  and cpu_ms([vips, p, "-s", size, "-o", work + "/v.jpg"], env) is not None]
        programs = {
            "qorimg thumb": lambda p, out: [qorimg, "--threads", "1", "thumb", p,
                                            os.path.join(out, os.path.basename(p)), "--size",
                                            size],
            "vipsthumbnail": lambda p, out: [vips, p, "-s", size, "-o", out + "/%s.jpg"],
        }
        batch = {
            "qorimg thumb": lambda out: [qorimg, "--threads", "1", "thumb"] + photos +
            ["--out-dir", out, "--size", size, "--jobs", "1"],
            "vipsthumbnail": lambda out: [vips] + photos + ["-s", size, "-o", out + "/%s.jpg"],
        }
        times = {(name, way): [] for name in programs for way in ("each", "all")}
        for run in range(RUNS):
            for name in programs:
                out = os.path.join(work, f"{run}-{name.split()[0]}")
                os.makedirs(out)
                total = 0
                for photo in photos:
                    total += cpu_ms(programs[name](photo, out), env)
                times[(name, "each")].append(total)
                os.makedirs(out + "-all")
                times[(name, "all")].append(cpu_ms(batch[name](out + "-all"), env))
        print(f"{len(photos)} photographs of tests/data/exif-real to {size}-pixel JPEG thumbnails, "
              f"one thread, median of {RUNS} runs, processor time (user + system):")
        print(f"{'':16}{'one process per photo':>24}{'one process for all':>22}")
        for name in programs:
            each = statistics.median(times[(name, "each")])
            whole = statistics.median(times[(name, "all")])
            print(f"{name:16}{each:>21.0f} ms{whole:>19.0f} ms")
        ratio = [statistics.median(times[("qorimg thumb", way)]) /
                 statistics.median(times[("vipsthumbnail", way)]) for way in ("each", "all")]
        print(f"{'qorimg / vips':16}{ratio[0]:>24.2f}{ratio[1]:>22.2f}   (goal: at most 0.50)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
