// qorimg: the library from the command line. Loads images through ZQ_Bitmap, calls the exports,
// saves the results; `qorimg demo` runs every command over a sample picture.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {

std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

std::vector<DemoStep>& demo_steps() {
  static std::vector<DemoStep> list;
  return list;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "qorimg: %s\n", message.c_str());
  return 1;
}

bool check_input_file(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    fail("cannot open '" + path + "': " + error.message());
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    fail("cannot open '" + path + "': not a regular file");
    return false;
  }
  return true;
}

bool parse_int(const std::string& text, const char* what, int* value) {
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) {
    fail(std::string("bad ") + what + " '" + text + "': expected an integer");
    return false;
  }
  *value = static_cast<int>(parsed);
  return true;
}

bool parse_double(const std::string& text, const char* what, double* value) {
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(parsed)) {
    fail(std::string("bad ") + what + " '" + text + "': expected a number");
    return false;
  }
  *value = parsed;
  return true;
}

bool parse_size(const std::string& text, const char* what, int* width, int* height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos || !parse_int(text.substr(0, x), what, width) ||
      !parse_int(text.substr(x + 1), what, height)) {
    if (x == std::string::npos) fail(std::string("bad ") + what + " '" + text + "': expected WxH");
    return false;
  }
  return true;
}

std::u16string to_wide(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    char32_t c = lead;
    int extra = lead < 0x80         ? 0
                : (lead >> 5) == 6  ? 1
                : (lead >> 4) == 14 ? 2
                : (lead >> 3) == 30 ? 3
                                    : 0;
    if (extra > 0 && i + extra < text.size() + 0) {
      c = lead & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    } else {
      extra = 0;
    }
    i += extra + 1;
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
ImageHandle::~ImageHandle() {
  ImageDestroy(object_);
}

void* load_image(const std::string& path) {
  if (!check_input_file(path)) return nullptr;
  void* image = ImageCreate();
  const std::u16string wide = to_wide(path);
  if (image == nullptr || !ImageLoad(image, reinterpret_cast<const QORWCHAR*>(wide.c_str())) ||
      ImageGetBits(image) == nullptr) {
    ImageDestroy(image);
    fail("cannot decode '" + path + "': not a PNG, JPEG or BMP image, or damaged");
    return nullptr;
  }
  return image;
}

static std::string lower_extension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool save_image(void* image, const std::string& path) {
  const std::string ext = lower_extension(path);
  const char16_t* mime = ext == "png"                    ? u"image/png"
                         : ext == "jpg" || ext == "jpeg" ? u"image/jpeg"
                         : ext == "bmp"                  ? u"image/bmp"
                                                         : nullptr;
  if (mime == nullptr) {
    fail("cannot save '" + path + "': use a .png, .jpg or .bmp file name");
    return false;
  }
  if (image == nullptr || ImageGetBits(image) == nullptr) {
    fail("cannot save '" + path + "': the result holds no pixels");
    return false;
  }
  const std::u16string wide = to_wide(path);
  if (!ImageSave(image, reinterpret_cast<const QORWCHAR*>(wide.c_str()),
                 reinterpret_cast<const QORWCHAR*>(mime))) {
    fail("cannot write '" + path + "'");
    return false;
  }
  return true;
}

int run_in_out(const std::vector<std::string>& args, const char* name,
               int (*operation)(void*, void*), const char* export_name, const uint32_t* fill) {
  if (args.size() != 2)
    return fail(std::string(name) + " takes IN OUT; try 'qorimg " + name + " --help'");
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  ImageHandle dst;
  ImageAllocate(dst.get(), ImageGetWidth(src.get()), ImageGetHeight(src.get()), 32);
  if (fill != nullptr) ImageFill(dst.get(), *fill);
  if (!operation(dst.get(), src.get()))
    return fail(std::string(export_name) + " failed (see the log line above)");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}

const Command* find_command(const std::string& name) {
  for (const Command& command : commands())
    if (name == command.name) return &command;
  return nullptr;
}

void print_usage() {
  std::printf(
      "qorimg: still-image operations of the QORImaging library from the command line.\n\n"
      "Usage: qorimg COMMAND [ARGUMENTS...]\n"
      "       qorimg COMMAND --help     details of one command\n\n"
      "Images are read from PNG, JPEG or BMP files; results are written as PNG, JPEG or BMP by\n"
      "the output file's extension.\n\nCommands:\n");
  std::vector<Command> sorted = commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Command& command : sorted)
    std::printf("  %-16s %s\n", command.name, command.summary);
}

int run_command(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail("no command given; try 'qorimg --help'");
  const Command* command = find_command(argv[0]);
  if (command == nullptr) return fail("unknown command '" + argv[0] + "'; try 'qorimg --help'");
  std::vector<std::string> args(argv.begin() + 1, argv.end());
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h") {
      std::printf("Usage: qorimg %s\n\n%s\n", command->usage, command->help);
      return 0;
    }
  return command->run(args);
}

}  // namespace qorimg

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    if (args.size() >= 2 && args[0] == "help") return qorimg::run_command({args[1], "--help"});
    qorimg::print_usage();
    return args.empty() ? 1 : 0;
  }
  // No command ends in an uncaught exception: a file system or memory failure is one line too.
  try {
    return qorimg::run_command(args);
  } catch (const std::exception& error) {
    return qorimg::fail(error.what());
  } catch (...) {
    return qorimg::fail("unexpected failure");
  }
}
