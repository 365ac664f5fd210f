// The library's worker pool for qorimg: every processor unless --threads says otherwise. The
// library reads QOR_NUM_THREADS when its first call needs the setting, so qorimg sets the
// variable before that call.
#pragma once

#include <string>

namespace qorimg {

// True for a --threads value: a count of up to four digits, 0 or auto.
bool valid_threads(const std::string& text);

// The QOR_NUM_THREADS value for the library when qorimg runs `jobs` commands at once: the
// processors the process may use shared among the jobs ("1", the library's default without a
// pool, when that leaves one each).
std::string library_threads(int jobs);

// Sets QOR_NUM_THREADS before the library's first call: to `given` (a valid --threads value)
// when not empty; else, unless the user set the variable, to library_threads(jobs). Acts once per
// process (later calls, such as the demo's commands, change nothing), before any thread of ours
// that could call the library is started.
void set_library_threads(const std::string& given, int jobs);

}  // namespace qorimg
