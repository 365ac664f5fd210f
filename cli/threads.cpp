// Sets the library's thread count before it loads, by running qorimg again with QOR_NUM_THREADS.
#include "threads.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <process.h>
#include <stdlib.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace qorimg {
namespace {

constexpr const char* kVariable = "QOR_NUM_THREADS";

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

bool valid_count(const std::string& text) {
  if (text == "auto") return true;
  if (text.empty() || text.size() > 4) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Runs this program again with the same arguments and the environment as it now is.
int run_again(char** argv) {
  std::fflush(stdout);
  std::fflush(stderr);
#ifdef _WIN32
  const intptr_t code = _spawnv(_P_WAIT, argv[0], argv);
  return code < 0 ? 1 : static_cast<int>(code);
#else
  execv("/proc/self/exe", argv);
  std::perror("qorimg: cannot run itself again");
  return 1;
#endif
}

}  // namespace

std::string library_threads(int jobs) {
  const int each = processors() / (jobs > 1 ? jobs : 1);
  return std::to_string(each > 1 ? each : 1);
}

bool apply_threads_option(std::vector<std::string>& args, char** argv, int jobs, int* exit_code) {
  std::string wanted;
  bool given = false;
  if (!args.empty() && (args[0] == "--threads" || args[0].rfind("--threads=", 0) == 0)) {
    const bool joined = args[0] != "--threads";
    if (!joined && args.size() < 2) {
      std::fprintf(stderr, "qorimg: --threads needs a count\n");
      *exit_code = 2;
      return true;
    }
    wanted = joined ? args[0].substr(10) : args[1];
    args.erase(args.begin(), args.begin() + (joined ? 1 : 2));
    if (!valid_count(wanted)) {
      std::fprintf(stderr, "qorimg: --threads takes a count, 0 or auto, not '%s'\n",
                   wanted.c_str());
      *exit_code = 2;
      return true;
    }
    given = true;
  }
  const char* current = std::getenv(kVariable);
  // Without the option, a setting the user made is kept.
  if (!given && current != nullptr) return false;
  if (!given) wanted = library_threads(jobs);
  if (current != nullptr && wanted == current) return false;
  if (current == nullptr && wanted == "1") return false;  // both leave the pool off
  // The rest of the arguments, without the option (the run again reads its setting from the
  // environment, and must not change it again).
  std::vector<char*> rest{argv[0]};
  for (std::string& arg : args)
    rest.push_back(arg.data());
  rest.push_back(nullptr);
#ifdef _WIN32
  _putenv_s(kVariable, wanted.c_str());
#else
  setenv(kVariable, wanted.c_str(), 1);
#endif
  *exit_code = run_again(rest.data());
  return true;
}

}  // namespace qorimg
