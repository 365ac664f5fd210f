// Internals of the qorimg host shared by its own sources (qorimg.cpp, batch.cpp, output.cpp);
// command files use command.h only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command.h"

namespace qorimg {

// Paths cross into std::filesystem in the system's own form: on Windows as UTF-16 (converted from
// the UTF-8 of the arguments), elsewhere as the bytes themselves, so that a name that is not
// valid UTF-8 stays the very same name.
inline std::filesystem::path native(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(to_wide(utf8));
#else
  return std::filesystem::path(utf8);
#endif
}
inline std::string utf8(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.native();
#endif
}

// This process's id, for private names of its own.
int process_id();

// Standard error, shared by every thread: message lines, and on a terminal the progress bar,
// which stays below them. progress("") removes the bar.
void console_message(const std::string& line);
void console_progress(const std::string& bar);

// What a command run on one thread has: the file its messages name and the library's log lines.
struct RunContext {
  std::string input;
  std::vector<std::string> log_lines;
  bool batch = false;  // a batch file's run: its output's name was made by qorimg, not given
  // A run that only checks the arguments: it stops, silently, where the input would be opened
  // (reached_input), and keeps its first error line instead of printing it.
  bool checking_arguments = false;
  bool reached_input = false;
  std::string first_failure;
  std::shared_ptr<void> source_metadata;  // an image object holding the metadata results get
};
// Makes `run` this thread's context until it is called with null (a thread without one uses the
// main thread's). A batch worker calls it with an object of its own.
void use_run_context(RunContext* run);
// True on a batch file's run (see RunContext::batch).
bool batch_output();
// Starts a command run on this thread: messages name `input` (empty: none) and the library's
// log lines of the run are collected afresh.
void begin_run(const std::string& input);

// What a command's usage says about its positional arguments.
struct Shape {
  int out_index = -1;           // position of OUT among the positional arguments; -1: none
  bool picture_out = false;     // OUT is a picture (not raw bytes such as OUT.yuv)
  std::string out_extension;    // "png" for "OUT.png": the only extension OUT may have
  bool one_in_one_out = false;  // "NAME IN OUT ...": batch mode applies
  int extra_positionals = 0;    // positional words after OUT
};
Shape shape_of(const Command& command);

struct BatchOptions {
  std::string out_dir;  // --out-dir: batch mode when set
  std::string format;   // --format: the outputs' extension (default: each input's)
  int jobs = 0;         // --jobs: files at once (0: one per processor)
  std::string threads;  // --threads: the library's QOR_NUM_THREADS (empty: qorimg's default)
};
// Runs a one-in, one-out command over several inputs (files or folders) into options.out_dir.
// Returns 0 when every file was written, else the number that failed (at most 125).
int run_batch(const Command& command, const std::vector<std::string>& args,
              const BatchOptions& options);

// Ctrl-C (and termination requests) remove every unfinished output file and end the process
// with status 130.
void install_interrupt_handler();
bool interrupted();

// True for the extensions of the picture files qorimg reads (folders are scanned for these).
bool is_picture_extension(const std::string& lower);
// Status text for a C library error number.
std::string error_text(int error);

}  // namespace qorimg
