#!/usr/bin/python3
"""The Dask layer's speed: files per second of `python3 -m qorimaging.dask fit` over generated
photos with 1 and 2 workers against `qorimg fit --jobs 2` on the same files, and the tiled blur
of a large picture against the whole-picture call.

    /usr/bin/python3 bench/dask_bench.py [--files N] [--size WxH] [--picture WxH] [--chunk N]

Run it from a build (PYTHONPATH=build/python) or an installed tree. Each figure is the best of
--repeat runs; the cluster is started before the clock and its start is not counted.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np


def photos(folder, count, width, height):
    """Smooth gradients with noise, as JPEG, in folders of 50."""
    import qorimaging as q
    rng = np.random.default_rng(7)
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([x * 255 // width, y * 255 // height, (x + y) % 256], -1).astype(np.uint8)
    for i in range(count):
        path = os.path.join(folder, f"set{i // 50:03d}", f"photo{i:05d}.jpg")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        q.save(base ^ rng.integers(0, 32, base.shape, dtype=np.uint8), path, quality=90)


def best(fn, repeat):
    times = []
    for _ in range(repeat):
        times.append(fn())
    return min(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--size", default="1600x1200")
    parser.add_argument("--box", default="320x320")
    parser.add_argument("--picture", default="6000x4000")
    parser.add_argument("--chunk", type=int, default=1024)
    parser.add_argument("--radius", type=int, default=8)
    parser.add_argument("--repeat", type=int, default=2)
    parser.add_argument("--files-per-task", type=int, default=200)
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))

    from distributed import Client
    from qorimaging.dask import local_client, process_tree
    from qorimaging.dask._tree import find_qorimg

    work = tempfile.mkdtemp(prefix="qor-dask-bench-")
    try:
        src = os.path.join(work, "src")
        photos(src, args.files, width, height)
        qorimg = find_qorimg()
        files = sorted(os.path.join(d, f) for d, _, fs in os.walk(src) for f in fs)

        def qorimg_run():
            out = os.path.join(work, "qorimg")
            shutil.rmtree(out, ignore_errors=True)
            start = time.perf_counter()
            # One run over every folder's files, as the tree run does, two at once.
            subprocess.run([qorimg, "--threads", "1", "fit", *files, "--box", args.box,
                            "--format", "png", "--out-dir", out, "--jobs", "2"], check=True,
                           stdout=subprocess.DEVNULL)
            return time.perf_counter() - start

        rows = [("qorimg fit --jobs 2", qorimg_run())]
        for workers in (1, 2):
            client: Client = local_client(workers)

            def dask_run():
                out = os.path.join(work, f"dask{workers}")
                shutil.rmtree(out, ignore_errors=True)
                start = time.perf_counter()
                result = process_tree(src, out, "fit", client, box=args.box.split("x"),
                                      format="png", files_per_task=args.files_per_task,
                                      progress=False)
                assert result.written == args.files, result.failed
                return time.perf_counter() - start

            rows.append((f"qorimaging.dask fit, {workers} worker{'s' if workers > 1 else ''}",
                         best(dask_run, args.repeat)))
            cluster = client.cluster
            client.close()
            cluster.close()
        rows[0] = (rows[0][0], min(rows[0][1], best(qorimg_run, args.repeat - 1 or 1)))

        print(f"\n{args.files} JPEG photos {width}x{height} -> fit {args.box} PNG "
              f"(os.cpu_count() = {os.cpu_count()})")
        for label, seconds in rows:
            print(f"  {label:36s} {seconds:7.2f} s  {args.files / seconds:7.1f} files/s")
        one, two, ref = rows[1][1], rows[2][1], rows[0][1]
        print(f"  scaling 1 -> 2 workers: {one / two:.2f}x; Dask's overhead against qorimg "
              f"--jobs 2: {100 * (two / ref - 1):+.1f} %")

        # The tiled blur against the whole call, both on this process's threads.
        import dask
        import dask.array as da
        import qorimaging as q
        from qorimaging.dask import apply
        pw, ph = (int(v) for v in args.picture.split("x"))
        rng = np.random.default_rng(3)
        img = rng.integers(0, 256, (ph, pw, 4), dtype=np.uint8)
        arr = da.from_array(img, chunks=(args.chunk, args.chunk, 4))

        def whole():
            start = time.perf_counter()
            q.blur(img, args.radius)
            return time.perf_counter() - start

        def tiled():
            start = time.perf_counter()
            apply(arr, "blur", radius=args.radius).compute(scheduler="threads")
            return time.perf_counter() - start

        with dask.config.set(num_workers=os.cpu_count()):
            t_whole, t_tiled = best(whole, args.repeat), best(tiled, args.repeat)
        print(f"\nblur radius {args.radius} of {pw}x{ph} (QOR_NUM_THREADS="
              f"{os.environ.get('QOR_NUM_THREADS')}; {q.num_threads()} library threads)")
        print(f"  whole-picture call                    {t_whole:7.3f} s")
        print(f"  tiled, chunks {args.chunk}, dask threads   {t_tiled:7.3f} s  "
              f"({t_whole / t_tiled:.2f}x the whole call's speed)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
