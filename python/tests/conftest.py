"""Shared fixtures: the installed qorimg (QORIMG, else the one on PATH) and test pictures."""

import os
import shutil
import subprocess

import numpy as np
import pytest

import qorimaging as q


@pytest.fixture(scope="session")
def qorimg():
    program = os.environ.get("QORIMG") or shutil.which("qorimg")
    if not program:
        pytest.skip("no qorimg to compare with (set QORIMG)")

    def run(*args):
        done = subprocess.run([program, *map(str, args)], capture_output=True, text=True)
        assert done.returncode == 0, f"qorimg {' '.join(map(str, args))}: {done.stderr}"
        return done.stdout

    return run


def picture(height, width, seed):
    """Smooth gradients with noise and edges, and alpha that varies (some 0, some 255)."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    img = np.empty((height, width, 4), np.uint8)
    img[..., 0] = (x * 255 // max(width - 1, 1))
    img[..., 1] = (y * 255 // max(height - 1, 1))
    img[..., 2] = ((x + y) * 3) % 256
    img[..., :3] ^= rng.integers(0, 24, (height, width, 3), dtype=np.uint8)
    img[..., 3] = np.where((x - width / 2) ** 2 + (y - height / 2) ** 2 < (height / 3) ** 2, 255,
                           np.clip(x * 4, 0, 255))
    img[: height // 4, : width // 5] = (20, 200, 40, 255)  # a flat block with sharp edges
    return img


@pytest.fixture(scope="session")
def pictures(tmp_path_factory):
    """Two pictures (97 x 61 and 48 x 33) as arrays and as PNG files."""
    folder = tmp_path_factory.mktemp("pictures")
    main, overlay = picture(61, 97, 1), picture(33, 48, 2)
    files = {}
    for name, array in (("main", main), ("overlay", overlay)):
        files[name] = folder / f"{name}.png"
        q.save(array, files[name])
        assert np.array_equal(q.load(files[name]), array)
    return {"main": main, "overlay": overlay, "files": files, "folder": folder}
