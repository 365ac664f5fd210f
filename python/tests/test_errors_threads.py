"""Wrong input raises before any call, library failures raise qorimaging.Error with the
library's own line (each thread its own), files raise OSError; threads run in parallel with the
bytes of one; memory stays flat."""

import os
import pathlib
import threading

import numpy as np
import pytest

import qorimaging as q

IMG = np.zeros((16, 16, 4), np.uint8)

ERRORS = [
    (lambda: q.blur(None, 2), TypeError),
    (lambda: q.blur(IMG.astype(np.float32), 2), TypeError),
    (lambda: q.blur([[1.5, 2.5]], 2), TypeError),
    (lambda: q.blur("picture", 2), TypeError),
    (lambda: q.blur(np.zeros((4, 4, 5), np.uint8), 2), ValueError),
    (lambda: q.blur(np.zeros((4, 4, 4, 1), np.uint8), 2), ValueError),
    (lambda: q.blur(np.zeros((0, 4, 4), np.uint8), 2), ValueError),
    (lambda: q.blur(np.lib.stride_tricks.as_strided(IMG, (1 << 16, 1 << 16, 4), (0, 0, 1)), 2),
     ValueError),
    (lambda: q.blur(IMG, 1001), ValueError),
    (lambda: q.blur(IMG, 10 ** 30), ValueError),
    (lambda: q.blur(IMG, -1), ValueError),
    (lambda: q.blur(IMG, 2.5), TypeError),
    (lambda: q.blur(IMG, True), TypeError),
    (lambda: q.blur(IMG, 2, order="XYZ"), ValueError),
    (lambda: q.smooth(IMG, "sideways"), ValueError),
    (lambda: q.smooth(IMG, 1, 101), ValueError),
    (lambda: q.rotate(IMG, float("nan")), ValueError),
    (lambda: q.rotate(IMG, 1e9), ValueError),
    (lambda: q.scale(IMG, 0, 1), ValueError),
    (lambda: q.scale(IMG, 1e6, 1), ValueError),
    (lambda: q.resize(IMG, (0, 5)), ValueError),
    (lambda: q.resize(IMG, (40000, 5)), ValueError),
    (lambda: q.resize(IMG, 5), TypeError),
    (lambda: q.wb(IMG, "#12"), ValueError),
    (lambda: q.wb(IMG, (256, 0, 0)), ValueError),
    (lambda: q.crop(IMG, (0, 0, 4)), TypeError),
    (lambda: q.compose(IMG, IMG, (0, 0), op="under"), ValueError),
    (lambda: q.merge(IMG, IMG, (1, 1)), ValueError),
    (lambda: q.black_on_transparent(IMG, IMG[:8]), ValueError),
    (lambda: q.yv12_rotate(IMG[..., 0], IMG[:8, :8, 0], IMG[:8, :8, 0], 45), ValueError),
    (lambda: q.yv12_rotate(IMG[..., 0], IMG[:4, :8, 0], IMG[:8, :8, 0], 90), ValueError),
    (lambda: q.save(IMG, "picture.xyz"), ValueError),
    (lambda: q.save(IMG, "picture.png", quality=80), ValueError),
    (lambda: q.load(None), TypeError),
    (lambda: q.load("no such picture.png"), FileNotFoundError),
    (lambda: q.load(pathlib.Path("/")), IsADirectoryError),
    (lambda: q.load("bad\udcffname.png"), ValueError),
    (lambda: q.load(b"bad\xffname.png"), ValueError),
    (lambda: q.load("nul\0name.png"), ValueError),
    (lambda: q.image_size("no such picture.png"), FileNotFoundError),
    (lambda: q.exif("no such picture.jpg"), FileNotFoundError),
    (lambda: q.resize_to_file("no such picture.jpg", "out.png", (10, 10)), FileNotFoundError),
    (lambda: q.resize_to_file("in.jpg", "out.jpg", (10, 10)), ValueError),
    (lambda: q.crop(IMG, (10, 10, 10, 10)), q.Error),
    (lambda: q.rotate(np.zeros((1, 9, 4), np.uint8), 30), q.Error),
]


@pytest.mark.parametrize("index", range(len(ERRORS)))
def test_error_table(index):
    call, error = ERRORS[index]
    with pytest.raises(error):
        call()


def test_library_failures_carry_their_own_line(tmp_path):
    with pytest.raises(q.Error) as caught:
        q.morph(IMG, 9)
    assert str(caught.value).endswith("_MorphImage()_ippStsErr: Unknown/unspecified error, -2.")
    assert caught.value.function == "MorphImage" and caught.value.line == str(caught.value)
    assert isinstance(caught.value, RuntimeError)
    garbage = tmp_path / "garbage.png"
    garbage.write_bytes(b"not a picture at all")
    with pytest.raises(q.Error):
        q.load(garbage)
    with pytest.raises(q.Error):
        q.image_size(garbage)
    with pytest.raises(OSError):
        q.save(IMG, tmp_path / "no folder" / "a.png")


def test_failing_threads_each_get_their_line():
    failures = {
        "MorphImage": lambda: q.morph(IMG, 9),
        "MakeBorder": lambda: q.border(IMG, (10, 10), 5, 5),
        "ImageGeometry": lambda: q.geometry(IMG, scale=(0, 0)),
        "ImageAlphaComp": lambda: q.compose(IMG, IMG, (1000, 1000)),
    }
    wrong = []

    def run(name):
        for _ in range(200):
            try:
                failures[name]()
                wrong.append(f"{name} did not fail")
            except q.Error as error:
                if f"_{name}()_" not in str(error) or error.function != name:
                    wrong.append(f"{name}: {error}")
            q.blur(IMG, 1)  # a success between failures logs nothing

    threads = [threading.Thread(target=run, args=(n,)) for n in failures for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not wrong, wrong[:5]


def test_threads_in_parallel_give_the_bytes_of_one():
    rng = np.random.default_rng(5)
    img = rng.integers(0, 256, (300, 400, 4), dtype=np.uint8)
    calls = [lambda: q.blur(img, 5), lambda: q.smooth(img, "median", 2),
             lambda: q.rotate(img, 33), lambda: q.resize(img, (123, 77))]
    expected = [c() for c in calls]
    results = {}

    def run(k):
        results[k] = [calls[i % len(calls)]() for i in range(k, k + 8)]

    threads = [threading.Thread(target=run, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k, outs in results.items():
        for i, out in zip(range(k, k + 8), outs):
            assert np.array_equal(out, expected[i % len(calls)])


@pytest.mark.parametrize("setting, expected", [
    (None, "every"), ("1", 1), ("", 1), ("auto", "every"), ("0", "every"), ("3", 3), ("abc", 1)])
def test_threads_setting(setting, expected):
    # In a fresh interpreter: the setting is made at import and read once by the library.
    import subprocess
    import sys

    env = dict(os.environ)
    env.pop("QOR_NUM_THREADS", None)
    if setting is not None:
        env["QOR_NUM_THREADS"] = setting
    code = "import os, qorimaging; print(qorimaging.num_threads(), os.environ['QOR_NUM_THREADS'])"
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                         check=True).stdout.split()
    every = min(len(os.sched_getaffinity(0)), 64)
    assert int(out[0]) == (every if expected == "every" else min(expected, 4 * every))
    assert out[1:] == ["auto" if setting is None else setting][:len(out) - 1]


def resident_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def test_memory_flat_over_many_calls():
    img = np.full((64, 64, 3), 100, np.uint8)

    def round_trip():
        for _ in range(500):
            q.blur(img, 3)
            q.rotate(img, 30, order="RGB")
            q.compose(img, img, (3, 3))
            try:
                q.morph(img, 9)
            except q.Error:
                pass
            with q.Image(img) as image:
                image.array[0, 0] = 1

    round_trip()
    before = resident_kib()
    for _ in range(4):
        round_trip()
    assert resident_kib() - before < 4096


def test_image_object_and_raw():
    img = np.arange(6 * 5 * 4, dtype=np.uint8).reshape(6, 5, 4)
    with q.Image(img) as image:
        assert (image.width, image.height, image.bit_count) == (5, 6, 32)
        view = image.array
        assert np.array_equal(view, img)
        dst = q.Image()
        assert q.raw.BlurImage(dst.handle, image.handle, 2) == 1
        assert np.array_equal(dst.to_array(), q.blur(img, 2))
        view[0, 0, 0] = 77  # a view shares the object's pixels
        assert image.to_array()[0, 0, 0] == 77
        with pytest.raises(BufferError):
            image.close()
        del view
    assert image._handle is None
    assert len(q.raw.EXPORTS) == 53 and q.raw.ORDINALS["ippRotate"] == 401
    assert q.raw.declaration("BlurImage") == "int BlurImage(void* dst, void* src, int r)"
    assert q.raw.declaration("ImageWarpAffineQuadEx") == (
        "int ImageWarpAffineQuadEx(void* dst, void* src, const double dst_quad[4][2], "
        "const double src_quad[4][2])")


def test_files(tmp_path):
    source = pathlib.Path(os.environ.get("QOR_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
    photo = source / "tests/data/exif-real/Canon_40D.jpg"
    if not photo.is_file():
        pytest.skip("no source tree")
    info = q.exif(photo)
    assert info.make == "Canon" and info.model.startswith("Canon EOS 40D")
    assert info.thumbnail is not None and info.thumbnail.ndim == 3
    picture = q.load(photo)
    assert q.image_size(photo) == (picture.shape[1], picture.shape[0])
    named = tmp_path / "été 写真.jpg"
    named.write_bytes(b"old")
    mode = named.stat().st_mode  # what any new file gets
    q.save(picture, named, quality=70)
    assert [p.name for p in tmp_path.iterdir()] == [named.name]  # replaced, no leftovers
    assert named.stat().st_mode == mode
    with pytest.raises(OSError):
        q.save(picture, tmp_path / "no folder" / "a.png")
    assert q.load(named, channels=3).shape == picture.shape[:2] + (3,)
    assert q.resize_to_file(named, tmp_path / "small.png", (40, 40))[0] <= 40
    with pytest.raises(q.Error):
        q.exif(tmp_path / "small.png")


@pytest.mark.parametrize("name", ["orientation_landscape_3.jpg", "orientation_portrait_6.jpg"])
def test_auto_orient_as_qorimg(name, qorimg, tmp_path):
    source = pathlib.Path(os.environ.get("QOR_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
    photo = source / "tests/data/exif-real" / name
    if not photo.is_file():
        pytest.skip("no source tree")
    qorimg("--auto-orient", "convert", photo, tmp_path / "upright.png")
    upright = q.load(photo, auto_orient=True)
    assert np.array_equal(upright, q.load(tmp_path / "upright.png"))
    assert not np.array_equal(upright, q.load(photo)) or upright.shape != q.load(photo).shape
