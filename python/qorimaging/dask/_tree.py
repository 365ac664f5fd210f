"""A folder tree of pictures through a qorimg command on a Dask cluster.

Each task takes a group of files (hundreds, fewer when they are large) and runs the installed
``qorimg`` on them in its batch mode, one run per output folder, into a private folder inside
that output folder; each finished output is then renamed into place. The bytes are therefore
qorimg's own, its options are parsed by qorimg itself, and an output appears whole or not at
all: a worker killed mid-task leaves only a private folder, which the run removes at its end,
and the scheduler gives the task to another worker.
"""

from __future__ import annotations

import ctypes
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import uuid
from dataclasses import dataclass, field
from typing import Dict, Iterable, Iterator, List, Optional, Sequence, Tuple

PICTURE_EXTENSIONS = {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "gif"}
FORMATS = {"png", "jpg", "jpeg", "bmp", "tif", "tiff"}
# Commands whose outputs must carry one extension (their usage says OUT.png).
FIXED_EXTENSION = {"fit": "png"}
MANIFEST = "qorimaging-manifest.jsonl"
REPORT = "qorimaging-report.json"
PART_PREFIX = ".qorimaging-part-"
FILES_PER_TASK = 200
BYTES_PER_TASK = 256 << 20
MAX_STATUS = 125


class TreeError(ValueError):
    """A run refused before any work (bad folders, command or options)."""


def find_qorimg() -> str:
    """The qorimg program: $QORIMG, else the one installed or built beside this package, else
    the one on PATH."""
    named = os.environ.get("QORIMG")
    if named:
        return named
    here = os.path.dirname(os.path.abspath(__file__))
    folder = here
    for _ in range(7):
        folder = os.path.dirname(folder)
        for candidate in (os.path.join(folder, "bin", "qorimg"),
                          os.path.join(folder, "build", "bin", "qorimg")):
            if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
                return candidate
    found = shutil.which("qorimg")
    if found:
        return found
    raise TreeError("cannot find the qorimg program: install QORImaging or set QORIMG")


def lower_extension(name: str) -> str:
    """qorimg's rule: the text after the last dot of the file name, lower case."""
    dot = name.rfind(".")
    if dot < 0 or "/" in name[dot:] or "\\" in name[dot:]:
        return ""
    return name[dot + 1:].lower()


def output_name(name: str, fmt: str) -> str:
    """The name ``qorimg --out-dir`` gives the output of the input file ``name``."""
    ext = fmt or lower_extension(name)
    stem = name[:name.rfind(".")] if "." in name[1:] else name
    # std::filesystem's stem(): a leading dot alone does not start an extension.
    if name.startswith(".") and name.count(".") == 1:
        stem = name
    return stem + ("." + ext if ext else "")


@dataclass
class Plan:
    """Everything a run is settled on before the first file."""
    src: str
    out: str
    command: str
    args: List[str]         # the command's own arguments (positional words, then options)
    fmt: str = ""           # --format, without the dot, lower case
    quality: int = 0        # --quality (0: the encoder's default)
    auto_orient: bool = False
    qorimg: str = ""

    def global_args(self) -> List[str]:
        extra = []
        if self.fmt:
            extra += ["--format", self.fmt]
        if self.quality:
            extra += ["--quality", str(self.quality)]
        if self.auto_orient:
            extra.append("--auto-orient")
        return extra

    def options_key(self) -> str:
        text = json.dumps([self.command, self.args, self.fmt, self.quality, self.auto_orient])
        return hashlib.sha256(text.encode()).hexdigest()[:24]


def _inside(inner: str, outer: str) -> bool:
    return inner == outer or inner.startswith(outer.rstrip(os.sep) + os.sep)


def make_plan(src, out, command: str, args: Sequence[str] = (), fmt: str = "",
              quality: int = 0, auto_orient: bool = False, qorimg: Optional[str] = None) -> Plan:
    src = os.fspath(src)
    out = os.fspath(out)
    if not os.path.isdir(src):
        raise TreeError(f"'{src}' is not a folder")
    real_src = os.path.realpath(src)
    real_out = os.path.realpath(out)
    # An output folder inside the tree would be walked as input; a tree inside the output folder
    # could have its files replaced by outputs of the same relative name.
    if _inside(real_out, real_src):
        raise TreeError(f"the output folder '{out}' is the source folder or inside it")
    if _inside(real_src, real_out):
        raise TreeError(f"the source folder '{src}' is inside the output folder '{out}'")
    fmt = (fmt or "").lower().lstrip(".")
    if fmt and fmt not in FORMATS:
        raise TreeError(f"unknown format '{fmt}': png, jpg, bmp or tiff")
    if quality and not 1 <= int(quality) <= 100:
        raise TreeError(f"quality {quality} is out of range: 1 to 100")
    need = FIXED_EXTENSION.get(command)
    fmt = fmt or need or ""  # as qorimg: a command that writes one format writes it by default
    if need and fmt != need:
        raise TreeError(f"{command} writes .{need} files: add --format {need}")
    program = qorimg or find_qorimg()
    probe = subprocess.run([program, "--help", command], capture_output=True, text=True)
    if probe.returncode != 0:
        raise TreeError((probe.stderr or probe.stdout).strip() or f"unknown command '{command}'")
    if "--out-dir" not in probe.stdout:
        raise TreeError(f"{command} does not turn one picture into another (usage: "
                        + probe.stdout.splitlines()[0].replace("Usage: ", "") + ")")
    return Plan(real_src, os.path.abspath(out), command, [str(a) for a in args], fmt,
                int(quality or 0), bool(auto_orient), program)


# ---- The walk and the groups ----

@dataclass
class Item:
    rel: str        # input path relative to SRC, '/'-separated
    size: int
    mtime_ns: int
    out_rel: str    # output path relative to OUT


def walk(src: str, fmt: str, failures: List[dict]) -> Iterator[Item]:
    """The picture files of the tree, folder by folder in name order, as they are found. Two
    inputs of one folder that would be written to one output are both reported."""
    stack = [""]
    while stack:
        rel_dir = stack.pop()
        folder = os.path.join(src, rel_dir) if rel_dir else src
        try:
            entries = sorted(os.scandir(folder), key=lambda e: e.name)
        except OSError as error:
            failures.append({"path": os.path.join(folder), "reason": f"cannot read: {error}"})
            continue
        files, subdirs = [], []
        for entry in entries:
            try:
                if entry.is_dir(follow_symlinks=False):
                    subdirs.append(entry.name)
                elif (entry.is_file() and lower_extension(entry.name) in PICTURE_EXTENSIONS):
                    files.append(entry)
            except OSError:
                continue
        seen: Dict[str, str] = {}
        clashes = set()
        for entry in files:
            name = output_name(entry.name, fmt)
            if name in seen:
                clashes.update({name})
            seen.setdefault(name, entry.name)
        for entry in files:
            rel = f"{rel_dir}/{entry.name}" if rel_dir else entry.name
            name = output_name(entry.name, fmt)
            out_rel = f"{rel_dir}/{name}" if rel_dir else name
            if name in clashes:
                failures.append({"path": rel, "reason":
                                 f"another input of its folder is also written to '{out_rel}'"})
                continue
            try:
                st = entry.stat()
            except OSError as error:
                failures.append({"path": rel, "reason": f"cannot open: {error.strerror}"})
                continue
            yield Item(rel, st.st_size, st.st_mtime_ns, out_rel)
        for name in reversed(subdirs):
            stack.append(f"{rel_dir}/{name}" if rel_dir else name)


def groups(items: Iterable[Item], files_per_task: int, bytes_per_task: int, workers: int = 1
           ) -> Iterator[List[Item]]:
    """Groups of files as the walk finds them: up to files_per_task files or bytes_per_task
    bytes, and no more than an eighth of a worker's share of the files found so far, so that a
    small tree still spreads over every worker and the last tasks of a large one stay short."""
    group: List[Item] = []
    size = seen = 0
    for item in items:
        group.append(item)
        size += item.size
        seen += 1
        limit = min(files_per_task, max(4, seen // (8 * max(1, workers))))
        if len(group) >= limit or size >= bytes_per_task:
            yield group
            group, size = [], 0
    if group:
        yield group


# ---- The manifest: what earlier runs completed ----

class Manifest:
    """One JSON line per completed file, appended as results come; a later line wins and a
    torn last line (a run killed while writing it) is ignored."""

    def __init__(self, out: str):
        self.path = os.path.join(out, MANIFEST)
        self.done: Dict[str, dict] = {}
        try:
            with open(self.path, encoding="utf-8") as lines:
                for line in lines:
                    try:
                        entry = json.loads(line)
                        self.done[entry["path"]] = entry
                    except (ValueError, KeyError, TypeError):
                        continue
        except FileNotFoundError:
            pass
        self._file = None

    def complete(self, item: Item, key: str, out: str) -> bool:
        entry = self.done.get(item.rel)
        if (entry is None or entry.get("size") != item.size or entry.get("mtime_ns") !=
                item.mtime_ns or entry.get("options") != key or entry.get("output") != item.out_rel):
            return False
        try:
            return os.stat(os.path.join(out, item.out_rel)).st_size == entry.get("output_size")
        except OSError:
            return False

    def add(self, entries: List[dict]) -> None:
        if not entries:
            return
        if self._file is None:
            self._file = open(self.path, "a", encoding="utf-8")
        for entry in entries:
            self._file.write(json.dumps(entry, separators=(",", ":")) + "\n")
            self.done[entry["path"]] = entry
        self._file.flush()

    def close(self) -> None:
        if self._file is not None:
            self._file.close()
            self._file = None


# ---- The work of one task (runs on a worker) ----

def _die_with_parent() -> None:
    # The qorimg child ends when the worker process is killed, so that nothing keeps writing
    # into a private folder after its task has moved elsewhere.
    try:
        libc = ctypes.CDLL(None)
        libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except Exception:
        pass


def _run_qorimg(plan: Plan, inputs: List[str], part: str) -> Tuple[int, str]:
    argv = [plan.qorimg, "--threads", "1", plan.command, *inputs, *plan.args,
            "--out-dir", part, "--jobs", "1", *plan.global_args()]
    env = dict(os.environ, QOR_NUM_THREADS="1")
    process = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                             preexec_fn=_die_with_parent if sys.platform == "linux" else None)
    return process.returncode, process.stderr.decode("utf-8", "replace")


def _reason(path: str, stderr: str, status: int) -> str:
    lines = [line for line in stderr.splitlines() if path in line]
    if lines:
        text = lines[-1]
        if text.startswith("qorimg: "):
            text = text[len("qorimg: "):]
        if text.startswith(path + ": "):
            text = text[len(path) + 2:]
        return text
    if status < 0:
        return f"qorimg ended by signal {-status}"
    other = [line for line in stderr.splitlines() if line.strip()]
    return other[-1] if other else "no output was written"


def process_group(plan: Plan, items: List[Item]) -> Tuple[List[dict], List[dict]]:
    """Runs qorimg over the group's files; returns (manifest entries of the written files,
    failures). Outputs are renamed into place one by one as each folder's run ends."""
    written, failed = [], []
    by_folder: Dict[str, List[Item]] = {}
    for item in items:
        by_folder.setdefault(os.path.dirname(item.out_rel), []).append(item)
    key = plan.options_key()
    for rel_dir, members in by_folder.items():
        folder = os.path.join(plan.out, rel_dir)
        os.makedirs(folder, exist_ok=True)
        pending = list(members)
        # One run for the folder's files; should qorimg itself die on one of them, each file
        # left without its output is run again alone, so one bad file costs only itself.
        for attempt in (0, 1):
            if not pending:
                break
            runs = [pending] if attempt == 0 else [[item] for item in pending]
            pending = []
            for run in runs:
                part = os.path.join(folder, PART_PREFIX + uuid.uuid4().hex)
                inputs = [os.path.join(plan.src, item.rel) for item in run]
                try:
                    status, stderr = _run_qorimg(plan, inputs, part)
                    for item, path in zip(run, inputs):
                        name = os.path.basename(item.out_rel)
                        made = os.path.join(part, name)
                        if os.path.isfile(made):
                            os.replace(made, os.path.join(folder, name))
                            written.append({
                                "path": item.rel, "size": item.size, "mtime_ns": item.mtime_ns,
                                "options": key, "output": item.out_rel,
                                "output_size": os.stat(os.path.join(folder, name)).st_size})
                        elif (status < 0 or status > MAX_STATUS) and attempt == 0 and len(run) > 1:
                            pending.append(item)
                        else:
                            failed.append({"path": item.rel, "reason": _reason(path, stderr,
                                                                               status)})
                finally:
                    shutil.rmtree(part, ignore_errors=True)
    return written, failed


# ---- The run ----

@dataclass
class Result:
    written: int = 0
    skipped: int = 0
    failed: List[dict] = field(default_factory=list)
    seconds: float = 0.0

    @property
    def status(self) -> int:
        return min(len(self.failed), MAX_STATUS)


def _bar(done: int, known: int, walking: bool, seconds: float) -> str:
    width = 24
    filled = width if known == 0 else done * width // known
    text = f"[{'#' * filled}{'-' * (width - filled)}] {done}/{known}{'+' if walking else ''}"
    if done and seconds > 0:
        text += f"  {done / seconds:.1f} files/s"
    return text


def local_client(workers: Optional[int] = None, memory_limit="auto"):
    """A LocalCluster with one single-threaded worker process per core, the library's own pool
    off in each (set before the library loads in the worker)."""
    from distributed import Client, LocalCluster
    os.environ.setdefault("QOR_NUM_THREADS", "1")
    import importlib.util
    # The dashboard needs bokeh; without it none is started (and none is announced).
    dashboard = ":0" if importlib.util.find_spec("bokeh") else None
    cluster = LocalCluster(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1,
                           processes=True, dashboard_address=dashboard,
                           memory_limit=memory_limit, env={"QOR_NUM_THREADS": "1"})
    return Client(cluster)


def run_tree(plan: Plan, client=None, files_per_task: int = FILES_PER_TASK,
             bytes_per_task: int = BYTES_PER_TASK, progress: Optional[bool] = None,
             retries: int = 3, log=None) -> Result:
    from distributed import as_completed
    log = log or (lambda line: print(line, file=sys.stderr, flush=True))
    own_client = client is None
    if own_client:
        client = local_client()
    if progress is None:
        progress = sys.stderr.isatty()
    link = getattr(client, "dashboard_link", None)
    if progress and link and getattr(client.cluster, "dashboard_address", None) is not False:
        try:
            if client.scheduler_info().get("services", {}).get("dashboard"):
                log(f"qorimaging: dashboard at {link}")
        except Exception:
            pass
    os.makedirs(plan.out, exist_ok=True)
    manifest = Manifest(plan.out)
    key = plan.options_key()
    result = Result()
    start = time.monotonic()
    walk_failures: List[dict] = []
    reported = 0
    folders = set()
    workers = max(1, len(client.scheduler_info().get("workers", {})))
    in_flight = 4 * workers
    todo = (item for item in walk(plan.src, plan.fmt, walk_failures)
            if not _skip(item, manifest, key, plan.out, result))
    pending_groups = groups(todo, max(1, files_per_task), max(1, bytes_per_task), workers)
    running = as_completed()
    known = done = 0
    walking = True
    submitted: Dict[str, List[Item]] = {}

    def submit_next() -> bool:
        nonlocal known, walking
        group = next(pending_groups, None)
        if group is None:
            walking = False
            return False
        known += len(group)
        for item in group:
            folders.add(os.path.dirname(item.out_rel))
        future = client.submit(process_group, plan, group, pure=False, retries=retries)
        submitted[future.key] = group
        running.add(future)
        return True

    try:
        while len(running.futures) < in_flight and submit_next():
            pass
        for future in running:
            group = submitted.pop(future.key, [])
            try:
                written, failed = future.result()
            except Exception as error:  # the task failed on every try: its files are reported
                reason = f"the task failed: {error!r}"
                written, failed = [], [{"path": item.rel, "reason": reason} for item in group]
            manifest.add(written)
            result.written += len(written)
            result.failed.extend(failed)
            done += len(written) + len(failed)
            while len(running.futures) < in_flight and submit_next():
                pass
            for failure in walk_failures[reported:] + failed:
                log(f"qorimaging: {failure['path']}: {failure['reason']}")
            reported = len(walk_failures)
            if progress:
                sys.stderr.write("\r\x1b[K" + _bar(done, known, walking,
                                                   time.monotonic() - start))
                sys.stderr.flush()
        for failure in walk_failures[reported:]:
            log(f"qorimaging: {failure['path']}: {failure['reason']}")
    finally:
        manifest.close()
        # Private folders of tasks whose worker was killed are removed once all work is done.
        for rel_dir in folders:
            folder = os.path.join(plan.out, rel_dir)
            try:
                for entry in os.scandir(folder):
                    if entry.name.startswith(PART_PREFIX):
                        shutil.rmtree(entry.path, ignore_errors=True)
            except OSError:
                pass
        if own_client:
            cluster = client.cluster
            client.close()
            cluster.close()
    result.failed = walk_failures + result.failed
    result.seconds = time.monotonic() - start
    if progress:
        sys.stderr.write("\r\x1b[K" + _bar(done, known, False, result.seconds) + "\n")
    _write_report(plan, result)
    if result.failed:
        log(f"qorimaging: {len(result.failed)} of {known + len(walk_failures)} files failed")
    return result


def _skip(item: Item, manifest: Manifest, key: str, out: str, result: Result) -> bool:
    if manifest.complete(item, key, out):
        result.skipped += 1
        return True
    return False


def _write_report(plan: Plan, result: Result) -> None:
    report = {
        "command": plan.command, "arguments": plan.args, "format": plan.fmt,
        "quality": plan.quality, "auto_orient": plan.auto_orient,
        "source": plan.src, "written": result.written, "skipped": result.skipped,
        "failed": result.failed, "seconds": round(result.seconds, 3),
    }
    path = os.path.join(plan.out, REPORT)
    temp = path + f".{uuid.uuid4().hex}.tmp"
    with open(temp, "w", encoding="utf-8") as out:
        json.dump(report, out, indent=1)
    os.replace(temp, path)
