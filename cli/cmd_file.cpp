// Commands of the file exports: exif (GetExifInfo), size (GetImageInfo) and fit
// (ResizeImageToFile, or ResizeImageToFileOutOfProcess through the DarorOvuv.exe worker).
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {
namespace {

const QORWCHAR* wide_ptr(const std::u16string& text) {
  return reinterpret_cast<const QORWCHAR*>(text.c_str());
}

// The bytes of a text field as a JSON string (JSON) or as a line of text: valid UTF-8 passes,
// control characters are escaped, a byte that starts no valid sequence is read as Latin-1.
std::string quoted(const std::string& text, bool json) {
  std::string out = json ? "\"" : "";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char escape[8];
    if (c >= 0x80) {
      char32_t code_point = 0;
      const std::size_t n = utf8_sequence(text, i, &code_point);
      if (n > 0) {
        out.append(text, i, n);
        i += n;
        continue;
      }
      std::snprintf(escape, sizeof escape, json ? "\\u%04x" : "\\x%02x", c);
      out += escape;
    } else if (c == '"' && json) {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, json ? "\\u%04x" : "\\x%02x", c);
      out += escape;
    } else {
      out.push_back(static_cast<char>(c));
    }
    ++i;
  }
  if (json) out += "\"";
  return out;
}

// The shortest text that reads back as the same float; JSON has no infinities or NaN.
std::string number(float value, bool json) {
  if (!std::isfinite(value)) return json ? "null" : std::to_string(value);
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

template <std::size_t N>
std::string field_text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// An exposure time as photographers write it: 1/200 for a fraction of a second whose reciprocal
// is (within half a percent) a whole number, else the number of seconds.
std::string exposure_text(float seconds) {
  if (seconds > 0 && seconds < 1) {
    const double reciprocal = 1.0 / seconds;
    const double whole = std::round(reciprocal);
    if (std::fabs(reciprocal - whole) <= 0.005 * whole)
      return "1/" + std::to_string(static_cast<long long>(whole));
  }
  return number(seconds, false);
}

struct Field {
  const char* name;
  std::string text;  // already formatted: a quoted string or a number
  bool zero;         // 0, or an empty text: left out of the text form unless --all
};

std::vector<Field> exif_fields(const ExifInfo& info, bool json) {
  auto text = [json](const std::string& value) {
    return std::pair(quoted(value, json), value.empty());
  };
  auto real = [json](float value) { return std::pair(number(value, json), value == 0); };
  auto integer = [](int32_t value) { return std::pair(std::to_string(value), value == 0); };
  auto exposure = [json](float value) {
    return std::pair(json ? number(value, json) : exposure_text(value), value == 0);
  };
  const std::pair<const char*, std::pair<std::string, bool>> values[] = {
      {"exifVersion", text(field_text(info.exifVersion))},
      {"make", text(field_text(info.make))},
      {"model", text(field_text(info.model))},
      {"dateTimeOriginal", text(field_text(info.dateTimeOriginal))},
      {"height", integer(info.height)},
      {"width", integer(info.width)},
      {"orientation", integer(info.orientation)},
      {"isColor", integer(info.isColor)},
      {"process", integer(info.process)},
      {"flashUsed", integer(info.flashUsed)},
      {"focalLength", real(info.focalLength)},
      {"exposureTime", exposure(info.exposureTime)},
      {"fNumber", real(info.fNumber)},
      {"subjectDistance", real(info.subjectDistance)},
      {"sensorWidth", real(info.sensorWidth)},
      {"exposureBias", real(info.exposureBias)},
      {"lightSource", integer(info.lightSource)},
      {"meteringMode", integer(info.meteringMode)},
      {"exposureProgram", integer(info.exposureProgram)},
      {"isoSpeed", integer(info.isoSpeed)},
      {"compressedBitsPerPixel", integer(info.compressedBitsPerPixel)},
      {"focalPlaneXResolution", real(info.focalPlaneXResolution)},
      {"focalPlaneYResolution", real(info.focalPlaneYResolution)},
      {"focalPlaneUnitInches", real(info.focalPlaneUnitInches)},
      {"xResolution", real(info.xResolution)},
      {"yResolution", real(info.yResolution)},
      {"resolutionUnitInches", real(info.resolutionUnitInches)},
      {"brightness", real(info.brightness)},
      {"comment", text(field_text(info.comment))},
  };
  std::vector<Field> fields;
  for (const auto& [name, value] : values)
    fields.push_back({name, value.first, value.second});
  return fields;
}

int cmd_exif(const std::vector<std::string>& args) {
  std::string path;
  std::string thumbnail_out;
  bool json = false, all = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--all") {
      all = true;
    } else if (args[i] == "--thumbnail" && i + 1 < args.size()) {
      thumbnail_out = args[++i];
    } else if (path.empty() && args[i].rfind("--", 0) != 0) {
      path = args[i];
    } else {
      return fail("exif takes FILE [--json] [--all] [--thumbnail OUT]; try 'qorimg exif --help'");
    }
  }
  if (path.empty()) return fail("exif takes FILE [--json] [--all] [--thumbnail OUT]");
  if (!thumbnail_out.empty() && !check_output_name(thumbnail_out)) return 1;
  if (!check_input_file(path)) return 1;
  ExifInfo info;
  std::memset(&info, 0, sizeof info);
  void* thumbnail = nullptr;
  if (GetExifInfo(wide_ptr(to_wide(path)), &info, &thumbnail) != 1)
    return fail("'" + path + "' has no readable EXIF block (GetExifInfo returned 0)");
  ImageHandle thumbnail_owner(thumbnail);
  const int thumb_width = thumbnail != nullptr ? ImageGetWidth(thumbnail) : 0;
  const int thumb_height = thumbnail != nullptr ? ImageGetHeight(thumbnail) : 0;

  const std::vector<Field> fields = exif_fields(info, json);
  if (json) {
    std::printf("{\n  \"file\": %s,\n", quoted(path, true).c_str());
    for (const Field& field : fields)
      std::printf("  \"%s\": %s,\n", field.name, field.text.c_str());
    if (thumbnail != nullptr)
      std::printf("  \"thumbnail\": {\"width\": %d, \"height\": %d}\n}\n", thumb_width,
                  thumb_height);
    else
      std::printf("  \"thumbnail\": null\n}\n");
  } else {
    std::printf("%s\n", quoted(path, false).c_str());
    for (const Field& field : fields)
      if (all || !field.zero) std::printf("  %-23s %s\n", field.name, field.text.c_str());
    if (thumbnail != nullptr)
      std::printf("  %-23s %d x %d\n", "thumbnail", thumb_width, thumb_height);
    else
      std::printf("  %-23s none\n", "thumbnail");
  }
  if (!thumbnail_out.empty()) {
    if (thumbnail == nullptr) return fail("'" + path + "' holds no thumbnail to write");
    if (!save_image(thumbnail, thumbnail_out)) return 1;
  }
  return 0;
}

int cmd_size(const std::vector<std::string>& args) {
  if (args.size() != 1) return fail("size takes one FILE; try 'qorimg size --help'");
  if (!check_input_file(args[0])) return 1;
  int width = 0, height = 0;
  if (GetImageInfo(wide_ptr(to_wide(args[0])), &width, &height) != 1)
    return fail("cannot read the size of '" + args[0] +
                "': not a PNG, JPEG, BMP, TIFF or GIF file, or its header is damaged");
  std::printf("%s: %d x %d\n", args[0].c_str(), width, height);
  return 0;
}

// Identity of the file at path, so that a destination the worker did not replace is noticed;
// empty when there is none. The worker moves a new file over the destination, so the file's
// number changes even when the clock has not moved on.
std::string file_identity(const std::string& path) {
#ifdef _WIN32
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return "";
  return std::to_string(time.time_since_epoch().count());
#else
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return "";
  return std::to_string(status.st_ino) + ":" + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec);
#endif
}

int cmd_fit(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  std::string box;
  bool out_of_process = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--box" && i + 1 < args.size())
      box = args[++i];
    else if (args[i] == "--out-of-process")
      out_of_process = true;
    else if (args[i].rfind("--", 0) != 0)
      paths.push_back(args[i]);
    else
      return fail("unknown fit argument '" + args[i] + "'; try 'qorimg fit --help'");
  }
  if (paths.size() != 2 || box.empty())
    return fail("fit takes IN OUT.png --box WxH [--out-of-process]; try 'qorimg fit --help'");
  int max_width = 0, max_height = 0;
  if (!parse_size(box, "box", &max_width, &max_height)) return 1;
  if (max_width < 2 || max_height < 2 || max_width > 100000 || max_height > 100000)
    return fail("box sides must be 2 to 100000 (sizes are made even)");
  const std::string& src = paths[0];
  const std::string& dst = paths[1];
  if (!check_input_file(src)) return 1;
  // The library always writes PNG: any other name would hold PNG bytes under a false extension.
  if (lower_extension(dst) != "png")
    return fail("fit writes PNG: name the output '" + dst + "' .png");
  PendingFile file(dst);
  if (!file.prepare()) return 1;
  const std::u16string wide_src = to_wide(src);
  const std::u16string wide_dst = to_wide(file.temp_path());
  if (out_of_process) {
    const std::string before = file_identity(file.temp_path());
    if (!ResizeImageToFileOutOfProcess(wide_ptr(wide_src), wide_ptr(wide_dst), max_width,
                                       max_height))
      return fail("could not start DarorOvuv.exe (it must lie beside qorimg)");
    const std::string after = file_identity(file.temp_path());
    if (after.empty() || after == before)
      return fail("DarorOvuv.exe did not write '" + dst + "' (see its message above)");
  } else if (!ResizeImageToFile(wide_ptr(wide_src), wide_ptr(wide_dst), max_width, max_height)) {
    return fail_call("cannot fit '" + src + "' into " + box + " as '" + dst + "'",
                     "undecodable source, a box too small, or an unwritable destination");
  }
  int width = 0, height = 0;
  if (GetImageInfo(wide_ptr(wide_dst), &width, &height) != 1)
    return fail("'" + dst + "' was written but cannot be read back");
  if (!file.commit()) return 1;
  std::printf("%s: %d x %d PNG%s\n", dst.c_str(), width, height,
              out_of_process ? " (by DarorOvuv.exe)" : "");
  return 0;
}

QORIMG_COMMAND({"exif", "exif FILE [--json] [--all] [--thumbnail OUT]",
                "EXIF record and thumbnail of a JPEG file (GetExifInfo)",
                "Reads the EXIF block of the JPEG FILE and prints the fields of the record by\n"
                "name: texts, sizes from the frame header, exposure (as 1/200 for a fraction of\n"
                "a second), resolution and the comment. Fields that are 0 or empty (mostly: not\n"
                "recorded) are left out unless --all. --json prints every field, exposure in\n"
                "seconds. --thumbnail OUT writes the embedded thumbnail (PNG, JPEG, BMP or TIFF\n"
                "by OUT's extension). Exit status 1 when the file has no readable EXIF block, or\n"
                "no thumbnail when one was asked for.",
                cmd_exif});
QORIMG_COMMAND({"size", "size FILE", "pixel size of an image file from its header (GetImageInfo)",
                "Prints the width and height of a PNG, JPEG, BMP, TIFF or GIF file, read from its\n"
                "header without decoding the picture.",
                cmd_size});
QORIMG_COMMAND({"fit", "fit IN OUT.png --box WxH [--out-of-process]",
                "fit an image file into a box, as PNG (ResizeImageToFile)",
                "Decodes IN, scales it by the smaller of the box's two ratios (keeping its\n"
                "shape; a picture smaller than the box grows), makes each side even and writes\n"
                "OUT as PNG (its name must end in .png). OUT is replaced only once the whole new\n"
                "file is written. --out-of-process does the work in the DarorOvuv.exe worker\n"
                "beside qorimg (ResizeImageToFileOutOfProcess). --auto-orient and --quality do\n"
                "not apply: the library reads and writes the files itself.",
                cmd_fit});

// The sample carries no EXIF block: the EXIF step reads exif-photo.jpg, the sample with one
// (camera settings and a thumbnail; cli/demo/make_exif_photo.py).
bool demo_exif(DemoContext& demo) {
  const std::string photo = demo.out_dir + "/exif-photo.jpg";
  if (demo.run({"exif", photo, "--thumbnail", demo.out_dir + "/exif-thumbnail.png"}) != 0)
    return false;
  ExifInfo info;
  std::memset(&info, 0, sizeof info);
  if (GetExifInfo(wide_ptr(to_wide(photo)), &info, nullptr) != 1) return false;
  char note[400];
  std::snprintf(note, sizeof note,
                "GetExifInfo of exif-photo.jpg (the sample with an EXIF block): %s %s, taken %s, "
                "%d x %d, 1/%.0f s at f/%g, ISO %d, %g mm; right, its embedded thumbnail.",
                field_text(info.make).c_str(), field_text(info.model).c_str(),
                field_text(info.dateTimeOriginal).c_str(), info.width, info.height,
                info.exposureTime > 0 ? 1.0 / info.exposureTime : 0.0, info.fNumber, info.isoSpeed,
                info.focalLength);
  demo.add_figure("exif", {"exif-photo.jpg"}, {"exif-thumbnail.png"}, note);
  return true;
}
QORIMG_DEMO({"exif", 700, demo_exif});

bool demo_fit(DemoContext& demo) {
  if (demo.run({"fit", demo.sample, demo.out_dir + "/fit.png", "--box", "300x300"}) != 0)
    return false;
  if (demo.run({"fit", demo.sample, demo.out_dir + "/fit-worker.png", "--box", "160x400",
                "--out-of-process"}) != 0)
    return false;
  if (demo.run({"size", demo.out_dir + "/fit.png"}) != 0) return false;
  demo.add_figure("fit, size", {"sample.jpg"}, {"fit.png", "fit-worker.png"},
                  "ResizeImageToFile into a 300 x 300 box (300 x 224: the shape kept, each side "
                  "even), and ResizeImageToFileOutOfProcess into 160 x 400 by the DarorOvuv.exe "
                  "worker.");
  return true;
}
QORIMG_DEMO({"fit", 710, demo_fit});

}  // namespace
}  // namespace qorimg
