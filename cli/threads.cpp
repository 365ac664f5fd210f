// The library's thread count: QOR_NUM_THREADS, set before the library's first call.
#include "threads.h"

#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <stdlib.h>
#else
#include <sched.h>
#endif

namespace qorimg {
namespace {

// Read and written only by set_library_threads.
constexpr const char* kVariable = "QOR_NUM_THREADS";

// Counts the processors this process may run on: on Windows the hardware count, elsewhere the CPUs
// in its affinity mask (pinned to 2 of 8, it gives 2); an unknown count, failed query or empty set
// gives 1.
int processors() {
#ifdef _WIN32
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
#endif
}

}  // namespace

bool valid_threads(const std::string& text) {
  if (text == "auto") return true;
  if (text.empty() || text.size() > 4) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string library_threads(int jobs) {
  // Integer division with jobs below 2 taken as 1: 8 processors and 3 jobs give 2 each, while 8
  // and 16 give 0, raised to "1" below.
  const int each = processors() / (jobs > 1 ? jobs : 1);
  return std::to_string(each > 1 ? each : 1);
}

void set_library_threads(const std::string& given, int jobs) {
  // Only the first call in the process acts; later ones return even with another value.
  static bool done = false;
  if (done) return;
  done = true;
  // Without the option, a setting the user made is kept.
  if (given.empty() && std::getenv(kVariable) != nullptr) return;
  const std::string value = given.empty() ? library_threads(jobs) : given;
#ifdef _WIN32
  _putenv_s(kVariable, value.c_str());
#else
  setenv(kVariable, value.c_str(), 1);
#endif
}

}  // namespace qorimg
