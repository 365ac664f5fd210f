// qorimg: the library from the command line. Loads images through ZQ_Bitmap, calls the exports,
// saves the results; `qorimg demo` runs every command over a sample picture. This file holds the
// helpers of command.h, the global options, the log sink and main.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "command.h"
#include "host.h"
#include "primitives/core/cpu_features.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/QORImagingVersion.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "qorimaging/ZQ_Log.h"
#include "threads.h"

namespace qorimg {

// A function-local static is built on first use, so the registrars in other files' static
// initialisers can push into it whatever order the files are initialised in.
std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

// The same first-use construction for the demo steps, which registrars in other files also fill
// during static initialisation.
std::vector<DemoStep>& demo_steps() {
  static std::vector<DemoStep> list;
  return list;
}

namespace {

// Written only by the appliers in kGlobalOptions while take_global_options runs, before any
// command starts. Other files read it through settings() and cannot change it.
Settings g_settings;

// ---- Standard error and the per-thread run context ----

std::mutex g_console_mutex;
// Guarded by g_console_mutex. console_progress sets it, and console_message redraws it after every
// message line.
std::string g_bar;  // the progress bar on the terminal's last line; empty: none shown

// The main thread's run; a batch worker keeps its own on its stack. Only a plain pointer is
// thread_local: mingw-w64 runs the destructors of thread_local objects after freeing them.
RunContext g_main_run;
thread_local RunContext* t_run = nullptr;

// A thread that never called use_run_context, or cleared it with null, shares g_main_run.
RunContext& current_run() {
  return t_run != nullptr ? *t_run : g_main_run;
}

// A carriage return, then the ANSI sequence that erases to the end of the line: it wipes the bar
// so the next text starts on a clean line.
constexpr const char* kClearLine = "\r\x1b[K";

// Why a file name is refused: the library takes names as Unicode, and a name that is not valid
// UTF-8 has no Unicode form that stands for the same file.
constexpr const char* kNotUtf8 =
    "the name is not valid UTF-8 (the library takes names as Unicode, and qorimg alters none)";

// Converts the library's UTF-16 text to UTF-8. A high surrogate followed by a low one becomes one
// code point. An unpaired surrogate is encoded in three bytes, like any other unit below U+10000.
std::string to_utf8(const QORWCHAR* text) {
  std::string out;
  for (; *text != 0; ++text) {
    char32_t c = static_cast<char16_t>(*text);
    // text[1] is read only after a high surrogate. At the end of the string it is the terminator
    // 0, which fails the low-surrogate test. Example: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(*++text) - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes for U+10000 and above. Example: 0x1F600 gives F0 9F 98 80.
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The library writes one line per failed call (and two warning lines for a very large resize
// buffer) as "Unit(line)_Operation()_message\r\n". qorimg keeps them: a failure then names the
// message as its reason, and a success prints nothing unless --verbose. A log file named by
// ZQ_LOG_FILE still receives every line, as the default sink would append it.
void log_sink(const QORWCHAR* line, void*) {
  std::string text = to_utf8(line);
  // The file is opened and closed for each line under the console mutex, so lines from concurrent
  // batch workers land whole. A file that cannot be opened is skipped silently. The line is
  // written before trimming, so it keeps its own line end.
  if (const char* log_file = std::getenv("ZQ_LOG_FILE"); log_file != nullptr && *log_file != 0) {
    const std::lock_guard<std::mutex> lock(g_console_mutex);
    if (FILE* file = std::fopen(log_file, "ab")) {
      std::fputs(text.c_str(), file);
      std::fclose(file);
    }
  }
  // Drops the trailing "\r\n", and any other trailing white space, so messages built from the line
  // end cleanly.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.pop_back();
  if (g_settings.verbose) console_message("qorimg: library: " + text);
  // Lines go to the calling thread's run context, so a batch worker's failure names its own
  // library message and not another file's.
  std::vector<std::string>& lines = current_run().log_lines;
  // Keeps at most the 16 newest lines: the oldest is dropped before a new one goes in.
  if (lines.size() >= 16) lines.erase(lines.begin());
  lines.push_back(std::move(text));
}

// The message of the last log line: what follows "Operation()_".
std::string library_reason() {
  // Only the newest line matters, since it belongs to the call that just failed. Example:
  // "Unit(12)_Resize()_bad size" gives "bad size". A line without "()_" is returned whole, and no
  // line at all gives "", which fail_call reads as "nothing logged".
  const std::vector<std::string>& lines = current_run().log_lines;
  if (lines.empty()) return "";
  const std::string& line = lines.back();
  const std::size_t mark = line.find("()_");
  return mark == std::string::npos ? line : line.substr(mark + 3);
}

// ---- Global options: accepted anywhere on the command line, before or after the command ----

struct GlobalOption {
  const char* name;
  const char* value_name;  // null: a flag
  const char* help;
  // Applies the value; false after printing an error.
  bool (*apply)(const std::string& value, BatchOptions* batch);
};

// Each applier returns false only after printing. The `fail(...) == 0` form turns fail's return of
// 1 into false in one expression.
const GlobalOption kGlobalOptions[] = {
    {"--verbose", nullptr, "show the library's log lines as they come",
     [](const std::string&, BatchOptions*) { return g_settings.verbose = true; }},
    {"--auto-orient", nullptr, "turn JPEG photos upright by their EXIF orientation on loading",
     [](const std::string&, BatchOptions*) {
       // --auto-orient and --no-auto-orient clear each other, so the last one on the command line
       // decides.
       g_settings.no_auto_orient = false;
       return g_settings.auto_orient = true;
     }},
    {"--no-auto-orient", nullptr, "keep photos as stored (fit and thumb turn them by default)",
     [](const std::string&, BatchOptions*) {
       g_settings.auto_orient = false;
       return g_settings.no_auto_orient = true;
     }},
    {"--strip", nullptr, "write no metadata (EXIF, ICC profile) into the results",
     [](const std::string&, BatchOptions*) { return g_settings.strip = true; }},
    {"--quality", "N", "JPEG quality of the outputs, 1 to 100 (default 90)",
     [](const std::string& value, BatchOptions*) {
       int quality = 0;
       if (!parse_int(value, "quality", &quality)) return false;
       // parse_int accepts any int. The 1 to 100 range is checked here so that 0 keeps meaning the
       // encoder's default.
       if (quality < 1 || quality > 100)
         return fail("quality " + value + " is out of range: 1 to 100") == 0;
       g_settings.quality = quality;
       return true;
     }},
    {"--out-dir", "DIR", "several inputs (files or folders) into DIR, names kept",
     [](const std::string& value, BatchOptions* batch) {
       // "--out-dir=" gives an empty value, and an empty out_dir means no batch mode, so it is
       // refused here.
       if (value.empty()) return fail("--out-dir needs a folder name") == 0;
       batch->out_dir = value;
       return true;
     }},
    {"--format", "EXT", "with --out-dir: png, jpg, bmp or tiff (default: the input's; fit: png)",
     [](const std::string& value, BatchOptions* batch) {
       // Lower-cased and stripped of one leading dot, so ".JPG" becomes "jpg"; "jpeg" and "tif"
       // are kept as written.
       std::string format = value;
       std::transform(format.begin(), format.end(), format.begin(),
                      [](unsigned char c) { return std::tolower(c); });
       if (!format.empty() && format[0] == '.') format.erase(0, 1);
       if (format != "png" && format != "jpg" && format != "jpeg" && format != "bmp" &&
           format != "tif" && format != "tiff")
         return fail("unknown format '" + value + "': png, jpg, bmp or tiff") == 0;
       batch->format = format;
       return true;
     }},
    {"--jobs", "N", "with --out-dir: files worked on at once (default: one per processor)",
     [](const std::string& value, BatchOptions* batch) {
       // 0 is refused here, although BatchOptions uses 0 for one job per processor: that default
       // comes only from leaving the option out.
       if (!parse_int(value, "jobs", &batch->jobs)) return false;
       if (batch->jobs < 1 || batch->jobs > 256)
         return fail("jobs " + value + " is out of range: 1 to 256") == 0;
       return true;
     }},
    {"--threads", "N",
     "threads of the library: a count, or 0 / auto for every processor\n"
     "                   (default: every processor, shared among --jobs; 1: none)",
     [](const std::string& value, BatchOptions* batch) {
       // valid_threads decides which texts are accepted. The text is kept as given and applied
       // later by set_library_threads.
       if (!valid_threads(value))
         return fail("--threads takes a count, 0 or auto, not '" + value + "'") == 0;
       batch->threads = value;
       return true;
     }},
};

// Moves the global options out of argv into the settings and `batch`; false after an error. An
// option with a value may also be written --name=value.
bool take_global_options(const std::vector<std::string>& argv, std::vector<std::string>* rest,
                         BatchOptions* batch) {
  // Every argument is examined, so a global option may stand before the command, after it, or
  // among its arguments. Anything not matched passes to `rest` in its original order.
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const GlobalOption* option = nullptr;
    std::string value;
    bool joined = false;
    // The joined form is recognised only for options that take a value. "--verbose=1" matches
    // nothing and stays in `rest`, where run_command checks it as a command option.
    for (const GlobalOption& o : kGlobalOptions) {
      const std::size_t length = std::strlen(o.name);
      if (argv[i] == o.name) {
        option = &o;
      } else if (o.value_name != nullptr && argv[i].size() > length &&
                 argv[i].compare(0, length, o.name) == 0 && argv[i][length] == '=') {
        option = &o;
        value = argv[i].substr(length + 1);
        joined = true;
      }
    }
    if (option == nullptr) {
      rest->push_back(argv[i]);
      continue;
    }
    // A separate value takes the next argument whatever it looks like, so "--out-dir --x" makes
    // "--x" the folder.
    if (option->value_name != nullptr && !joined) {
      if (i + 1 >= argv.size())
        return fail(std::string(option->name) + " needs a value " + option->value_name) == 0;
      value = argv[++i];
    }
    if (!option->apply(value, batch)) return false;
  }
  return true;
}

// Only the extensions qorimg can write map to a type; any other gives null, which
// check_output_name refuses. gif is readable only and is added in is_picture_extension.
const char16_t* mime_of(const std::string& ext) {
  return ext == "png"                    ? u"image/png"
         : ext == "jpg" || ext == "jpeg" ? u"image/jpeg"
         : ext == "bmp"                  ? u"image/bmp"
         : ext == "tif" || ext == "tiff" ? u"image/tiff"
                                         : nullptr;
}

// Re-types the UTF-16 buffer for the library's calls. The pointer lives only as long as `text`, so
// callers pass a named string or a temporary used within the same full expression.
const QORWCHAR* wide_ptr(const std::u16string& text) {
  return reinterpret_cast<const QORWCHAR*>(text.c_str());
}

// Turns a picture upright by its EXIF orientation (1 to 8: how the stored rows are to be shown).
void* apply_orientation(void* image, int orientation) {
  // Quarter turns are clockwise as shown; mirror mode 0 is left to right, 1 top to bottom.
  struct Step {
    double turn;
    int mirror;  // -1: none, after the turn
  };
  // Indexed by the orientation itself. Entries 0 and 1 are never reached, because load_image calls
  // this only with 2 to 8. Example: orientation 6 turns 90 degrees with no mirror, and orientation
  // 5 turns 90 degrees and then mirrors left to right.
  static constexpr Step kSteps[9] = {{0, -1}, {0, -1},  {0, 0},  {180, -1}, {0, 1},
                                     {90, 0}, {90, -1}, {90, 1}, {270, -1}};
  const Step step = kSteps[orientation];
  if (step.turn != 0) {
    void* turned = ippRotate(image, step.turn);
    // When the library cannot turn the picture, the image it holds is returned as it is rather
    // than lost.
    if (turned == nullptr) return image;
    // The source is destroyed only after the turned copy exists, so exactly one image object is
    // owned on return.
    ImageDestroy(image);
    image = turned;
  }
  if (step.mirror >= 0) {
    void* mirrored = ippMirror(image, step.mirror);
    if (mirrored == nullptr) return image;
    ImageDestroy(image);
    image = mirrored;
  }
  return image;
}

}  // namespace

const Settings& settings() {
  return g_settings;
}

void console_message(const std::string& line) {
  const std::lock_guard<std::mutex> lock(g_console_mutex);
  // With a bar on screen, the message first wipes the bar and takes its line, then the bar is
  // drawn again beneath it, so the bar stays the last line.
  if (!g_bar.empty()) std::fputs(kClearLine, stderr);
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  if (!g_bar.empty()) std::fputs(g_bar.c_str(), stderr);
  std::fflush(stderr);
}

void console_progress(const std::string& bar) {
  const std::lock_guard<std::mutex> lock(g_console_mutex);
  // Removing a bar that is not shown writes nothing, so progress("") costs nothing on a run that
  // never drew one.
  if (bar.empty() && g_bar.empty()) return;
  std::fputs(kClearLine, stderr);
  std::fputs(bar.c_str(), stderr);
  std::fflush(stderr);
  // Stored even when empty: an empty g_bar tells console_message there is nothing to clear or
  // redraw.
  g_bar = bar;
}

void use_run_context(RunContext* run) {
  // Only the pointer is stored. The caller keeps the object alive until it calls this again with
  // null.
  t_run = run;
}

bool batch_output() {
  return current_run().batch;
}

// Metadata from a previous file's run must not reach this run's results. Resetting it lets the
// next load_image set it afresh.
void begin_run(const std::string& input) {
  current_run().input = input;
  current_run().log_lines.clear();
  current_run().source_metadata.reset();
}

void note(const std::string& line) {
  if (!g_settings.verbose) return;
  const std::string& input = current_run().input;
  // The file name is added only when the line does not already contain it, so a message that names
  // the file does not name it twice.
  console_message("qorimg: " + (input.empty() || line.find(input) != std::string::npos
                                    ? line
                                    : input + ": " + line));
}

std::string error_text(int error) {
  char buffer[256] = "";
#if defined(_WIN32)
  strerror_s(buffer, sizeof buffer, error);
  return buffer;
#else
  // The GNU strerror_r returns its text; the POSIX one fills the buffer.
  auto result = strerror_r(error, buffer, sizeof buffer);
  // The branch not taken is discarded at compile time, so whichever strerror_r the C library
  // declares compiles. The GNU variant may return a static string and leave buffer untouched.
  if constexpr (std::is_same_v<decltype(result), char*>)
    return result;
  else
    return buffer;
#endif
}

int fail(const std::string& message) {
  std::string line = "qorimg: ";
  const std::string& input = current_run().input;
  // The same rule as note(): the input's name is added only when the message does not already
  // contain it.
  if (!input.empty() && message.find(input) == std::string::npos) line += input + ": ";
  RunContext& run = current_run();
  // In an argument-checking run, nothing is printed: the first failure is kept and later ones are
  // dropped.
  if (run.checking_arguments) {
    if (run.first_failure.empty()) run.first_failure = line + message;
    return 1;
  }
  console_message(line + message);
  return 1;
}

int fail_call(const std::string& what, const std::string& hint) {
  // Example: what "resize failed", a last log line "...Resize()_bad size" and hint "box too small"
  // give "resize failed: bad size (box too small)". With no log line, the result is "resize
  // failed: box too small".
  const std::string reason = library_reason();
  if (reason.empty())
    return fail(what + ": " + (hint.empty() ? "the library refused the picture" : hint));
  return fail(what + ": " + reason + (hint.empty() ? "" : " (" + hint + ")"));
}

bool check_input_file(const std::string& path) {
  // A checking run stops at the first input. reached_input tells the caller that every argument
  // before it was accepted, and the false return makes load_image give null without printing
  // anything.
  if (current_run().checking_arguments) {
    current_run().reached_input = true;
    return false;
  }
  // A name that is not UTF-8 is refused before any file system call, since to_wide would give the
  // library a name no file has.
  if (!valid_utf8(path)) {
    fail("cannot open '" + printable_name(path) + "': " + kNotUtf8);
    return false;
  }
  std::error_code error;
  // status follows symbolic links, so a link to a regular file is accepted.
  const std::filesystem::file_status status = std::filesystem::status(native(path), error);
  if (error) {
    fail("cannot open '" + path + "': " + error.message());
    return false;
  }
  // Folders, FIFOs and devices end here without ever being opened.
  if (!std::filesystem::is_regular_file(status)) {
    fail("cannot open '" + path + "': not a regular file");
    return false;
  }
  return true;
}

bool parse_int(const std::string& text, const char* what, int* value) {
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // strtoll would skip leading white space and stop at the first character it cannot read.
  // Checking text[0] and *end makes only a complete number count. Example: "12px" stops at 'p' and
  // is refused, while "+12" is accepted.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0') {
    fail(std::string("bad ") + what + " '" + text + "': expected an integer");
    return false;
  }
  // errno catches values beyond long long, and the INT32 bounds catch the rest. Example:
  // "3000000000" fits in a long long but is refused here.
  if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
    fail(std::string(what) + " '" + text + "' is out of range");
    return false;
  }
  *value = static_cast<int>(parsed);
  return true;
}

bool parse_double(const std::string& text, const char* what, double* value) {
  errno = 0;
  char* end = nullptr;
  // The same whole-text rule as parse_int. strtod also reads "nan", which is refused as not a
  // number, and "inf" or "1e999", which are refused below as out of range.
  const double parsed = std::strtod(text.c_str(), &end);
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0' ||
      std::isnan(parsed)) {
    fail(std::string("bad ") + what + " '" + text + "': expected a number");
    return false;
  }
  // Too small a number underflows to (nearly) zero, which is what it means.
  if (std::isinf(parsed)) {
    fail(std::string(what) + " '" + text + "' is out of range");
    return false;
  }
  *value = parsed;
  return true;
}

bool parse_angle(const std::string& text, const char* what, double* degrees) {
  // 360000 degrees is a thousand turns of 360 degrees.
  constexpr double kLimit = 360000;
  if (!parse_double(text, what, degrees)) return false;
  if (std::fabs(*degrees) > kLimit) {
    fail(std::string(what) + " " + text + " is out of range: -360000 to 360000 degrees");
    return false;
  }
  return true;
}

bool parse_size(const std::string& text, const char* what, int* width, int* height) {
  // Two whole numbers around the x; a number out of range is reported as such after this.
  const std::size_t x = text.find_first_of("xX");
  const auto whole = [](const std::string& part) {
    // One leading sign is allowed on each side, so "-5x10" reaches parse_int as -5. This function
    // checks only the form and the int range.
    const std::size_t digits = !part.empty() && (part[0] == '-' || part[0] == '+') ? 1 : 0;
    return part.size() > digits &&
           part.find_first_not_of("0123456789", digits) == std::string::npos;
  };
  if (x == std::string::npos || !whole(text.substr(0, x)) || !whole(text.substr(x + 1))) {
    fail(std::string("bad ") + what + " '" + text + "': expected WxH");
    return false;
  }
  return parse_int(text.substr(0, x), what, width) && parse_int(text.substr(x + 1), what, height);
}

bool parse_colour(const std::string& text, const char* what, Colour* colour) {
  const auto bad = [&] {
    fail(std::string("bad ") + what + " '" + text +
         "': expected #RRGGBB, #RRGGBBAA, R,G,B or R,G,B,A");
    return false;
  };
  // Alpha defaults to 255, and three parts leave it there, so "10,20,30" and "#0A141E" give the
  // same opaque colour.
  int parts[4] = {0, 0, 0, 255};
  if (!text.empty() && text[0] == '#') {
    const std::size_t digits = text.size() - 1;
    if (digits != 6 && digits != 8) return bad();
    for (std::size_t i = 1; i < text.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return bad();
    // Six digits fill three parts and eight fill four. Example: "#FF800080" gives red 255, green
    // 128, blue 0 and alpha 128.
    for (std::size_t i = 0; i < digits / 2; ++i)
      parts[i] = static_cast<int>(std::strtol(text.substr(1 + 2 * i, 2).c_str(), nullptr, 16));
  } else {
    std::size_t count = 0, start = 0;
    while (true) {
      const std::size_t comma = text.find(',', start);
      // When no comma is left, comma is npos and substr takes the rest of the text.
      const std::string part = text.substr(start, comma - start);
      // A fifth part, an empty part ("1,,3" or a trailing comma), or any character other than
      // digits and signs is refused as malformed.
      if (count == 4 || part.empty() || part.find_first_not_of("+-0123456789") != std::string::npos)
        return bad();
      errno = 0;
      const long long value = std::strtoll(part.c_str(), nullptr, 10);
      // errno catches digit strings too long for long long. Any value outside 0 to 255 is reported
      // together with the offending part.
      if (errno == ERANGE || value < 0 || value > 255) {
        fail(std::string(what) + " '" + text + "': " + part + " is out of range: 0 to 255");
        return false;
      }
      parts[count++] = static_cast<int>(value);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Fewer than three parts, as in "10,20", is malformed.
    if (count < 3) return bad();
  }
  *colour = {parts[0], parts[1], parts[2], parts[3]};
  return true;
}

std::size_t utf8_sequence(const std::string& text, std::size_t i, char32_t* code_point) {
  const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  // The lead byte gives the length and the least code point that needs it (shorter forms of a
  // code point, "overlong" ones, are not UTF-8).
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  // Comparing the remaining size with length keeps the loop from reading past the end. Every
  // caller here passes i below text.size().
  if (length == 0 || text.size() - i < length) return 0;
  // 0x7F >> length keeps the lead byte's payload bits: 5 for a two-byte lead, 4 for three and 3
  // for four. Example: "é" is C3 A9, so c = 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = c << 6 | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms fall below the least value for their length; E0 80 80, for example, decodes to
  // 0 and is refused. D800 to DFFF are surrogates. Leads C0 and C1 were already refused above,
  // because they can only start overlong two-byte forms.
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  *code_point = c;
  return length;
}

bool valid_utf8(const std::string& text) {
  char32_t c = 0;
  // Empty text is valid. Each call sets n before i advances by it.
  for (std::size_t i = 0, n = 0; i < text.size(); i += n)
    if ((n = utf8_sequence(text, i, &c)) == 0) return false;
  return true;
}

std::string printable_name(const std::string& text) {
  std::string out;
  char32_t c = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_sequence(text, i, &c);
    if (n > 0) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    char escape[8];
    // A byte that starts no valid sequence is shown as four characters: the single byte FF becomes
    // \xFF, and the scan resumes at the next byte.
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i++]));
    out += escape;
  }
  return out;
}

std::u16string to_wide(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t n = utf8_sequence(text, i, &c);
    if (n == 0) {
      // A byte that begins no valid sequence: an unpaired surrogate, which no name has.
      out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(text[i++])));
      continue;
    }
    i += n;
    // Code points above U+FFFF become a surrogate pair. Example: U+1F600 minus 0x10000 is 0xF600,
    // which gives D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

ImageHandle::ImageHandle() : object_(ImageCreate()) {}
// Destroys whatever object the handle holds, including one passed to the explicit constructor, so
// callers must not destroy that object themselves.
ImageHandle::~ImageHandle() {
  ImageDestroy(object_);
}

int upright_orientation(const std::string& path, bool upright_by_default) {
  // --no-auto-orient overrides both --auto-orient and a command's upright_by_default. When nothing
  // asks for it, EXIF is not read at all.
  if (g_settings.no_auto_orient || !(g_settings.auto_orient || upright_by_default)) return 1;
  ExifInfo info;
  // Zeroed first: orientation stays 0 unless GetExifInfo sets it, and 0 fails the 2 to 8 test
  // below.
  std::memset(&info, 0, sizeof info);
  // Only a result of 1 counts as read. Any orientation outside 2 to 8 falls through to 1.
  if (GetExifInfo(wide_ptr(to_wide(path)), &info, nullptr) == 1 && info.orientation >= 2 &&
      info.orientation <= 8)
    return info.orientation;
  return 1;
}

void* load_image(const std::string& path) {
  return load_image(path, LoadOptions{});
}

void* load_image(const std::string& path, const LoadOptions& options) {
  if (!check_input_file(path)) return nullptr;
  // Opened and closed only to learn, before the library tries, whether the file can be read. A
  // refusal such as a permission error is then reported with the system's text.
  FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) {
    fail("cannot open '" + path + "': " + error_text(errno));
    return nullptr;
  }
  std::fclose(probe);
  void* image = ImageCreate();
  const std::u16string wide = to_wide(path);
  // Scaling needs both minimums; a zero in either loads full size.
  const bool scaled = options.min_width > 0 && options.min_height > 0;
  const bool loaded =
      image != nullptr &&
      (scaled ? ImageLoadScaled(image, wide_ptr(wide), options.min_width, options.min_height)
              : ImageLoad(image, wide_ptr(wide))) == 1;
  // Read right after the load, before ImageDestroy or another library call can change it.
  const std::string why = ImageGetLastError();  // the bitmap library's reason, if it failed
  // A load reported as successful but with no pixel buffer also counts as a failure.
  if (!loaded || ImageGetBits(image) == nullptr) {
    ImageDestroy(image);
    fail("cannot decode '" + path +
         "': " + (why.empty() ? "not a PNG, JPEG, BMP, TIFF or GIF picture, or damaged" : why));
    return nullptr;
  }
  // The run's results carry this picture's metadata, without the EXIF thumbnail (it shows the
  // source, not a result) and, once the pixels are turned, with orientation 1.
  const int orientation = upright_orientation(path, options.upright_by_default);
  RunContext& run = current_run();
  // Only the first picture a run loads sets the metadata; later loads, such as an overlay, leave
  // it alone. With --strip, nothing is kept.
  if (!run.source_metadata && !g_settings.strip) {
    if (void* holder = ImageCreate()) {
      run.source_metadata.reset(holder, ImageDestroy);
      ImageCopyMetadata(holder, image);
      ImageDropExifThumbnail(holder);
      // The holder says orientation 1 because the pixels are turned below, so a viewer must not
      // turn them again.
      if (orientation != 1) ImageSetExifOrientation(holder, 1);
    }
  }
  // apply_orientation takes over `image` and returns the object to use from here on, which may be
  // the same one.
  if (orientation != 1) image = apply_orientation(image, orientation);
  return image;
}

std::string lower_extension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder name, so "dir.v2/file" has no extension.
  // Example: "Photo.JPG" gives "jpg", and a name ending in a dot gives "".
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return "";
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool is_picture_extension(const std::string& lower) {
  return mime_of(lower) != nullptr || lower == "gif";
}

bool check_output_name(const std::string& path) {
  if (!valid_utf8(path)) {
    fail("cannot write '" + printable_name(path) + "': " + kNotUtf8);
    return false;
  }
  const std::string ext = lower_extension(path);
  if (mime_of(ext) == nullptr) {
    fail("cannot write '" + path + "': name it .png, .jpg, .bmp or .tif");
    return false;
  }
  // --quality with a PNG, BMP or TIFF output is refused rather than silently ignored.
  if (g_settings.quality != 0 && ext != "jpg" && ext != "jpeg") {
    fail("--quality applies to JPEG output, and '" + path + "' is not .jpg");
    return false;
  }
  return true;
}

bool save_image(void* image, const std::string& path) {
  // Checked again here, since a command may save to a name that run_command did not see in the OUT
  // place.
  if (!check_output_name(path)) return false;
  if (image == nullptr || ImageGetBits(image) == nullptr) {
    fail("cannot write '" + path + "': the result holds no pixels");
    return false;
  }
  const std::string ext = lower_extension(path);
  std::u16string mime = mime_of(ext);
  // The bitmap library reads the JPEG quality as a parameter of the type.
  if (g_settings.quality != 0) mime += to_wide("; quality=" + std::to_string(g_settings.quality));
  // With --strip, whatever EXIF and ICC blocks the result object holds are cleared.
  if (g_settings.strip) {
    ImageSetMetadata(image, ZQ_METADATA_EXIF, nullptr, 0);
    ImageSetMetadata(image, ZQ_METADATA_ICC, nullptr, 0);
  } else if (const std::shared_ptr<void>& source = current_run().source_metadata) {
    ImageCopyMetadata(image, source.get());
  }
  PendingFile file(path);
  if (!file.prepare()) return false;
  // errno is cleared so that any value seen afterwards can only come from this save.
  errno = 0;
  if (!ImageSave(image, wide_ptr(to_wide(file.temp_path())), wide_ptr(mime))) {
    const int error = errno;
    const std::string why = ImageGetLastError();
    std::string format = ext;
    std::transform(format.begin(), format.end(), format.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // The reason is chosen in order: the bitmap library's own text, then the system error, then a
    // generic text naming the format, such as "the PNG encoder failed".
    fail("cannot write '" + path + "': " +
         (!why.empty() ? why
          : error != 0 ? error_text(error)
                       : "the " + format + " encoder failed"));
    // Returning here leaves `file` uncommitted, so its destructor removes the temporary file.
    return false;
  }
  // The rename into place happens only after the whole file is written.
  return file.commit();
}

bool write_file(const std::string& path, const void* bytes, std::size_t size) {
  PendingFile file(path);
  if (!file.prepare()) return false;
  FILE* out = std::fopen(file.temp_path().c_str(), "wb");
  if (out == nullptr) {
    fail("cannot write '" + path + "': " + error_text(errno));
    return false;
  }
  errno = 0;
  // Both fwrite and fflush must succeed. The flush pushes buffered bytes out, so a full disk is
  // detected now.
  bool ok = std::fwrite(bytes, 1, size, out) == size;
  ok = std::fflush(out) == 0 && ok;
  // errno is saved before fclose can replace it. The saved value is preferred, and fclose's own
  // errno is used only when the earlier steps set none.
  const int error = errno;
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    fail("cannot write '" + path + "': " + error_text(error != 0 ? error : errno));
    return false;
  }
  return file.commit();
}

int run_in_out(const std::vector<std::string>& args, const char* name,
               int (*operation)(void*, void*), const char* export_name, const uint32_t* fill) {
  // Exactly IN and OUT are accepted; any extra word is refused with a pointer to the command's
  // help.
  if (args.size() != 2)
    return fail(std::string(name) + " takes IN OUT; try 'qorimg " + name + " --help'");
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  // Both handles free their objects on every return below.
  ImageHandle dst;
  if (!ImageAllocate(dst.get(), ImageGetWidth(src.get()), ImageGetHeight(src.get()), 32))
    return fail("cannot allocate the result");
  if (fill != nullptr) ImageFill(dst.get(), *fill);
  // The operation returns 0 on failure. Its last log line then becomes the reason, labelled with
  // export_name.
  if (!operation(dst.get(), src.get())) return fail_call(std::string(export_name) + " failed", "");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}

Shape shape_of(const Command& command) {
  Shape shape;
  std::vector<std::string> words;
  const std::string usage = command.usage;
  // Splits the usage on single spaces. Example: "blur IN OUT RADIUS" gives the words blur, IN, OUT
  // and RADIUS.
  for (std::size_t start = 0; start < usage.size();) {
    const std::size_t space = usage.find(' ', start);
    words.push_back(usage.substr(start, space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  // Positional words: after the command's name, up to the first option.
  std::vector<std::string> positional;
  // Word 0 is the command's name. Collecting stops at the first "[" or "-" word, so options never
  // count as positionals.
  for (std::size_t i = 1; i < words.size() && words[i][0] != '[' && words[i][0] != '-'; ++i)
    positional.push_back(words[i]);
  for (std::size_t i = 0; i < positional.size(); ++i)
    if (positional[i] == "OUT" || positional[i].rfind("OUT.", 0) == 0) {
      shape.out_index = static_cast<int>(i);
      // "OUT.png" gives "png". A plain "OUT" gives "", meaning any writable extension.
      const std::string ext = positional[i].size() > 4 ? positional[i].substr(4) : "";
      // Example: "OUT.yuv" gives "yuv", which has no image type, so that output is raw bytes and
      // is not checked as a picture.
      shape.picture_out = ext.empty() || mime_of(ext) != nullptr;
      shape.out_extension = ext;
      // Batch mode needs IN first and OUT second. Example: "blur IN OUT RADIUS" gives out_index 1,
      // one_in_one_out true and extra_positionals 1.
      shape.one_in_one_out = shape.picture_out && i == 1 && positional[0] == "IN";
      shape.extra_positionals = static_cast<int>(positional.size() - i - 1);
      break;
    }
  return shape;
}

namespace {

// Whether a command takes the option `word` ("--name"): its usage or help names it.
bool takes_option(const Command& command, const std::string& word) {
  // The usage, the help and any generated help are all searched, so an option named only in
  // more_help is still accepted.
  std::string text = std::string(command.usage) + "\n" + command.help;
  if (command.more_help != nullptr) text += command.more_help();
  const auto part_of_name = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
  };
  // Each hit must stand alone: a letter, digit or dash on either side disqualifies it, so a help
  // text naming only "--size-x" does not accept "--size".
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !part_of_name(text[at - 1])) &&
        (end == text.size() || !part_of_name(text[end])))
      return true;
  }
  return false;
}

// A linear search; on a duplicate name, the first command registered wins.
const Command* find_command(const std::string& name) {
  for (const Command& command : commands())
    if (name == command.name) return &command;
  return nullptr;
}

void print_usage() {
  std::printf(
      "qorimg: still-image operations of the QORImaging library from the command line.\n\n"
      "Usage: qorimg COMMAND [ARGUMENTS...] [OPTIONS...]\n"
      "       qorimg --help COMMAND     details of one command (also: qorimg COMMAND --help)\n"
      "       qorimg --version          the version, and the processor level the library uses\n\n"
      "Pictures are read from PNG, JPEG, BMP, TIFF or GIF files; results are written as PNG,\n"
      "JPEG, BMP or TIFF by the output file's extension. A command that turns one picture into\n"
      "another (usage 'COMMAND IN OUT ...') also takes several inputs or folders with --out-dir\n"
      "(a folder gives the picture files directly in it; its sub-folders are not read): a file\n"
      "that fails is reported and skipped, and the exit status is the number of files that\n"
      "failed (at most 125). An output that would replace one of the inputs stops the run\n"
      "before any work. Files appear whole or not at all: Ctrl-C stops at once, removes what\n"
      "was unfinished and exits with status 130. Options go anywhere on the line.\n"
      "\nOptions of every command:\n");
  for (const GlobalOption& option : kGlobalOptions) {
    const std::string name =
        std::string(option.name) + (option.value_name ? std::string(" ") + option.value_name : "");
    std::printf("  %-16s %s\n", name.c_str(), option.help);
  }
  std::printf("\nCommands:\n");
  // A sorted copy, so the list does not depend on the order in which files registered their
  // commands.
  std::vector<Command> sorted = commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Command& command : sorted)
    std::printf("  %-16s %s\n", command.name, command.summary);
}

void print_command_help(const Command& command) {
  std::printf("Usage: qorimg %s\n\n%s\n", command.usage, command.help);
  if (command.more_help != nullptr) std::printf("%s", command.more_help().c_str());
  // The batch hint is shown only for commands that run_command lets use --out-dir.
  if (shape_of(command).one_in_one_out)
    std::printf(
        "\nMany files: qorimg %s IN... --out-dir DIR [--format EXT] [--jobs N] ...\n"
        "(IN: files or folders, a folder read one level deep; each result keeps its input's\n"
        "name.)\n",
        command.name);
}

}  // namespace

// Declared here so that run_command can call it; it is defined after run_command.
int print_version();

int run_command(const std::vector<std::string>& argv) {
  std::vector<std::string> args;
  BatchOptions batch;
  // Global options are removed first, wherever they stand, so only the command and its own
  // arguments remain.
  if (!take_global_options(argv, &args, &batch)) return 1;
  if (args.empty()) return fail("no command given; try 'qorimg --help'");
  // --help and --version after global options, as before them.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // "qorimg help blur" becomes run_command({"blur", "--help"}).
    if (args.size() >= 2) return run_command({args[1], "--help"});
    print_usage();
    return 0;
  }
  // --version counts only when alone; "--version x" falls through and is refused as an unknown
  // command.
  if (args[0] == "--version" && args.size() == 1) return print_version();
  const Command* command = find_command(args[0]);
  if (command == nullptr) return fail("unknown command '" + args[0] + "'; try 'qorimg --help'");
  args.erase(args.begin());
  // --help anywhere among the command's arguments wins, even over malformed arguments.
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h") {
      print_command_help(*command);
      return 0;
    }
  // Only words starting with two dashes are checked, so a negative number such as "-5" passes
  // through to the command.
  for (const std::string& arg : args)
    if (arg.size() > 2 && arg.rfind("--", 0) == 0 && !takes_option(*command, arg))
      return fail("unknown option '" + arg + "'; try 'qorimg " + command->name + " --help'");
  const Shape shape = shape_of(*command);
  if (!batch.out_dir.empty()) {
    if (!shape.one_in_one_out)
      return fail(std::string(command->name) +
                  " takes no --out-dir: only commands of the form 'COMMAND IN OUT' do");
    return run_batch(*command, args, batch);
  }
  // Without --out-dir these options have no effect, so they are refused rather than ignored.
  if (!batch.format.empty() || batch.jobs != 0)
    return fail("--format and --jobs go with --out-dir");
  // The output's name is checked before any work, when it stands where the usage puts it.
  const auto out = static_cast<std::size_t>(shape.out_index);
  // The name is checked only when no "--" word stands at or before OUT's place. An option there
  // shifts the positions, so args[out] might not be the output.
  if (shape.picture_out && out < args.size() &&
      std::none_of(args.begin(), args.begin() + out + 1,
                   [](const std::string& a) { return a.rfind("--", 0) == 0; })) {
    if (!shape.out_extension.empty() && lower_extension(args[out]) != shape.out_extension)
      return fail(std::string(command->name) + " writes ." + shape.out_extension +
                  " files only; '" + args[out] + "' is not one");
    if (!check_output_name(args[out])) return 1;
  }
  set_library_threads(batch.threads, 1);
  // An empty input means messages name no file. The call also clears the log lines and the
  // metadata before the command loads anything.
  begin_run("");
  return command->run(args);
}

// The version the program was built with (the library is built and installed with it), and
// the processor level the library picks on this machine: the same rules, read here.
int print_version() {
  // Reports the level the library picks on this machine, with its name, next to the version the
  // program was built with.
  const int level = qor::processor_level();
  std::printf("qorimg (QORImaging) %s\nprocessor level: %d (%s)\n", QORIMAGING_VERSION_STRING,
              level, qor::variant_name(level));
  return 0;
}

}  // namespace qorimg

int main(int argc, char** argv) {
  // Installed first, so that a Ctrl-C at any later point removes unfinished outputs.
  qorimg::install_interrupt_handler();
  // The sink is in place before any command runs, so every library log line is kept for failure
  // messages.
  ZQLogSetSink(qorimg::log_sink, nullptr);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    if (args.size() >= 2) return qorimg::run_command({args[1], "--help"});
    qorimg::print_usage();
    // A bare "qorimg" prints the usage but exits with 1, since no command was given; an explicit
    // --help exits with 0.
    return args.empty() ? 1 : 0;
  }
  // No command ends in an uncaught exception: a file system or memory failure is one line too.
  try {
    if (args[0] == "--version" && args.size() == 1) return qorimg::print_version();
    return qorimg::run_command(args);
  } catch (const std::exception& error) {
    // fail returns 1, so an escaping exception ends the process with status 1 and a single message
    // line.
    return qorimg::fail(error.what());
  } catch (...) {
    return qorimg::fail("unexpected failure");
  }
}
