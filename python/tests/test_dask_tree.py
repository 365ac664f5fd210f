"""qorimaging.dask over folder trees, on a LocalCluster of 2 worker processes: the same bytes as
qorimg --out-dir, resume, damaged files, refusals, and a worker killed during a run."""

import json
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

pytest.importorskip("distributed")
import qorimaging as q  # noqa: E402
from qorimaging.dask import TreeError, process_tree  # noqa: E402
from qorimaging.dask._tree import PART_PREFIX, find_qorimg  # noqa: E402

# Where each picture goes, its size, and whether it is damaged.
LAYOUT = ["a.jpg", "b.png", "c.bmp", "sub/d.png", "sub/E.JPG", "sub/f.tif", "sub/deep/g.png",
          "sub/deep/h.jpg", "other/i.png", "other/j.png"]


def _picture(height, width, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    img = np.empty((height, width, 3), np.uint8)
    img[..., 0] = x * 5 % 256
    img[..., 1] = y * 7 % 256
    img[..., 2] = (x * y) % 256
    return img ^ rng.integers(0, 40, img.shape, dtype=np.uint8)


def _make_tree(root, layout=LAYOUT, size=(48, 64), damaged=True):
    for i, rel in enumerate(layout):
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        q.save(_picture(size[0] + i, size[1] + 2 * i, i), path)
    (root / "notes.txt").write_text("not a picture")
    if damaged:
        (root / "sub").mkdir(exist_ok=True)
        (root / "sub" / "broken.jpg").write_bytes(b"\xff\xd8\xff\xe0" + b"damaged" * 40)


def _reference(src, ref, args, fmt=""):
    """qorimg CMD over each folder of the tree with --out-dir, folder by folder."""
    program = find_qorimg()
    for folder, _, files in os.walk(src):
        pictures = sorted(os.path.join(folder, f) for f in files
                          if f.lower().endswith((".png", ".jpg", ".bmp", ".tif"))
                          and f != "broken.jpg")
        if not pictures:
            continue
        out = os.path.join(ref, os.path.relpath(folder, src))
        extra = ["--format", fmt] if fmt else []
        done = subprocess.run([program, args[0], *pictures, *args[1:], "--out-dir", out, *extra],
                              capture_output=True, text=True)
        assert done.returncode == 0, done.stderr


def _files(root):
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = open(path, "rb").read()
    return found


def _outputs(root):
    return {k: v for k, v in _files(root).items() if not k.startswith("qorimaging-")}


@pytest.fixture(scope="module")
def client():
    from distributed import Client, LocalCluster
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                           dashboard_address=None, memory_limit="400MB",
                           env={"QOR_NUM_THREADS": "1"})
    client = Client(cluster)
    yield client
    client.close()
    cluster.close()


def test_tree_equals_qorimg_resumes_and_reports(tmp_path, client):
    src, out, ref = tmp_path / "src", tmp_path / "out", tmp_path / "ref"
    _make_tree(src)
    _reference(src, ref, ["blur", "3"])
    result = process_tree(src, out, "blur", client, radius=3, files_per_task=3, progress=False)
    assert result.written == len(LAYOUT)
    assert [f["path"] for f in result.failed] == ["sub/broken.jpg"]
    assert "cannot decode" in result.failed[0]["reason"]
    assert result.status == 1
    assert _outputs(out) == _files(ref)  # names (E.JPG -> E.jpg) and bytes
    report = json.loads((out / "qorimaging-report.json").read_text())
    assert report["failed"] == result.failed and report["written"] == len(LAYOUT)
    assert not [p for p in _files(out) if PART_PREFIX in p]

    # A second run writes nothing; a changed input and only it is redone.
    stamps = {p: os.stat(out / p).st_mtime_ns for p in _outputs(out)}
    again = process_tree(src, out, "blur", client, radius=3, files_per_task=3, progress=False)
    assert (again.written, again.skipped) == (0, len(LAYOUT))
    assert {p: os.stat(out / p).st_mtime_ns for p in _outputs(out)} == stamps
    q.save(_picture(30, 30, 99), src / "sub" / "d.png")
    changed = process_tree(src, out, "blur", client, radius=3, progress=False)
    assert (changed.written, changed.skipped) == (1, len(LAYOUT) - 1)
    # Other options redo every file.
    other = process_tree(src, out, "blur", client, radius=2, progress=False)
    assert other.written == len(LAYOUT)


def test_command_line_fit_to_png(tmp_path, client):
    src, out, ref = tmp_path / "src", tmp_path / "out", tmp_path / "ref"
    _make_tree(src)
    _reference(src, ref, ["fit", "--box", "40x30"], fmt="png")
    address = client.scheduler.address
    done = subprocess.run([sys.executable, "-m", "qorimaging.dask", "fit", str(src), str(out),
                           "--box", "40x30", "--scheduler", address,
                           "--no-progress"], capture_output=True, text=True)
    assert done.returncode == 1, done.stderr  # one damaged file
    assert "sub/broken.jpg" in done.stderr
    assert _outputs(out) == _files(ref)
    # fit writes PNG only: PNG without --format, and another format refused before any work, as
    # qorimg does.
    refused = subprocess.run([sys.executable, "-m", "qorimaging.dask", "fit", str(src),
                              str(tmp_path / "o2"), "--box", "40x30", "--format", "jpg",
                              "--scheduler", address], capture_output=True, text=True)
    assert refused.returncode == 1 and "--format png" in refused.stderr
    assert not (tmp_path / "o2").exists()


@pytest.mark.parametrize("where", ["same", "inside", "link-inside", "around"])
def test_output_folder_over_the_tree_is_refused(tmp_path, where):
    src = tmp_path / "src"
    _make_tree(src, LAYOUT[:2])
    out = {"same": src, "inside": src / "out", "around": tmp_path}.get(where)
    if where == "link-inside":
        (src / "made").mkdir()
        os.symlink(src / "made", tmp_path / "link")
        out = tmp_path / "link"
    before = _files(tmp_path)
    with pytest.raises(TreeError):
        process_tree(src, out, "blur", radius=1)
    assert _files(tmp_path) == before


def test_killed_worker_still_gives_the_whole_set(tmp_path, client):
    layout = [f"d{i // 8}/p{i:02d}.png" for i in range(24)]
    src, out, ref = tmp_path / "src", tmp_path / "out", tmp_path / "ref"
    _make_tree(src, layout, size=(240, 320), damaged=False)
    _reference(src, ref, ["smooth", "--mode", "1", "--strength", "4"])
    pids = list(client.run(os.getpid).values())
    holder = {}
    run = threading.Thread(target=lambda: holder.update(result=process_tree(
        src, out, "smooth", client, mode=1, strength=4, files_per_task=1, progress=False)))
    run.start()
    deadline = time.monotonic() + 60
    while not _outputs(out):
        assert time.monotonic() < deadline
        time.sleep(0.02)
    os.kill(pids[0], signal.SIGKILL)
    run.join(120)
    assert not run.is_alive()
    result = holder["result"]
    assert result.failed == [] and result.written == len(layout)
    assert _outputs(out) == _files(ref)
    assert not [p for p in _files(out) if PART_PREFIX in p]
