"""python3 -m qorimaging.dask CMD SRC OUT [options]: a folder tree through a qorimg command."""

import sys

from ._tree import TreeError, make_plan, run_tree

USAGE = """\
Usage: python3 -m qorimaging.dask CMD SRC OUT [CMD's arguments and options]
           [--format EXT] [--quality N] [--auto-orient]
           [--scheduler ADDRESS] [--workers N] [--files-per-task N] [--no-progress]

Runs the qorimg command CMD (one that turns one picture into another: fit, blur, rotate,
convert, ...) over every picture file of the folder tree SRC, all levels, on a Dask cluster,
and writes the results into the same tree under OUT, each named as 'qorimg CMD ... --out-dir'
names it. CMD's arguments are qorimg's: 'blur SRC OUT 4', 'fit SRC OUT --box 400x400'. Each
output appears whole or not at all; a file that fails is reported (and listed in
OUT/qorimaging-report.json) and skipped; a second run writes only what is missing, changed or
asked for with other options (OUT/qorimaging-manifest.jsonl). The exit status is the number of
files that failed (at most 125).

  --scheduler ADDRESS  join a running cluster (dask scheduler / dask worker on several hosts;
                       every worker must read SRC and write OUT at the same paths)
  --workers N          without --scheduler: a local cluster of N worker processes
                       (default: one per core), each with the library's pool off
  --files-per-task N   files in one task at most (default 200; fewer when they are large)
  --no-progress        no progress bar
"""


def main(argv=None) -> int:
    argv = list(sys.argv[1:] if argv is None else argv)
    if not argv or argv[0] in ("-h", "--help", "help"):
        print(USAGE, end="")
        return 0 if argv else 1
    own = {"--format": "", "--quality": "0", "--scheduler": "", "--workers": "0",
           "--files-per-task": "200"}
    flags = {"--auto-orient": False, "--no-progress": False}
    rest = []
    i = 0
    while i < len(argv):
        word = argv[i]
        if word in own:
            if i + 1 >= len(argv):
                print(f"qorimaging: {word} needs a value", file=sys.stderr)
                return 1
            own[word] = argv[i + 1]
            i += 2
            continue
        if word in flags:
            flags[word] = True
        else:
            rest.append(word)
        i += 1
    if len(rest) < 3:
        print("qorimaging: give CMD SRC OUT; try 'python3 -m qorimaging.dask --help'",
              file=sys.stderr)
        return 1
    command, src, out, args = rest[0], rest[1], rest[2], rest[3:]
    try:
        quality, workers, per_task = (int(own["--quality"]), int(own["--workers"]),
                                      int(own["--files-per-task"]))
        if workers < 0 or per_task < 1:
            raise ValueError
    except ValueError:
        print("qorimaging: --quality, --workers and --files-per-task take whole numbers",
              file=sys.stderr)
        return 1
    try:
        plan = make_plan(src, out, command, args, fmt=own["--format"], quality=quality,
                         auto_orient=flags["--auto-orient"])
    except TreeError as error:
        print(f"qorimaging: {error}", file=sys.stderr)
        return 1
    client = None
    if own["--scheduler"]:
        from distributed import Client
        client = Client(own["--scheduler"])
    elif workers:
        from ._tree import local_client
        client = local_client(workers)
    try:
        result = run_tree(plan, client, files_per_task=per_task,
                          progress=False if flags["--no-progress"] else None)
    finally:
        if client is not None:
            cluster = client.cluster if not own["--scheduler"] else None
            client.close()
            if cluster is not None:
                cluster.close()
    print(f"qorimaging: {result.written} written, {result.skipped} already complete, "
          f"{len(result.failed)} failed ({result.seconds:.1f} s)", file=sys.stderr)
    return result.status


if __name__ == "__main__":
    sys.exit(main())
