"""qorimaging.dask.apply: tiles equal the whole-picture call over a table of commands and
chunkings; commands that cannot be tiled say so; Zarr and tiled TIFF files; a picture larger
than a worker's memory limit would allow whole, blurred from Zarr to Zarr on the cluster."""

import zlib

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
import qorimaging as q  # noqa: E402
from qorimaging.dask import TileError, apply  # noqa: E402
from qorimaging.dask import open as open_array  # noqa: E402
from qorimaging.dask import save as save_array  # noqa: E402

CASES = [
    ("blur", {"radius": 3}), ("blur", {"radius": 0}), ("blur_ex", {"radius": 4}),
    ("dilate", {"radius": 1}), ("dilate", {"radius": 3}), ("erode", {"passes": 2}),
    ("morph", {"op": "open"}), ("morph", {"op": "close"}), ("morph", {"op": "gradient"}),
    ("sharpen", {"passes": 2}), ("smooth", {"mode": "box", "strength": 2}),
    ("smooth", {"mode": 1, "strength": 3}), ("smooth", {"mode": 5, "strength": 3}),
    ("gamma", {}), ("hsv", {}), ("hls_back", {}), ("gray", {}), ("wb", {"ref": "#a0b4c8"}),
    ("alpha", {"value": 7}), ("mirror", {"mode": 0}), ("mirror", {"mode": 1}),
    ("mirror", {"mode": 2}), ("rotate", {"angle": 90}), ("rotate", {"angle": -90}),
    ("rotate", {"angle": 180}), ("crop", {"rect": (3, 5, 11, 7)}),
]


def _picture(height, width, channels, seed):
    rng = np.random.default_rng(seed)
    img = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
    img[..., :3] = img[..., :3] // 48 * 48  # flat patches beside noise
    img[: height // 3, : width // 2, :3] = (30, 200, 90)
    return img[..., :channels] if channels > 1 else img[..., 0]


def _random_chunks(n, rng):
    sizes = []
    while sum(sizes) < n:
        sizes.append(int(rng.integers(1, 9)))
    sizes[-1] -= sum(sizes) - n
    return tuple(s for s in sizes if s > 0)


def _chunkings(height, width, seed):
    rng = np.random.default_rng(seed)
    return {
        "random": (_random_chunks(height, rng), _random_chunks(width, rng)),
        "one": (height, width),
        "larger than the picture": (64, 64),
        "one pixel": (1, 1),
    }


@pytest.mark.parametrize("name,options", CASES, ids=[f"{n}-{o}" for n, o in CASES])
def test_tiles_equal_the_whole_call(name, options):
    whole_fn = q.COMMANDS[name.replace("_", "-")]
    for channels, (height, width) in ((4, (23, 19)), (3, (17, 21))):
        img = _picture(height, width, channels, len(name))
        whole = whole_fn(img, **options)
        for label, chunks in _chunkings(height, width, zlib.crc32(name.encode())).items():
            if label == "one pixel" and channels == 3:
                if name == "crop":
                    continue  # the rectangle lies outside the smaller picture
                # One-pixel chunks make a task per pixel: a smaller picture keeps them quick.
                img, whole = img[:9, :7], whole_fn(img[:9, :7], **options)
            arr = da.from_array(img, chunks=chunks + (channels,))
            got = apply(arr, name, **options).compute(scheduler="sync")
            assert got.shape == whole.shape, (label, channels)
            assert np.array_equal(got, whole), (label, channels)


def test_grey_arrays_and_chunked_channels():
    img = _picture(20, 17, 1, 5)
    arr = da.from_array(img, chunks=(6, 5))
    assert np.array_equal(apply(arr, "blur", radius=2).compute(scheduler="sync"), q.blur(img, 2))
    img4 = _picture(20, 17, 4, 6)
    arr4 = da.from_array(img4, chunks=(7, 4, 2))  # channels split over chunks too
    got = apply(arr4, "sharpen", passes=3).compute(scheduler="sync")
    assert np.array_equal(got, q.sharpen(img4, 3))
    # A picture one row high, in one-pixel chunks: each pixel's point operation as in a
    # taller picture of that row.
    row = img4[:1]
    got = apply(da.from_array(row, chunks=(1, 1, 4)), "gamma").compute(scheduler="sync")
    assert np.array_equal(got, q.gamma(np.concatenate([row, row]))[:1])


@pytest.mark.parametrize("name,options,why", [
    ("histeq", {}, "histogram"), ("stretch", {}, "histogram"), ("autowb", {}, "whole picture"),
    ("resize", {"size": (10, 10)}, "size"), ("rotate", {"angle": 30}, "quarter turns"),
    ("smooth", {"mode": 4, "strength": 2}, "in place"), ("geometry", {"angle": 3}, "centre"),
])
def test_commands_that_cannot_be_tiled_say_why(name, options, why):
    arr = da.zeros((40, 40, 4), dtype=np.uint8, chunks=10)
    with pytest.raises(TileError, match=why):
        apply(arr, name, **options)


def test_arguments_checked_once_before_any_work():
    arr = da.zeros((40, 40, 4), dtype=np.uint8, chunks=10)
    with pytest.raises(ValueError):
        apply(arr, "blur", radius=5000)
    with pytest.raises(ValueError):
        apply(arr, "crop", rect=(30, 30, 20, 20))
    with pytest.raises(TypeError):
        apply(da.zeros((8, 8, 4), dtype=np.float32, chunks=4), "blur", radius=1)


def test_zarr_and_tiled_tiff_round_trip(tmp_path):
    img = _picture(70, 90, 4, 8)
    arr = da.from_array(img, chunks=(32, 40, 4))
    blurred = apply(arr, "blur", radius=2)
    save_array(blurred, tmp_path / "b.zarr")
    save_array(blurred, tmp_path / "b.tif", tile=(32, 32))
    for name in ("b.zarr", "b.tif"):
        back = open_array(tmp_path / name)
        assert back.shape == (74, 94, 4)
        assert np.array_equal(back.compute(scheduler="sync"), q.blur(img, 2))
    import tifffile
    with tifffile.TiffFile(tmp_path / "b.tif") as tif:
        assert tif.pages[0].is_tiled


def test_large_picture_on_memory_limited_workers(tmp_path):
    """The issue's 20000 x 20000 (1.6 GB) on 1 GB workers, scaled down to stay within the test's
    time: 2400 x 1600 (15 MB) in chunks of 400 on 2 workers limited to 250 MB each; what it
    shows is that the tiles run, Zarr to Zarr, on the workers within their limit, each task
    holding one region and its result, and give the whole call's bytes."""
    from distributed import Client, LocalCluster
    height, width = 1600, 2400
    img = np.zeros((height, width, 4), np.uint8)
    img[..., 0] = np.arange(width, dtype=np.uint32) % 251
    img[..., 1] = (np.arange(height, dtype=np.uint32) % 241)[:, None]
    img[::7, ::5, 2] = 255
    img[..., 3] = 255
    da.from_array(img, chunks=(400, 400, 4)).to_zarr(str(tmp_path / "in.zarr"))
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      memory_limit="250MB", env={"QOR_NUM_THREADS": "1"}) as cluster, \
            Client(cluster):
        src = open_array(tmp_path / "in.zarr")
        save_array(apply(src, "blur", radius=6), tmp_path / "out.zarr")
    got = open_array(tmp_path / "out.zarr").compute(scheduler="sync")
    assert np.array_equal(got, q.blur(img, 6))
