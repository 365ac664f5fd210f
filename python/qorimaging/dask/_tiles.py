"""A command over a dask.array picture, tile by tile, with the bytes of the whole-picture call.

Every output chunk is made by one task from the input region it depends on: the chunk's own
area widened by the command's reach (clipped at the picture's true edges) is assembled from the
input chunks it overlaps, the whole-picture function runs on that region, and the chunk is cut
out of its result. Where the region ends at a true edge the function applies the picture's own
edge rule there (replicated border, transparent margin, kept frame); where it ends inside the
picture the pixels its wrong edge reaches lie outside the chunk, as the reach is at least the
command's. So any chunking gives the same bytes, down to one-pixel chunks and pictures smaller
than a chunk, and no task holds more than its region and its result.

Point operations are one call per chunk; mirrors, quarter turns and crops move chunks (they
only reorder pixels). Commands that need the whole picture at once raise TileError.
"""

from __future__ import annotations

import functools
import math
import os
from typing import Callable, List, Optional, Tuple

import numpy as np

import qorimaging as _q


class TileError(ValueError):
    """The command cannot be computed tile by tile with the whole call's bytes."""


# Commands whose result depends on the whole picture, with the reason.
NOT_TILED = {
    "histeq": "its table comes from the histogram of the whole picture, and the export takes no "
              "given histogram",
    "stretch": "its cut points come from the histogram of the whole picture, and the export "
               "takes no given cut points",
    "autowb": "its colour cast is estimated from the whole picture, and the export takes no "
              "given estimate",
    "resize": "its antialiased filter places every tap by the whole picture's size",
    "scale": "its antialiased filter places every tap by the whole picture's size",
    "fit": "it resamples by the whole picture's size (and works on files)",
    "geometry": "it turns and scales about the whole picture's centre with interpolation",
    "warp": "it maps the whole picture's outline onto the quadrangle with interpolation",
    "border": "its placement and edge repetition are set by the whole picture's size",
    "frame": "its silhouette is widened and smoothed over the whole picture",
    "to32": "it works on files at their stored depth",
    "compose": "it takes two pictures",
    "merge": "it takes two pictures and scales them by their whole sizes",
    "black-on-transparent": "it takes two pictures",
    "yuv420": "its result is planes, not a picture", "to-yv12": "its result is planes",
}

POINT = {"gamma", "hls", "hls-back", "hsv", "hsv-back", "gray", "wb", "alpha"}


def _command_name(cmd: str) -> str:
    return cmd.replace("_", "-")


def _function(name: str) -> Callable:
    fn = _q.COMMANDS.get(name)
    if fn is None:
        raise TileError(f"unknown command '{name}'")
    return fn


def reach(cmd: str, **options) -> Tuple[int, int]:
    """(grow, reach) of a neighbourhood command: the result is `grow` pixels larger on every
    side, and its pixel (y, x) depends on input pixels at most `reach` away from (y - grow,
    x - grow) (a little more than the filter's own reach, which costs nothing in exactness)."""
    name = _command_name(cmd)
    if name == "blur":
        r = int(options.get("radius", 0))
        return r, r + 1
    if name == "blur-ex":
        # Its box runs over the source set in zeros and is placed r further on: a result pixel
        # reads source pixels up to 2 r before its own place.
        r = int(options.get("radius", 0))
        return r, 2 * r + 1
    if name == "dilate":
        r = int(options.get("radius", 1))
        return r, r + 2
    if name == "smooth":
        mode = options.get("mode", 1)
        n = int(options.get("strength", 1))
        code = _q._ops.SMOOTH_MODES.get(mode, mode) if isinstance(mode, str) else int(mode)
        if code in (2, 3, 4):
            raise TileError("smooth modes 2, 3 and 4 cannot be computed in tiles: their passes "
                            "run in place, each pixel reading neighbours the same pass has "
                            "already changed, so a pixel's reach runs along its whole row or "
                            "column")
        return 0, n + 1          # n Gaussian passes, or a (2n + 1)-pixel box or median window
    if name == "sharpen":
        return 0, int(options.get("passes", 1)) + 1
    if name == "erode":
        return 0, int(options.get("passes", 1)) + 1
    if name == "morph":
        return 0, 3              # opening and closing: two 3 x 3 steps
    raise TileError(f"{name} is no neighbourhood command")


NEIGHBOURHOOD = {"blur", "blur-ex", "dilate", "smooth", "sharpen", "erode", "morph"}


# ---- Axis maps: which input range an output range reads, and where the region's result lies ----

def _window_axis(grow: int, halo: int, n: int):
    def need(a: int, b: int) -> Tuple[int, int]:
        lo = min(max(a - grow - halo, 0), n)
        hi = min(max(b - grow + halo, 0), n)
        return lo, max(hi, lo + 1)
    return need, (lambda lo, hi: lo), n + 2 * grow


def _grown_chunks(chunks: Tuple[int, ...], grow: int) -> Tuple[int, ...]:
    if len(chunks) == 1:
        return (chunks[0] + 2 * grow,)
    return (chunks[0] + grow,) + tuple(chunks[1:-1]) + (chunks[-1] + grow,)


def _starts(chunks: Tuple[int, ...]) -> List[int]:
    starts = [0]
    for c in chunks:
        starts.append(starts[-1] + c)
    return starts


def _assemble(pieces, shape, boxes) -> np.ndarray:
    """The region of `shape` from input chunks, each with (its place in the region, its part)."""
    region = None
    for piece, (r0, r1, c0, c1, pr0, pc0) in zip(pieces, boxes):
        if region is None:
            region = np.empty(shape + piece.shape[2:], piece.dtype)
        region[r0:r1, c0:c1] = piece[pr0:pr0 + r1 - r0, pc0:pc0 + c1 - c0]
    return region


def _point_call(fn, region, **options):
    # A picture one row high is given as two equal rows (a point operation's rows are
    # independent), for the reason in apply().
    if region.shape[0] == 1:
        return fn(np.concatenate([region, region]), **options)[:1]
    return fn(region, **options)


def _tile(fn, options, shape, boxes, crop, *pieces):
    region = _assemble(pieces, shape, boxes)
    result = fn(region, **options)
    (y0, y1), (x0, x1) = crop
    return np.array(result[y0:y1, x0:x1], copy=True)


def _region_graph(arr, fn, options, needs, out_chunks, tail, name):
    """One task per output chunk: its input region assembled, fn run on it, the chunk cut out."""
    import dask.array as da
    from dask.base import tokenize
    from dask.highlevelgraph import HighLevelGraph

    (need_y, place_y), (need_x, place_x) = needs
    in_starts = [_starts(c) for c in arr.chunks[:2]]
    out_starts = [_starts(c) for c in out_chunks]
    token = f"{name}-{tokenize(arr, name, options, out_chunks)}"
    layer = {}
    for i in range(len(out_chunks[0])):
        a, b = out_starts[0][i], out_starts[0][i + 1]
        lo_y, hi_y = need_y(a, b)
        off_y = place_y(lo_y, hi_y)
        for j in range(len(out_chunks[1])):
            c, d = out_starts[1][j], out_starts[1][j + 1]
            lo_x, hi_x = need_x(c, d)
            off_x = place_x(lo_x, hi_x)
            keys, boxes = [], []
            for ci in range(len(arr.chunks[0])):
                s0, s1 = in_starts[0][ci], in_starts[0][ci + 1]
                r0, r1 = max(s0, lo_y), min(s1, hi_y)
                if r0 >= r1:
                    continue
                for cj in range(len(arr.chunks[1])):
                    t0, t1 = in_starts[1][cj], in_starts[1][cj + 1]
                    q0, q1 = max(t0, lo_x), min(t1, hi_x)
                    if q0 >= q1:
                        continue
                    keys.append((arr.name, ci, cj) + (0,) * (arr.ndim - 2))
                    boxes.append((r0 - lo_y, r1 - lo_y, q0 - lo_x, q1 - lo_x, r0 - s0, q0 - t0))
            crop = ((a - off_y, b - off_y), (c - off_x, d - off_x))
            layer[(token, i, j) + (0,) * len(tail)] = (
                _tile, fn, options, (hi_y - lo_y, hi_x - lo_x), boxes, crop, *keys)
    graph = HighLevelGraph.from_collections(token, layer, dependencies=[arr])
    chunks = tuple(out_chunks) + tuple((t,) for t in tail)
    return da.Array(graph, token, chunks, dtype=np.uint8)


def _probe(fn, options, channels: Optional[int]) -> Tuple[np.ndarray, Tuple[int, ...]]:
    shape = (5, 5) if channels is None else (5, 5, channels)
    out = fn(np.zeros(shape, np.uint8), **options)
    return out, out.shape


def apply(arr, cmd: str, **options):
    """Runs the command ``cmd`` (a qorimg command name; '-' or '_') over the dask.array ``arr``
    (H, W, C) or (H, W), uint8, lazily. The result equals ``qorimaging.<cmd>(arr.compute(),
    **options)`` byte for byte whatever the chunks. Raises TileError for a command that cannot
    be tiled exactly (the message says why)."""
    import dask.array as da

    name = _command_name(cmd)
    if name in NOT_TILED:
        raise TileError(f"{name} cannot be computed in tiles with the whole picture's bytes: "
                        f"{NOT_TILED[name]}; compute it on the whole picture instead")
    fn = _function(name)
    if not isinstance(arr, da.Array):
        arr = da.asarray(arr)
    if arr.dtype != np.uint8 or arr.ndim not in (2, 3):
        raise TypeError(f"apply takes a uint8 dask array (H, W, C) or (H, W), not {arr.dtype} "
                        f"{arr.shape}")
    if arr.ndim == 3 and len(arr.chunks[2]) > 1:
        arr = arr.rechunk({2: -1})
    height, width = arr.shape[:2]
    channels = arr.shape[2] if arr.ndim == 3 else None
    if name == "mirror":
        mode = _q._ops.MIRROR_MODES.get(options["mode"], options["mode"]) \
            if isinstance(options.get("mode"), str) else int(options.get("mode", 0))
        if min(height, width) < 2:
            fn(np.zeros(arr.shape, np.uint8), **options)  # its own refusal
        return arr[:, ::-1] if mode == 0 else arr[::-1, ::-1] if mode == 2 else arr[::-1]
    if name == "rotate":
        angle = float(options.get("angle", 0))
        turns = angle / 90.0
        if turns != math.floor(turns):
            raise TileError(f"rotate by {angle} cannot be computed in tiles: turns other than "
                            "quarter turns interpolate into a canvas sized by the whole picture; "
                            "quarter turns can")
        k = int(turns) % 4
        if k == 0:
            return arr
        if k == 2:
            return arr[::-1, ::-1]
        axes = (1, 0, 2) if arr.ndim == 3 else (1, 0)
        turned = arr.transpose(axes)
        # Clockwise as shown: the top row becomes the right column.
        return turned[:, ::-1] if k == 1 else turned[::-1]
    if name == "crop":
        x, y, w, h = (int(v) for v in options["rect"])
        if x + w > width or y + h > height or w < 1 or h < 1:
            raise ValueError(f"crop: the rectangle {options['rect']} must lie inside the "
                             f"{width} x {height} picture")
        top = height - y - h  # y counts rows from the bottom
        return arr[top:top + h, x:x + w]
    # Arguments (of the commands below) are checked once, here, by a call on a small picture.
    _, probe_shape = _probe(fn, options, channels)
    tail = tuple(probe_shape[2:])

    if name in POINT:
        # One call per chunk, on the chunk and the row above or below it: a result one row
        # high is not kept apart from the library's memory by the package's copy-out (which
        # takes such an array for contiguous), so no call here makes one unless the picture
        # is one row high.
        same = _window_axis(0, 1, height)[:2], _window_axis(0, 0, width)[:2]
        return _region_graph(arr, functools.partial(_point_call, fn), dict(options), same,
                             arr.chunks[:2], tail, f"qor-{name}")
    if name not in NEIGHBOURHOOD:
        raise TileError(f"{name} has no tiled form")

    grow, halo = reach(name, **options)
    need_y, place_y, out_h = _window_axis(grow, halo, height)
    need_x, place_x, out_w = _window_axis(grow, halo, width)
    if probe_shape[:2] != (5 + 2 * grow, 5 + 2 * grow):
        raise TileError(f"{name} with {options} does not grow its canvas evenly")
    out_chunks = (_grown_chunks(arr.chunks[0], grow), _grown_chunks(arr.chunks[1], grow))
    return _region_graph(arr, fn, dict(options), ((need_y, place_y), (need_x, place_x)),
                         out_chunks, tail, f"qor-{name}")


# ---- Files: Zarr arrays and tiled TIFF ----

def open(path, chunks=None):  # noqa: A001  (the module's own open, as in zarr and tifffile)
    """A lazy dask.array over a Zarr array (a folder or a .zarr store) or a TIFF file (tiled or
    striped; read through its tiles)."""
    import dask.array as da
    path = os.fspath(path)
    lower = path.lower().rstrip("/")
    if lower.endswith((".tif", ".tiff")):
        import tifffile
        import zarr
        store = tifffile.imread(path, aszarr=True)
        group = zarr.open(store, mode="r")
        array = group if isinstance(group, zarr.Array) else group[0]
        return da.from_zarr(array, chunks=chunks) if chunks else da.from_zarr(array)
    return da.from_zarr(path, chunks=chunks) if chunks else da.from_zarr(path)


def _regular(arr, size: Tuple[int, int]):
    return arr.rechunk((size[0], size[1]) + ((-1,) if arr.ndim == 3 else ()))


def save(arr, path, tile: Tuple[int, int] = (512, 512), overwrite: bool = False):
    """Writes the dask.array chunk by chunk: a Zarr array (any other name), or a tiled TIFF
    (.tif/.tiff; BigTIFF when it passes 2 GB), one band of tiles in memory at a time. The bytes
    are stored as they are (the library's blue, green, red, alpha order for its own arrays)."""
    path = os.fspath(path)
    lower = path.lower().rstrip("/")
    if not lower.endswith((".tif", ".tiff")):
        regular = _regular(arr, (max(arr.chunks[0]), max(arr.chunks[1])))
        regular.to_zarr(path, overwrite=overwrite)
        return path
    import tifffile
    th, tw = (max(16, int(t) // 16 * 16) for t in tile)
    regular = _regular(arr, (th, tw))
    height, width = arr.shape[:2]
    channels = arr.shape[2] if arr.ndim == 3 else 1

    def tiles():
        for i in range(len(regular.chunks[0])):
            band = np.asarray(regular.blocks[i].compute())
            for x in range(0, width, tw):
                piece = band[:, x:x + tw]
                if piece.shape[:2] != (th, tw):
                    full = np.zeros((th, tw) + piece.shape[2:], np.uint8)
                    full[:piece.shape[0], :piece.shape[1]] = piece
                    piece = full
                yield piece

    big = height * width * channels > 2_000_000_000
    extra = {}
    if channels in (3, 4):
        extra["photometric"] = "rgb"
        if channels == 4:
            extra["extrasamples"] = ["unassalpha"]
    else:
        extra["photometric"] = "minisblack"
    if not overwrite and os.path.exists(path):
        raise FileExistsError(path)
    tifffile.imwrite(path, tiles(), shape=arr.shape, dtype=np.uint8, tile=(th, tw),
                     bigtiff=big, **extra)
    return path
