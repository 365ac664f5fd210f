"""QORImaging on Dask: photo archives over a cluster, and pictures larger than memory in tiles,
with the same bytes as one call on one machine.

- ``process_tree(src, out, cmd, client=None, **options)``: every picture of a folder tree
  through a qorimg command (also ``python3 -m qorimaging.dask CMD SRC OUT ...``).
- ``apply(arr, cmd, **options)``: a command over a ``dask.array`` of shape (H, W, C), uint8,
  lazily, equal byte for byte to the whole-picture call for any chunking.
- ``open(path)`` / ``save(arr, path)``: Zarr arrays and tiled (Big)TIFF files, chunk by chunk.
"""

from __future__ import annotations

from typing import Optional, Sequence

from ._tree import Result, TreeError, local_client, make_plan, run_tree

__all__ = ["process_tree", "apply", "open", "save", "TileError", "TreeError", "Result",
           "local_client", "reach"]

# Options given as (width, height) pairs that qorimg writes WxH; the rest of the tuples are
# comma lists (rect, shift, scale, quad, colours).
_SIZE_OPTIONS = {"size", "box", "region"}
# The commands whose first argument after IN OUT is a positional number.
_POSITIONAL = {"blur": "radius", "blur-ex": "radius"}


def _option_text(name: str, value) -> str:
    if isinstance(value, (tuple, list)):
        if name in _SIZE_OPTIONS:
            width, height = value
            return f"{int(width)}x{int(height)}"
        return ",".join(str(v) for v in value)
    return str(value)


def command_args(cmd: str, options: dict) -> list:
    """qorimg's arguments for keyword options named as its options without dashes."""
    options = dict(options)
    args = []
    positional = _POSITIONAL.get(cmd)
    if positional is not None:
        if positional not in options:
            raise TypeError(f"{cmd} needs {positional}=")
        args.append(str(int(options.pop(positional))))
    for name, value in options.items():
        flag = "--" + name.replace("_", "-")
        if value is True:
            args.append(flag)
        elif value is False or value is None:
            continue
        else:
            args += [flag, _option_text(name, value)]
    return args


def process_tree(src, out, cmd: str, client=None, *, format: str = "", quality: int = 0,
                 auto_orient: bool = False, files_per_task: int = 200,
                 bytes_per_task: int = 256 << 20, progress: Optional[bool] = None,
                 args: Optional[Sequence[str]] = None, **options) -> Result:
    """Runs the qorimg command ``cmd`` over every picture of the folder tree ``src`` into the
    same tree under ``out`` (names as ``qorimg --out-dir`` gives them), on ``client`` (a
    ``distributed.Client``; None: a local cluster of one worker process per core). Options are
    the command's, named without dashes (``radius=4``, ``box=(400, 400)``, ``mode=1``), or
    qorimg's own words in ``args``. Returns a Result: written, skipped (already complete),
    failed ([{path, reason}]) and ``status`` (failures, at most 125). Raises TreeError before
    any work for a source or output folder that cannot be used, or an unknown command."""
    words = list(args) if args is not None else command_args(cmd, options)
    plan = make_plan(src, out, cmd, words, fmt=format, quality=quality, auto_orient=auto_orient)
    return run_tree(plan, client, files_per_task=files_per_task, bytes_per_task=bytes_per_task,
                    progress=progress)


def __getattr__(name):
    # The tile layer loads the library and dask.array only when it is used.
    if name in ("apply", "open", "save", "TileError", "reach"):
        from . import _tiles
        return getattr(_tiles, name)
    raise AttributeError(name)
