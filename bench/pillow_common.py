"""What the Pillow comparison scripts share: timing a Pillow call, and running one of our
benchmark programs for the least CPU time of each benchmark (as the programs' own tables use)."""
import json
import subprocess
import tempfile
import time


def best_of(function, runs=7):
    """The least process CPU time of `runs` calls, in ms."""
    best = float("inf")
    for _ in range(runs):
        start = time.process_time()
        function()
        best = min(best, time.process_time() - start)
    return best * 1000.0


def bench_ms(bench, benchmark_filter, repetitions=5):
    """Runs the benchmark program on the filter; the least CPU ms of each benchmark by name
    ("BM_IppMirror/1"), without the time options' suffixes."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(
            [bench, "--benchmark_filter=" + benchmark_filter,
             f"--benchmark_repetitions={repetitions}", "--benchmark_out=" + out.name,
             "--benchmark_out_format=json"],
            check=True, capture_output=True, text=True)
        with open(out.name) as results:
            runs = json.load(results)["benchmarks"]
    ms = {}
    for run in runs:
        if run.get("run_type") == "iteration":
            name = run["run_name"].replace("/process_time", "")
            scale = {"s": 1e3, "ms": 1.0, "us": 1e-3, "ns": 1e-6}[run["time_unit"]]
            ms[name] = min(ms.get(name, float("inf")), run["cpu_time"] * scale)
    return ms
