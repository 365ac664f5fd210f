#!/usr/bin/python3
"""qorimaging from Python against cv2, Pillow and scikit-image, and the binding's overhead.

    /usr/bin/python3 bench/python_bench.py [STAGED_PACKAGE_FOLDER]   (default: build/python)

One table of milliseconds per call (median of interleaved rounds: each round calls every library
once, so a busy machine slows them alike) on a 1920 x 1080 BGRA picture (RGBA for Pillow and
scikit-image), on one thread (QOR_NUM_THREADS=1, cv2.setNumThreads(1)) and with the default
threads (qorimaging: every processor; cv2: its own default). Pillow and scikit-image run on one
thread either way. Freed memory is kept for reuse by every library alike (see
keep_freed_memory). Then the binding's overhead: a qorimaging call against the same C export
called through qorimaging.raw on an image object made beforehand (what a C program pays), on
64 x 64 and 3840 x 2160.
"""

import json
import os
import statistics
import subprocess
import sys
import time

FOLDER = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/python")
ROUNDS = int(os.environ.get("QOR_BENCH_ROUNDS", "5"))


def peers_table(picture_shape):
    import numpy as np

    import qorimaging as q

    try:
        import cv2
    except ImportError:
        cv2 = None
    try:
        from PIL import Image, ImageFilter
    except ImportError:
        Image = None
    try:
        import skimage.color
        import skimage.filters
        import skimage.transform
    except ImportError:
        skimage = None
    one_thread = os.environ.get("QOR_NUM_THREADS") == "1"
    if cv2 is not None and one_thread:
        cv2.setNumThreads(1)
    h, w = picture_shape
    rng = np.random.default_rng(7)
    y, x = np.mgrid[0:h, 0:w]
    bgra = np.empty((h, w, 4), np.uint8)
    bgra[..., 0] = x * 255 // w
    bgra[..., 1] = y * 255 // h
    bgra[..., 2] = rng.integers(0, 256, (h, w), dtype=np.uint8)
    bgra[..., 3] = 255
    overlay = bgra[: h // 2, : w // 2].copy()
    overlay[..., 3] = (x[: h // 2, : w // 2] % 256).astype(np.uint8)
    rgba = np.ascontiguousarray(bgra[..., [2, 1, 0, 3]])
    pil = Image.fromarray(rgba) if Image else None
    pil_overlay = Image.new("RGBA", (w, h)) if Image else None
    if Image:
        pil_overlay.paste(Image.fromarray(np.ascontiguousarray(overlay[..., [2, 1, 0, 3]])), (0, 0))
    rgb_float = rgba[..., :3] / 255.0 if skimage else None
    kernel = np.array([[-1, -1, -1], [-1, 16, -1], [-1, -1, -1]], np.float32) / 8

    def over_numpy(bg, fg):  # cv2 has no alpha compositing: numpy, as cv2 users write it
        a = fg[..., 3:4].astype(np.float32) / 255
        out = bg.copy()
        region = out[: fg.shape[0], : fg.shape[1], :3]
        region[...] = (fg[..., :3] * a + region * (1 - a)).astype(np.uint8)
        return out

    rows = {
        "box blur 7x7": {
            "qorimaging": lambda: q.smooth(bgra, "box", 3),
            "cv2": cv2 and (lambda: cv2.blur(bgra, (7, 7))),
            "Pillow": pil and (lambda: pil.filter(ImageFilter.BoxBlur(3))),
        },
        "Gaussian 3x3": {
            "qorimaging": lambda: q.smooth(bgra, "gaussian", 1),
            "cv2": cv2 and (lambda: cv2.GaussianBlur(bgra, (3, 3), 0)),
            "Pillow": pil and (lambda: pil.filter(ImageFilter.GaussianBlur(0.85))),
            "skimage": skimage and (lambda: skimage.filters.gaussian(rgb_float, 0.85, channel_axis=-1)),
        },
        "median 3x3": {
            "qorimaging": lambda: q.smooth(bgra, "median", 1),
            "cv2": cv2 and (lambda: cv2.medianBlur(bgra, 3)),
            "Pillow": pil and (lambda: pil.filter(ImageFilter.MedianFilter(3))),
        },
        "sharpen 3x3": {
            "qorimaging": lambda: q.sharpen(bgra),
            "cv2": cv2 and (lambda: cv2.filter2D(bgra, -1, kernel)),
            "Pillow": pil and (lambda: pil.filter(ImageFilter.SHARPEN)),
        },
        "HSV": {
            "qorimaging": lambda: q.hsv(bgra),
            "cv2": cv2 and (lambda: cv2.cvtColor(bgra[..., :3], cv2.COLOR_BGR2HSV)),
            "Pillow": pil and (lambda: pil.convert("RGB").convert("HSV")),
            "skimage": skimage and (lambda: skimage.color.rgb2hsv(rgb_float)),
        },
        "resize down to 1/3": {
            "qorimaging": lambda: q.resize(bgra, (w // 3, h // 3)),
            "cv2": cv2 and (lambda: cv2.resize(bgra, (w // 3, h // 3), interpolation=cv2.INTER_AREA)),
            "Pillow": pil and (lambda: pil.resize((w // 3, h // 3), Image.BILINEAR)),
            "skimage": skimage and (lambda: skimage.transform.resize(
                rgb_float, (h // 3, w // 3), anti_aliasing=True)),
        },
        "rotate 90": {
            "qorimaging": lambda: q.rotate(bgra, 90),
            "cv2": cv2 and (lambda: cv2.rotate(bgra, cv2.ROTATE_90_CLOCKWISE)),
            "Pillow": pil and (lambda: pil.transpose(Image.ROTATE_270)),
            "numpy": lambda: np.ascontiguousarray(np.rot90(bgra, -1)),
        },
        "flip left-right": {
            "qorimaging": lambda: q.mirror(bgra, "horizontal"),
            "cv2": cv2 and (lambda: cv2.flip(bgra, 1)),
            "Pillow": pil and (lambda: pil.transpose(Image.FLIP_LEFT_RIGHT)),
            "numpy": lambda: np.ascontiguousarray(bgra[:, ::-1]),
        },
        "over (alpha)": {
            "qorimaging": lambda: q.compose(bgra, overlay, (0, 0)),
            "cv2": lambda: over_numpy(bgra, overlay),
            "Pillow": pil and (lambda: Image.alpha_composite(pil, pil_overlay)),
        },
    }
    results = {}
    for row, calls in rows.items():
        calls = {k: v for k, v in calls.items() if v}
        if not one_thread:  # the single-threaded libraries are timed once, in the first pass
            calls = {k: v for k, v in calls.items() if k in ("qorimaging", "cv2")}
        times = {k: [] for k in calls}
        for k, fn in calls.items():
            fn()  # warm-up
        for _ in range(ROUNDS):
            for k, fn in calls.items():
                start = time.perf_counter()
                fn()
                times[k].append(time.perf_counter() - start)
        results[row] = {k: 1e3 * statistics.median(v) for k, v in times.items()}
    return results


def overhead_table():
    import ctypes

    import numpy as np

    import qorimaging as q
    from qorimaging import raw

    out = []
    for h, w, rounds in ((64, 64, 2000), (2160, 3840, 7)):
        img = np.random.default_rng(3).integers(0, 256, (h, w, 4), dtype=np.uint8)
        img3 = np.ascontiguousarray(img[..., :3])  # cv2's usual 3 channels
        src = q.Image(img)

        def c_into(export, *args, sized=False):
            def run():
                dst = raw.ImageCreate()
                if sized:
                    raw.ImageAllocate(dst, w, h, 32)
                getattr(raw, export)(dst, src.handle, *args)
                raw.ImageDestroy(dst)
            return run

        def c_new(export, *args):
            return lambda: raw.ImageDestroy(getattr(raw, export)(src.handle, *args))

        cases = [
            ("blur r2", lambda: q.blur(img, 2), c_into("BlurImage", 2)),
            ("gamma", lambda: q.gamma(img), c_into("GammaCorrect", sized=True)),
            ("gamma 3ch", lambda: q.gamma(img3), c_into("GammaCorrect", sized=True)),
            ("rotate 90", lambda: q.rotate(img, 90), c_new("ippRotate", ctypes.c_double(90))),
        ]
        for name, py, c in cases:
            py(), c()
            tp, tc = [], []
            for _ in range(rounds):
                for fn, acc in ((py, tp), (c, tc)):
                    start = time.perf_counter()
                    fn()
                    acc.append(time.perf_counter() - start)
            mp, mc = statistics.median(tp), statistics.median(tc)
            out.append((f"{w}x{h}", name, 1e6 * mp, 1e6 * mc))
        src.close()
    return out


def keep_freed_memory():
    """Lets glibc keep freed blocks for reuse (no trimming, no separate mappings), so that every
    library, C or Python, works in memory already mapped: the figures then measure the work, not
    the system handing out fresh zeroed pages (very slow on some virtual machines)."""
    import ctypes

    libc = ctypes.CDLL(None)
    m_trim_threshold, m_mmap_max = -1, -4
    libc.mallopt(m_trim_threshold, 1 << 30)
    libc.mallopt(m_mmap_max, 0)  # every block from the heap, which keeps what is freed


def child(mode):
    keep_freed_memory()
    sys.path.insert(0, FOLDER)
    if mode == "overhead":
        print(json.dumps(overhead_table()))
    else:
        print(json.dumps(peers_table((1080, 1920))))


def run_child(mode, threads):
    env = dict(os.environ)
    env.pop("QOR_NUM_THREADS", None)
    if threads:
        env["QOR_NUM_THREADS"] = threads
    done = subprocess.run([sys.executable, __file__, FOLDER, "--child", mode], env=env,
                          capture_output=True, text=True, check=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    if "--child" in sys.argv:
        return child(sys.argv[sys.argv.index("--child") + 1])
    single = run_child("peers", "1")
    default = run_child("peers", None)
    sys.path.insert(0, FOLDER)
    import qorimaging

    peers = ["cv2", "Pillow", "skimage", "numpy"]
    print(f"qorimaging from Python against its peers: 1920 x 1080, milliseconds per call (median "
          f"of {ROUNDS} interleaved rounds); qorimaging default threads: {qorimaging.num_threads()}")
    header = f"{'operation':20s} {'qorimaging':>10s} " + " ".join(f"{p:>8s}" for p in peers) + \
        f" | {'qorimaging':>10s} {'cv2':>8s}   leads (one thread)"
    print(f"{'':20s} {'--- one thread ---':>49s}     | --- default threads ---")
    print(header)
    for row, one in single.items():
        cells = " ".join(f"{one[p]:8.2f}" if p in one else f"{'-':>8s}" for p in peers)
        best = min((v, k) for k, v in one.items())[1]
        many = default.get(row, {})
        print(f"{row:20s} {one['qorimaging']:10.2f} {cells} | {many.get('qorimaging', 0):10.2f} "
              f"{many.get('cv2', float('nan')):8.2f}   {best}")
    print()
    print("Binding overhead: a qorimaging call (copy in, call, copy out) against the C export "
          "through qorimaging.raw on a ready image object (median, one thread)")
    print(f"{'size':10s} {'operation':10s} {'python us':>12s} {'C us':>12s} {'overhead us':>12s} "
          f"{'overhead':>9s}")
    for size, name, tp, tc in run_child("overhead", "1"):
        print(f"{size:10s} {name:10s} {tp:12.1f} {tc:12.1f} {tp - tc:12.1f} "
              f"{100 * (tp - tc) / tc:8.1f}%")


if __name__ == "__main__":
    main()
