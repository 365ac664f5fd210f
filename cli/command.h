// The qorimg command registry. Each family's file registers its commands and its demo steps
// with static registrars; qorimg.cpp dispatches. Only the public headers are used, like any host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qorimg {

// Arguments after the command name. Returns the process exit code.
using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
  const char* name;
  const char* usage;    // "blur IN OUT RADIUS"
  const char* summary;  // one line for the command list
  const char* help;     // the full text of `qorimg CMD --help` (usage is printed before it)
  CommandFn run;
  std::string (*more_help)() = nullptr;  // text made at run time, printed after `help`
};
// A usage of the form "NAME IN OUT ..." (or "NAME IN OUT.png ...") marks a command that reads one
// picture and writes one: qorimg checks OUT's name before the command runs, and the command takes
// several inputs or folders with --out-dir (see batch.cpp). The words between OUT and the first
// option are further positional arguments, passed unchanged to each file's run.

// One step of `qorimg demo`: receives the demo context, returns false on failure.
struct DemoContext {
  // The demo pictures are copied into out_dir first: sample.jpg, overlay.png (with
  // transparency) and exif-photo.jpg (the sample with an EXIF block).
  std::string sample;   // out_dir/sample.jpg, the sample photograph
  std::string out_dir;  // out/demo
  // Adds a figure to the page: a title (command names separated by ", ", shown as
  // "qorimg NAME"), the input image file names (each the real input; "FILE|LABEL" shows FILE
  // labelled LABEL) and the output image file names (relative to out_dir), and a line of
  // explanation. The command lines run since the previous figure are listed under it.
  std::function<void(const std::string& title, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, const std::string& note)>
      add_figure;
  // Runs a registered command as if typed; returns its exit code.
  std::function<int(const std::vector<std::string>& argv)> run;
  // Writes a crop of a picture of the sample's size (the bottom-left area, with fine detail),
  // enlarged three times, beside it as NAME-zoom.png; returns that name ("" on failure). Shows
  // what a small filter does that the page's scaled-down pictures hide.
  std::function<std::string(const std::string& file)> zoom;
};
struct DemoStep {
  const char* name;
  int order;  // steps run in ascending order
  bool (*run)(DemoContext& demo);
};

std::vector<Command>& commands();
// Runs a command line (command name first); returns the exit code.
int run_command(const std::vector<std::string>& argv);
std::vector<DemoStep>& demo_steps();

struct CommandRegistrar {
  explicit CommandRegistrar(const Command& command) { commands().push_back(command); }
};
struct DemoRegistrar {
  explicit DemoRegistrar(const DemoStep& step) { demo_steps().push_back(step); }
};

// ---- Helpers for commands ----
// Prints "qorimg: <message>" to standard error (in batch mode naming the file first) and
// returns 1.
int fail(const std::string& message);
// Reports a failed library call in one line: "<what>: <status text> (<hint>)", the status text
// taken from the library's last log line on this thread, or "<what>: <hint>" when the call
// logged nothing (an empty hint is left out, or says the library refused the picture). Returns 1.
int fail_call(const std::string& what, const std::string& hint);
// True when path names a regular file; otherwise prints why it cannot be opened (a name that is
// not valid UTF-8, missing, a folder, a FIFO or device, a link loop, too long a name) and returns
// false. Never opens it.
bool check_input_file(const std::string& path);
// Parses an int / double argument; false (after printing an error naming what) when malformed or
// out of the type's range.
bool parse_int(const std::string& text, const char* what, int* value);
bool parse_double(const std::string& text, const char* what, double* value);
// Parses an angle in degrees, refusing one beyond a thousand turns (a larger double has lost the
// fraction of a turn it stands for).
bool parse_angle(const std::string& text, const char* what, double* degrees);
// Parses "WxH".
bool parse_size(const std::string& text, const char* what, int* width, int* height);
// A colour, written "#RRGGBB", "#RRGGBBAA" (hexadecimal) or "R,G,B", "R,G,B,A" (0 to 255);
// alpha is 255 when left out.
struct Colour {
  int red, green, blue, alpha;
  uint32_t argb() const {  // the 32-bit pixel value: bytes blue, green, red, alpha in memory
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
           static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
  }
};
bool parse_colour(const std::string& text, const char* what, Colour* colour);
// Loads an image file into a new image object (32-bit), turned upright first with --auto-orient;
// null after printing an error. The first picture a run loads gives the metadata (EXIF, ICC
// profile) that save_image puts into its results.
void* load_image(const std::string& path);
struct LoadOptions {
  bool upright_by_default = false;  // turn upright unless --no-auto-orient
  // A JPEG is decoded at its smallest scale still at least this size (0: full size), see
  // ImageLoadScaled; the size is of the picture as stored, before any turn.
  int min_width = 0, min_height = 0;
};
void* load_image(const std::string& path, const LoadOptions& options);
// The EXIF orientation (1 to 8) a JPEG photo is to be shown in, read when pictures are turned
// upright (`upright_by_default` as for LoadOptions); 1 otherwise.
int upright_orientation(const std::string& path, bool upright_by_default);
// Prints "qorimg: <line>" (naming the file in batch mode) with --verbose only.
void note(const std::string& line);
// True when an image can be written to `path`: a valid UTF-8 name with a known extension (.png,
// .jpg/.jpeg, .bmp, .tif/.tiff) that agrees with --quality. Prints the error otherwise. Commands
// call it before any work for every output they take that is not in the OUT place of their usage.
bool check_output_name(const std::string& path);
// Saves an image object; the format follows the extension. The file appears whole or not at all
// (see PendingFile). It carries the metadata of the run's first loaded picture (EXIF and ICC in a
// JPEG, ICC in a PNG; orientation 1 when the pixels were turned, no EXIF thumbnail), or none
// with --strip. False after printing an error with its reason.
bool save_image(void* image, const std::string& path);
// Writes bytes to a file, whole or not at all. False after printing an error with its reason.
bool write_file(const std::string& path, const void* bytes, std::size_t size);

// A file being written: the writer fills temp_path(), a name in a private folder beside `path`,
// and commit() renames it over `path`. A file never committed is removed, and so is every
// unfinished one when qorimg is interrupted (Ctrl-C): no half-written output is ever left.
// Paths that are not regular files (a device) are written in place.
class PendingFile {
 public:
  explicit PendingFile(std::string path) : path_(std::move(path)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();
  // Makes the private folder; false after printing an error with its reason.
  bool prepare();
  const std::string& temp_path() const { return temp_; }
  // False after printing an error with its reason (the file is then removed).
  bool commit();

 private:
  std::string path_;
  std::string temp_;
  std::string folder_;  // the output's folder, while a private folder there is in use
  bool in_place_ = false;
  bool done_ = false;
};
// Owns an image object.
class ImageHandle {
 public:
  ImageHandle();  // a new empty object
  explicit ImageHandle(void* object) : object_(object) {}
  ImageHandle(const ImageHandle&) = delete;
  ImageHandle& operator=(const ImageHandle&) = delete;
  ~ImageHandle();
  void* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  void* object_;
};
// `qorimg NAME IN OUT`: loads IN, runs operation(dst, src) into a 32-bit image of IN's size
// (first filled with *fill when given) and saves OUT. Returns the exit code.
int run_in_out(const std::vector<std::string>& args, const char* name,
               int (*operation)(void*, void*), const char* export_name,
               const uint32_t* fill = nullptr);
// The extension after the last dot of the file name, lower case; empty when there is none.
std::string lower_extension(const std::string& path);
// Wide text from UTF-8. A byte that begins no valid sequence becomes an unpaired surrogate
// (U+DC00 plus the byte), which no file name has and the library's file functions refuse: a name
// that is not UTF-8 never turns into another, existing name.
std::u16string to_wide(const std::string& text);
// The length (1 to 4) of the valid UTF-8 sequence at text[i], its code point in *code_point; 0
// for a stray continuation byte, a lead byte without all its continuation bytes, an overlong
// form, a surrogate or a code point beyond U+10FFFF.
std::size_t utf8_sequence(const std::string& text, std::size_t i, char32_t* code_point);
bool valid_utf8(const std::string& text);
// The text for a message: valid UTF-8 kept, any other byte written \xNN.
std::string printable_name(const std::string& text);

// ---- Process-wide settings from the global options ----
struct Settings {
  bool verbose = false;         // --verbose: the library's log lines are shown as they come
  bool auto_orient = false;     // --auto-orient
  bool no_auto_orient = false;  // --no-auto-orient: pictures stay as stored, even for fit and thumb
  bool strip = false;           // --strip: results carry no metadata
  int quality = 0;              // --quality N (1 to 100) for JPEG output; 0: the encoder's default
};
const Settings& settings();

}  // namespace qorimg

#define QORIMG_CONCAT_(a, b) a##b
#define QORIMG_CONCAT(a, b) QORIMG_CONCAT_(a, b)
// QORIMG_COMMAND({"name", "usage", "summary", "help", fn});
#define QORIMG_COMMAND(...)                                        \
  static ::qorimg::CommandRegistrar QORIMG_CONCAT(qorimg_command_, \
                                                  __LINE__)(::qorimg::Command __VA_ARGS__)
// QORIMG_DEMO({"name", order, fn});
#define QORIMG_DEMO(...)                                     \
  static ::qorimg::DemoRegistrar QORIMG_CONCAT(qorimg_demo_, \
                                               __LINE__)(::qorimg::DemoStep __VA_ARGS__)
