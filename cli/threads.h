// The library's worker pool for qorimg: every core unless --threads says otherwise. The library
// reads QOR_NUM_THREADS once, when it loads, so qorimg sets it and runs itself again when it does
// not hold the wanted value yet.
#pragma once

#include <string>
#include <vector>

namespace qorimg {

// The QOR_NUM_THREADS value for the library when qorimg runs `jobs` commands at once: the
// processors the process may use shared among the jobs ("1", the library's default without a
// pool, when that leaves one each).
std::string library_threads(int jobs);

// Takes a leading "--threads N" (or --threads=N; N a count, or 0 / auto for every processor)
// off args. With it, or when QOR_NUM_THREADS is absent, sets QOR_NUM_THREADS to N (by default
// library_threads(jobs)) and runs qorimg again with the rest; returns that run's exit code in
// *exit_code and true. False when the library already runs with the wanted setting: go on.
// A bad N is an error: a message, *exit_code 2 and true.
bool apply_threads_option(std::vector<std::string>& args, char** argv, int jobs, int* exit_code);

}  // namespace qorimg
