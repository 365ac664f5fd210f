// Batch mode: `qorimg COMMAND IN... --out-dir DIR` runs a one-in, one-out command over many files
// (folders give their picture files) on --jobs threads, each result named after its input. A file
// that fails is reported and skipped; the exit status counts the failures (at most 125). On a
// terminal a progress bar shows the count, the rate and the time left.
#ifdef _WIN32
#include <io.h>
#include <process.h>

#include <cwctype>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "command.h"
#include "host.h"
#include "threads.h"

namespace qorimg {
namespace {

namespace fs = std::filesystem;

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// "[#######-------------]  7/20  3.5 files/s  0:04 left"
std::string progress_bar(int done, int total, double seconds) {
  constexpr int kWidth = 24;
  const int filled = total > 0 ? done * kWidth / total : kWidth;
  std::string bar = "[";
  bar.append(filled, '#').append(kWidth - filled, '-').append("] ");
  char text[96];
  if (done == 0 || seconds <= 0) {
    std::snprintf(text, sizeof text, "%d/%d", done, total);
  } else {
    const double rate = done / seconds;
    const long left = std::lround((total - done) / rate);
    std::snprintf(text, sizeof text, "%d/%d  %.1f files/s  %ld:%02ld left", done, total, rate,
                  left / 60, left % 60);
  }
  return bar + text;
}

// The files of the inputs: a folder gives its picture files by name, a file itself. False after
// printing an error for an input that does not exist (a mistyped name is no damaged file).
bool expand_inputs(const std::vector<std::string>& inputs, std::vector<std::string>* out) {
  std::vector<std::string>& files = *out;
  for (const std::string& input : inputs) {
    std::error_code error;
    const fs::file_status status = fs::status(native(input), error);
    if (!fs::exists(status)) {
      fail("cannot open '" + input + "': " + (error ? error.message() : "no such file"));
      return false;
    }
    if (!fs::is_directory(status)) {
      files.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(native(input), error)) {
      std::error_code ignored;
      const std::string name = utf8(entry.path());
      if (entry.is_regular_file(ignored) && is_picture_extension(lower_extension(name)))
        found.push_back(name);
    }
    if (error) fail("cannot read the folder '" + input + "': " + error.message());
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return true;
}

// What makes two names the same file: on Windows the full path as resolved (links followed),
// elsewhere the device and file number. Empty when nothing is there.
using FileIdentity = std::string;
FileIdentity identity_of(const std::string& path) {
#ifdef _WIN32
  std::error_code error;
  const fs::path resolved = fs::canonical(native(path), error);
  if (error) return "";
  std::wstring text = resolved.wstring();
  std::transform(text.begin(), text.end(), text.begin(), ::towlower);
  return utf8(fs::path(text));
#else
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return "";
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
#endif
}

// A name in a folder with the folder's path resolved (links followed, "." and ".." gone), for
// names that need not exist.
std::string place_of(const fs::path& folder, const fs::path& name) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, error);
  return utf8((error ? folder : resolved) / name);
}

// One run of the command with the batch's arguments that stops where it would open its input: an
// error in the arguments shows there, once, before any file is touched.
bool arguments_are_good(const Command& command, const std::string& input,
                        const BatchOptions& options, const std::vector<std::string>& rest) {
  RunContext check;
  check.checking_arguments = true;
  use_run_context(&check);
  const std::string ext = !options.format.empty()           ? options.format
                          : !lower_extension(input).empty() ? lower_extension(input)
                                                            : "png";
  std::vector<std::string> argv = {input, utf8(native(options.out_dir) / native("check." + ext))};
  argv.insert(argv.end(), rest.begin(), rest.end());
  command.run(argv);
  use_run_context(nullptr);
  if (check.reached_input) return true;
  console_message(check.first_failure.empty()
                      ? "qorimg: " + std::string(command.name) + " refused its arguments"
                      : check.first_failure);
  return false;
}

// Whether files can be made in the folder: reported once for the whole batch.
bool folder_is_writable(const std::string& folder) {
  const fs::path probe = native(folder) / (".qorimg-check-" + std::to_string(process_id()));
  std::error_code error;
  const bool made = fs::create_directory(probe, error);
  if (error) {
    fail("cannot write into the folder '" + folder + "': " + error.message());
    return false;
  }
  if (made) fs::remove(probe, error);
  return true;
}

}  // namespace

int run_batch(const Command& command, const std::vector<std::string>& args,
              const BatchOptions& options) {
  const Shape shape = shape_of(command);
  // Inputs first, then the command's further positional words, then its options.
  std::size_t positional = 0;
  while (positional < args.size() && args[positional].rfind("--", 0) != 0)
    ++positional;
  const std::size_t extras = static_cast<std::size_t>(shape.extra_positionals);
  if (positional <= extras)
    return fail(std::string(command.name) + " with --out-dir takes IN... (files or folders)" +
                (extras > 0 ? " and then its other arguments" : "") + "; try 'qorimg " +
                command.name + " --help'");
  const std::vector<std::string> inputs(args.begin(), args.begin() + (positional - extras));
  const std::vector<std::string> rest(args.begin() + (positional - extras), args.end());
  if (!arguments_are_good(command, inputs[0], options, rest)) return 1;

  std::vector<std::string> files;
  if (!expand_inputs(inputs, &files)) return 1;
  if (files.empty()) return fail("no picture files among the inputs");

  // Every output is settled before any work: its name, and that it is none of the inputs.
  std::set<FileIdentity> input_files;
  std::set<std::string> input_places;  // resolved folder and name, for outputs not there yet
  for (const std::string& file : files) {
    if (const FileIdentity identity = identity_of(file); !identity.empty())
      input_files.insert(identity);
    input_places.insert(place_of(native(file).parent_path(), native(file).filename()));
  }
  const fs::path out_folder = native(options.out_dir);
  std::vector<std::string> outputs;
  std::vector<std::string> skipped;  // the files whose output cannot be written, reported
  std::set<std::string> taken;
  for (const std::string& file : files) {
    // A command that writes one format only (its usage says OUT.png) writes that by default.
    const std::string ext = !options.format.empty()        ? options.format
                            : !shape.out_extension.empty() ? shape.out_extension
                                                           : lower_extension(file);
    if (!shape.out_extension.empty() && ext != shape.out_extension)
      return fail(std::string(command.name) + " writes ." + shape.out_extension +
                  " files: add --format " + shape.out_extension);
    const std::string name = utf8(native(file).filename().stem()) + (ext.empty() ? "" : "." + ext);
    const std::string output = utf8(native(options.out_dir) / native(name));
    if (!valid_utf8(file)) {
      // A name the library cannot be given as it is: that file alone is refused.
      check_input_file(file);
      skipped.push_back(file);
      continue;
    }
    if (!check_output_name(output)) return 1;
    if (!taken.insert(name).second)
      return fail("two inputs would both be written to '" + output + "'");
    const FileIdentity identity = identity_of(output);
    if (identity.empty() ? input_places.count(place_of(out_folder, native(name))) != 0
                         : input_files.count(identity) != 0)
      return fail("'" + output + "' is one of the inputs: choose another --out-dir");
    std::error_code error;
    const fs::file_status status = fs::status(native(output), error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      // The name was made here, not given: a pipe or device there is not written through.
      fail("cannot write '" + output +
           "': " + (fs::is_directory(status) ? "it is a folder" : "it is not a regular file") +
           "; skipped");
      skipped.push_back(file);
      continue;
    }
    outputs.push_back(output);
  }
  for (const std::string& file : skipped)
    files.erase(std::find(files.begin(), files.end(), file));
  std::error_code error;
  fs::create_directories(native(options.out_dir), error);
  if (error) return fail("cannot create the folder '" + options.out_dir + "': " + error.message());
  if (!folder_is_writable(options.out_dir)) return 1;

  const int total = static_cast<int>(files.size());
  const int jobs = std::max(
      1, std::min(total, options.jobs > 0 ? options.jobs
                                          : static_cast<int>(std::max(
                                                1u, std::thread::hardware_concurrency()))));
  set_library_threads(options.threads, jobs);
  const bool show_progress = stderr_is_terminal();
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0, failed = 0;

  const auto work = [&] {
    RunContext run;
    run.batch = true;
    use_run_context(&run);
    for (int i = next++; i < total && !interrupted(); i = next++) {
      begin_run(files[i]);
      std::vector<std::string> argv = {files[i], outputs[i]};
      argv.insert(argv.end(), rest.begin(), rest.end());
      const int status = command.run(argv);
      begin_run("");
      const std::lock_guard<std::mutex> lock(mutex);
      ++done;
      if (status != 0) ++failed;
      changed.notify_all();
    }
    use_run_context(nullptr);
  };
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j)
    workers.emplace_back(work);
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (done < total) {
      if (show_progress) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const std::string bar = progress_bar(done, total, elapsed.count());
        lock.unlock();
        console_progress(bar);
        lock.lock();
      }
      // The bar's time left moves on even while files take long.
      changed.wait_for(lock, std::chrono::milliseconds(250));
    }
  }
  for (std::thread& worker : workers)
    worker.join();
  if (show_progress) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    console_progress("");
    console_message(progress_bar(done, total, elapsed.count()));  // the last state stays
  }
  failed += static_cast<int>(skipped.size());
  if (failed > 0)
    console_message("qorimg: " + std::to_string(failed) + " of " +
                    std::to_string(total + static_cast<int>(skipped.size())) + " files failed");
  return std::min(failed, 125);
}

}  // namespace qorimg
