// Output files written whole or not at all, and Ctrl-C. Each output is written under a temporary
// name in a private folder beside it (".qorimg-PID.partial", one per output folder, there while
// any file in it is unfinished) and renamed into place when complete. On Ctrl-C one thread removes
// those folders, files and all, and ends the process: once a private folder is gone no writer can
// create a file in it any more, so nothing half-written survives, whatever the writers were doing.
#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "command.h"
#include "host.h"

namespace qorimg {
namespace {

namespace fs = std::filesystem;

struct Staging {
  std::string folder;  // the private folder
  int users = 0;       // files being written in it
};

std::mutex g_mutex;  // guards everything below; held for good once an interrupt starts
std::map<std::string, Staging> g_staging;  // by output folder
unsigned long g_counter = 0;
std::atomic<bool> g_interrupted{false};

// With g_mutex held: one file fewer in the output folder's private folder, which goes with the
// last one.
void release_staging(const std::string& folder) {
  const auto it = g_staging.find(folder);
  if (it == g_staging.end() || --it->second.users > 0) return;
  std::error_code ignored;
  fs::remove_all(native(it->second.folder), ignored);
  g_staging.erase(it);
}

// Removes every private folder and ends the process; runs on the thread that saw the interrupt.
[[noreturn]] void stop_for_interrupt() {
  g_interrupted = true;
  g_mutex.lock();  // never released: no writer starts or commits a file from here on
  for (const auto& [folder, staging] : g_staging) {
    // A writer may still create a file while the folder is being emptied; removing again until
    // the folder itself is gone settles it.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      std::error_code error;
      fs::remove_all(native(staging.folder), error);
      if (!fs::exists(native(staging.folder), error) && !error) break;
    }
  }
  console_progress("");
  console_message("qorimg: interrupted; unfinished files removed");
  std::_Exit(130);
}

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
    stop_for_interrupt();  // Windows runs this handler on a thread of its own
  return FALSE;
}
#else
int g_wake[2] = {-1, -1};

// Only what a signal handler may do: wake the watcher thread.
void on_signal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(g_wake[1], &byte, 1);
}

void watch_for_signals() {
  char byte = 0;
  while (read(g_wake[0], &byte, 1) < 0 && errno == EINTR) {
  }
  stop_for_interrupt();
}
#endif

}  // namespace

void install_interrupt_handler() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  if (pipe(g_wake) != 0) return;
  fcntl(g_wake[0], F_SETFD, FD_CLOEXEC);
  fcntl(g_wake[1], F_SETFD, FD_CLOEXEC);
  std::thread(watch_for_signals).detach();
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal_number, &action, nullptr);
#endif
}

bool interrupted() {
  return g_interrupted;
}

bool PendingFile::prepare() {
  const fs::path target = native(path_);
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    if (fs::is_directory(status)) {
      fail("cannot write '" + path_ + "': it is a folder");
      return false;
    }
    if (batch_output()) {
      // A name qorimg made: a pipe or device there is no output the user asked for (and a pipe
      // without a reader would hold the run for ever).
      fail("cannot write '" + path_ + "': it is not a regular file");
      return false;
    }
    in_place_ = true;  // a device or a pipe the user named: nothing to replace
    temp_ = path_;
    return true;
  }
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::lock_guard<std::mutex> lock(g_mutex);
  const std::string folder = utf8(parent);
  Staging& staging = g_staging[folder];
  if (staging.users == 0) {
    staging.folder = utf8(parent / (".qorimg-" + std::to_string(process_id()) + ".partial"));
    fs::create_directory(native(staging.folder), error);
    if (error) {
      g_staging.erase(folder);
      fail("cannot write '" + path_ + "': " +
           (fs::is_directory(parent) ? "cannot create a file in '" + folder + "': "
                                     : "no folder '" + folder + "': ") +
           error.message());
      return false;
    }
  }
  ++staging.users;
  folder_ = folder;
  temp_ =
      utf8(native(staging.folder) / (std::to_string(++g_counter) + "-" + utf8(target.filename())));
  return true;
}

bool PendingFile::commit() {
  if (in_place_ || done_) return true;
  const std::lock_guard<std::mutex> lock(g_mutex);
  std::error_code error;
#ifdef _WIN32
  // MoveFileExW replaces an existing file, as rename() does elsewhere.
  if (!MoveFileExW(native(temp_).c_str(), native(path_).c_str(), MOVEFILE_REPLACE_EXISTING))
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
  fs::rename(native(temp_), native(path_), error);
#endif
  if (error) {
    fail("cannot write '" + path_ +
         "': cannot move the finished file into place: " + error.message());
    return false;
  }
  done_ = true;
  release_staging(folder_);
  return true;
}

PendingFile::~PendingFile() {
  if (in_place_ || folder_.empty() || done_) return;
  const std::lock_guard<std::mutex> lock(g_mutex);
  std::error_code ignored;
  fs::remove(native(temp_), ignored);
  release_staging(folder_);
}

int process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

}  // namespace qorimg
