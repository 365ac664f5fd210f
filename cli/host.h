// Internals of the qorimg host shared by its own sources (qorimg.cpp, batch.cpp, output.cpp);
// command files use command.h only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command.h"

namespace qorimg {

// Paths cross into std::filesystem as UTF-16, which it converts to the system's own form.
inline std::filesystem::path native(const std::string& utf8) {
  return std::filesystem::path(to_wide(utf8));
}
inline std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Standard error, shared by every thread: message lines, and on a terminal the progress bar,
// which stays below them. progress("") removes the bar.
void console_message(const std::string& line);
void console_progress(const std::string& bar);

// What a command run on one thread has: the file its messages name and the library's log lines.
struct RunContext {
  std::string input;
  std::vector<std::string> log_lines;
  std::shared_ptr<void> source_metadata;  // an image object holding the metadata results get
};
// Makes `run` this thread's context until it is called with null (a thread without one uses the
// main thread's). A batch worker calls it with an object of its own.
void use_run_context(RunContext* run);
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
