// The qorimg command registry. Each family's file registers its commands and its demo steps
// with static registrars; qorimg.cpp dispatches. Only the public headers are used, like any host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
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
};

// One step of `qorimg demo`: receives the demo context, returns false on failure.
struct DemoContext {
  std::string sample;   // path of the sample photograph (JPEG)
  std::string out_dir;  // out/demo
  // Adds a figure to the page: a title, the input image file names and the output image file
  // names (relative to out_dir; PNG or JPEG), and a line of explanation.
  std::function<void(const std::string& title, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, const std::string& note)>
      add_figure;
  // Runs a registered command as if typed; returns its exit code.
  std::function<int(const std::vector<std::string>& argv)> run;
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
// Prints "qorimg: <message>" to standard error and returns 1.
int fail(const std::string& message);
// True when path names a regular file; otherwise prints why it cannot be opened (missing, a
// folder, a FIFO or device, a link loop, too long a name) and returns false. Never opens it.
bool check_input_file(const std::string& path);
// Parses an int / double argument; false (after printing an error naming what) when malformed.
bool parse_int(const std::string& text, const char* what, int* value);
bool parse_double(const std::string& text, const char* what, double* value);
// Parses "WxH".
bool parse_size(const std::string& text, const char* what, int* width, int* height);
// Loads an image file into a new image object (32-bit); null after printing an error.
void* load_image(const std::string& path);
// Saves an image object; the format follows the extension (.png, .jpg/.jpeg, .bmp). False after
// printing an error.
bool save_image(void* image, const std::string& path);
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
// Wide text from UTF-8.
std::u16string to_wide(const std::string& text);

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
