// Commands of the file exports: exif (GetExifInfo), size (GetImageInfo) and fit
// (ResizeImageToFile, or ResizeImageToFileOutOfProcess through the DarorOvuv.exe worker).
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {
namespace {

// The pointer lives only as long as text. Each caller here passes either a to_wide temporary
// inside the same call expression, which lasts until the call returns, or a named string kept for
// as long as the pointer is used.
const QORWCHAR* wide_ptr(const std::u16string& text) {
  return reinterpret_cast<const QORWCHAR*>(text.c_str());
}

// The bytes of a text field as a JSON string (JSON) or as a line of text: valid UTF-8 passes,
// control characters are escaped, a byte that starts no valid sequence is read as Latin-1.
std::string quoted(const std::string& text, bool json) {
  // A JSON string opens and closes with a quote. The text form adds none, so a path or field
  // prints as it stands apart from its escapes.
  std::string out = json ? "\"" : "";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char escape[8];
    if (c >= 0x80) {
      char32_t code_point = 0;
      // A nonzero length is taken as one whole multi-byte sequence, which is copied unchanged and
      // skipped as a unit.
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
    // Each single-byte case advances by one; the multi-byte case has already moved past its whole
    // sequence.
    ++i;
  }
  if (json) out += "\"";
  return out;
}

// The shortest text that reads back as the same float; JSON has no infinities or NaN.
std::string number(float value, bool json) {
  // JSON writes infinities and NaN as null. The text form prints them the way %f does through
  // to_string.
  if (!std::isfinite(value)) return json ? "null" : std::to_string(value);
  char text[32];
  // to_chars without a format gives the shortest text that parses back to the same float, so 0.1f
  // prints "0.1" and not "0.100000". 32 bytes is ample, and result.ptr marks the end because no
  // terminator is written.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

template <std::size_t N>
std::string field_text(const char (&field)[N]) {
  // strnlen stops at N, so a fixed field filled to the end with no zero byte is read whole and not
  // past the array.
  return std::string(field, strnlen(field, N));
}

// An exposure time as photographers write it: 1/200 for a fraction of a second whose reciprocal
// is (within half a percent) a whole number, else the number of seconds.
std::string exposure_text(float seconds) {
  // Only times between 0 and 1 second may become fractions. For 0.005 s the reciprocal is 200,
  // within 1 of the whole 200, so "1/200". For 0.3 s it is 3.33, off 3 by 0.33, beyond 0.015, so
  // the plain number is printed.
  if (seconds > 0 && seconds < 1) {
    const double reciprocal = 1.0 / seconds;
    const double whole = std::round(reciprocal);
    if (std::fabs(reciprocal - whole) <= 0.005 * whole)
      return "1/" + std::to_string(static_cast<long long>(whole));
  }
  // Whole seconds and longer, zero and negative values print as the shortest float text, e.g.
  // "2.5" or "0".
  return number(seconds, false);
}

// One printed line of the exif record: its name, its value already formatted for the chosen form,
// and whether it counts as unrecorded.
struct Field {
  const char* name;
  std::string text;  // already formatted: a quoted string or a number
  // Set when a number is exactly 0 or a text is empty. A NaN real compares unequal to 0 and so is
  // always printed.
  bool zero;         // 0, or an empty text: left out of the text form unless --all
};

// Each helper below turns one ExifInfo member into a pair of formatted text and zero flag. The
// table's order is the order both output forms print.
std::vector<Field> exif_fields(const ExifInfo& info, bool json) {
  auto text = [json](const std::string& value) {
    return std::pair(quoted(value, json), value.empty());
  };
  auto real = [json](float value) { return std::pair(number(value, json), value == 0); };
  auto integer = [](int32_t value) { return std::pair(std::to_string(value), value == 0); };
  // JSON gives the exposure in seconds as a plain number. The text form uses the photographer's
  // 1/N notation. Both count only exactly 0 as unrecorded.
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

// Options may come in any order. The first argument not starting with "--" is the file. A second
// such argument, an unknown option, or --thumbnail with nothing after it falls to the usage
// failure.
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
  // The thumbnail's output name is checked before the picture is opened, so a bad name fails
  // before any reading.
  if (!thumbnail_out.empty() && !check_output_name(thumbnail_out)) return 1;
  if (!check_input_file(path)) return 1;
  ExifInfo info;
  // Zeroed first so that any member the call does not fill reads as 0, or as an empty string
  // through field_text.
  std::memset(&info, 0, sizeof info);
  void* thumbnail = nullptr;
  // Only a return of exactly 1 counts as success.
  if (GetExifInfo(wide_ptr(to_wide(path)), &info, &thumbnail) != 1)
    return fail("'" + path + "' has no readable EXIF block (GetExifInfo returned 0)");
  ImageHandle thumbnail_owner(thumbnail);
  // The sides are read once and stay 0 when the file has no thumbnail.
  const int thumb_width = thumbnail != nullptr ? ImageGetWidth(thumbnail) : 0;
  const int thumb_height = thumbnail != nullptr ? ImageGetHeight(thumbnail) : 0;

  const std::vector<Field> fields = exif_fields(info, json);
  // Each field line ends with a comma and the thumbnail entry comes last without one, so the
  // object has no trailing comma.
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
    // Padding to 23 columns lines up the values: the longest name, compressedBitsPerPixel, has 22
    // characters.
    for (const Field& field : fields)
      if (all || !field.zero) std::printf("  %-23s %s\n", field.name, field.text.c_str());
    if (thumbnail != nullptr)
      std::printf("  %-23s %d x %d\n", "thumbnail", thumb_width, thumb_height);
    else
      std::printf("  %-23s none\n", "thumbnail");
  }
  // The thumbnail is written only after the record is printed. A file without one still prints
  // everything, then exits with status 1.
  if (!thumbnail_out.empty()) {
    if (thumbnail == nullptr) return fail("'" + path + "' holds no thumbnail to write");
    if (!save_image(thumbnail, thumbnail_out)) return 1;
  }
  return 0;
}

int cmd_size(const std::vector<std::string>& args) {
  // Exactly one argument is taken; options are not accepted here.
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
  // On Windows the identity is the last write time alone, as a count of clock ticks.
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return "";
  return std::to_string(time.time_since_epoch().count());
#else
  // Elsewhere it joins the inode number with the modification time in seconds and nanoseconds. A
  // file moved over the path changes the inode even within the same clock tick.
  struct stat status;
  // A path that cannot be stat'ed, including a missing file, gives the empty identity, which
  // cmd_fit reads as "not written".
  if (stat(path.c_str(), &status) != 0) return "";
  return std::to_string(status.st_ino) + ":" + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec);
#endif
}

// The size ResizeImageToFile gives a width x height picture in the box: the smaller of the two
// ratios, each side truncated and then made even. False when a side would be 0.
bool fit_size(int width, int height, int max_width, int max_height, int* fit_width,
              int* fit_height) {
  // width and height are at least 1 here, since picture_size rejects anything smaller. For 1000 x
  // 750 in 300 x 300, sx is 0.3 and sy is 0.4. The scale is 0.3, giving 300 x 225, and 225
  // truncated to even is 224.
  const double sx = static_cast<double>(max_width) / width;
  const double sy = static_cast<double>(max_height) / height;
  // On a tie sx is used; both ratios are equal then, so the result is the same.
  const double scale = sx > sy ? sy : sx;
  *fit_width = static_cast<int>(width * scale) / 2 * 2;
  *fit_height = static_cast<int>(height * scale) / 2 * 2;
  // A very flat picture can lose a side: 1000 x 5 in 300 x 300 gives a height of 1.5, truncated to
  // 1 and then to 0, so false.
  return *fit_width > 0 && *fit_height > 0;
}

// True for the orientations that show the stored rows as columns.
bool swaps_sides(int orientation) {
  // EXIF orientations 5 to 8 are the ones that turn or mirror the picture across a diagonal, so
  // width and height trade places.
  return orientation >= 5 && orientation <= 8;
}

// The stored size of IN (from its header), and its size as shown; false after an error.
bool picture_size(const std::string& src, int orientation, int* width, int* height) {
  // Sides below 1 are rejected along with a failed header read, so fit_size and thumbnail_size
  // never divide by zero.
  if (GetImageInfo(wide_ptr(to_wide(src)), width, height) != 1 || *width < 1 || *height < 1) {
    fail("cannot decode '" + src + "': not a PNG, JPEG, BMP, TIFF or GIF picture, or its header " +
         "is damaged");
    return false;
  }
  // A stored 4000 x 3000 photo with orientation 6 becomes 3000 x 4000 as shown.
  if (swaps_sides(orientation)) std::swap(*width, *height);
  return true;
}

// Why ResizeImageToFile failed on a source whose header read and a box that fits: the
// destination, when a file cannot be created there, else the source's coded data.
int fit_failure(const std::string& src, const std::string& dst, const std::string& temp_path) {
  // Cleared so that a stale errno is not reported if fopen fails without setting one.
  errno = 0;
  // If the temporary file can be created, the destination is writable, so the resize failure is
  // put down to the source. The probe file is removed again.
  if (std::FILE* probe = std::fopen(temp_path.c_str(), "wb")) {
    std::fclose(probe);
    std::remove(temp_path.c_str());
    return fail("cannot decode '" + src + "': its picture data is damaged or cut short");
  }
  // "refused" stands in when fopen failed but left errno at 0.
  return fail("cannot write '" + dst + "': " + (errno != 0 ? std::strerror(errno) : "refused"));
}

int cmd_fit(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  std::string box;
  bool out_of_process = false;
  // Arguments not starting with "--" are collected in order: the first is IN and the second is
  // OUT. Options may come between them.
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
  // At least 2 a side, because sides are rounded down to even and a box side of 1 would always
  // give 0.
  if (max_width < 2 || max_height < 2 || max_width > 100000 || max_height > 100000)
    return fail("box sides must be 2 to 100000 (sizes are made even)");
  const std::string& src = paths[0];
  const std::string& dst = paths[1];
  if (!check_input_file(src)) return 1;
  // The library always writes PNG: any other name would hold PNG bytes under a false extension.
  if (lower_extension(dst) != "png")
    return fail("fit writes PNG: name the output '" + dst + "' .png");
  // The worker reads the file itself, the picture as stored, and says what went wrong.
  const int orientation = out_of_process ? 1 : upright_orientation(src, true);
  int width = 0, height = 0, fit_width = 0, fit_height = 0;
  // Only the in-process path measures the picture. The worker reads the file itself, so for it
  // width and height stay 0 until the read-back below.
  if (!out_of_process) {
    if (!picture_size(src, orientation, &width, &height)) return 1;
    if (!fit_size(width, height, max_width, max_height, &fit_width, &fit_height))
      return fail("a box of " + box + " is too small for the " + std::to_string(width) + " x " +
                  std::to_string(height) + " picture '" + src + "': a side would be 0");
  }

  // A profile to keep (iCCP) also needs the whole-picture path: ResizeImageToFile writes none.
  bool keeps_profile = false;
  // A profile is looked for only when nothing else forces the whole-picture path: upright,
  // in-process and not stripping.
  if (orientation == 1 && !out_of_process && !settings().strip) {
    // A positive return from ImageGetMetadata with no buffer is taken to mean an ICC profile is
    // present.
    ImageHandle probe;
    keeps_profile = ImageReadMetadata(probe.get(), wide_ptr(to_wide(src))) == 1 &&
                    ImageGetMetadata(probe.get(), ZQ_METADATA_ICC, nullptr, 0) > 0;
  }
  // A turned picture or one with a profile goes through the whole-picture path. Its size comes
  // from fit_size on the shown sides, so it matches what ResizeImageToFile would produce.
  if (orientation != 1 || keeps_profile) {
    // Turned first, then the library's steps: the whole picture, ippResize mode 0 into the same
    // size, PNG; the pixels ResizeImageToFile writes for the upright picture, with its profile.
    LoadOptions options;
    options.upright_by_default = true;
    ImageHandle source(load_image(src, options));
    if (!source) return 1;
    ImageHandle result;
    if (!ImageAllocate(result.get(), fit_width, fit_height, 32))
      return fail("cannot allocate the result");
    // Mode 0 is the filter the help text names for ResizeImageToFile's own steps, so the pixels
    // agree with the direct path.
    if (!ippResize(source.get(), result.get(), 0)) return fail_call("ippResize failed", "");
    if (!save_image(result.get(), dst)) return 1;
    note(dst + ": " + std::to_string(fit_width) + " x " + std::to_string(fit_height) + " PNG" +
         (orientation != 1 ? ", turned upright" : ""));
    return 0;
  }
  // The library writes to file.temp_path(). dst is touched only by commit, after the result has
  // been read back.
  PendingFile file(dst);
  if (!file.prepare()) return 1;
  // Kept in named strings so the pointers wide_ptr returns stay valid across both library calls
  // and the read-back.
  const std::u16string wide_src = to_wide(src);
  const std::u16string wide_dst = to_wide(file.temp_path());
  if (out_of_process) {
    // The worker's return only says whether it started. Comparing the file's identity before and
    // after is what shows a new file arrived.
    const std::string before = file_identity(file.temp_path());
    if (!ResizeImageToFileOutOfProcess(wide_ptr(wide_src), wide_ptr(wide_dst), max_width,
                                       max_height))
      return fail("could not start DarorOvuv.exe (it must lie beside qorimg)");
    const std::string after = file_identity(file.temp_path());
    // Empty after means no file was written. An unchanged identity means the old file is still
    // there.
    if (after.empty() || after == before)
      return fail("DarorOvuv.exe did not write '" + dst + "' (see its message above)");
  } else if (!ResizeImageToFile(wide_ptr(wide_src), wide_ptr(wide_dst), max_width, max_height)) {
    return fit_failure(src, dst, file.temp_path());
  }
  // Reading the header back confirms the file is a picture and gives the sizes reported, including
  // on the worker path.
  if (GetImageInfo(wide_ptr(wide_dst), &width, &height) != 1)
    return fail("'" + dst + "' was written but cannot be read back");
  if (!file.commit()) return 1;
  note(dst + ": " + std::to_string(width) + " x " + std::to_string(height) + " PNG" +
       (out_of_process ? " (by DarorOvuv.exe)" : ""));
  return 0;
}

// The size of a thumbnail in a box: the picture's shape kept, the side that meets the box exactly
// the box's, the other rounded to the nearest pixel (at least 1).
void thumbnail_size(int width, int height, int box_width, int box_height, int* out_width,
                    int* out_height) {
  // Compares box_width/width against box_height/height by cross-multiplying in 64 bits, because
  // sides up to 32768 times large pictures overflow int.
  if (int64_t{box_width} * height <= int64_t{box_height} * width) {
    *out_width = box_width;
    *out_height = static_cast<int>(
        std::max<int64_t>(1, (int64_t{2} * box_width * height + width) / (int64_t{2} * width)));
  } else {
    *out_height = box_height;
    *out_width = static_cast<int>(
        std::max<int64_t>(1, (int64_t{2} * box_height * width + height) / (int64_t{2} * height)));
  }
}

// The argument list is fixed: IN, OUT, --size and its value, in that order.
int cmd_thumb(const std::vector<std::string>& args) {
  if (args.size() != 4 || args[2] != "--size")
    return fail("thumb takes IN OUT --size N (or WxH); try 'qorimg thumb --help'");
  int box_width = 0, box_height = 0;
  // An x or X means a W x H box; a lone number N means an N x N box.
  if (args[3].find_first_of("xX") != std::string::npos) {
    if (!parse_size(args[3], "size", &box_width, &box_height)) return 1;
  } else {
    if (!parse_int(args[3], "size", &box_width)) return 1;
    box_height = box_width;
  }
  if (box_width < 1 || box_height < 1 || box_width > 32768 || box_height > 32768)
    return fail("size must be 1 to 32768 pixels a side");
  const std::string& src = args[0];
  if (!check_input_file(src)) return 1;
  const int orientation = upright_orientation(src, true);
  int width = 0, height = 0;
  if (!picture_size(src, orientation, &width, &height)) return 1;
  int thumb_width = 0, thumb_height = 0;
  thumbnail_size(width, height, box_width, box_height, &thumb_width, &thumb_height);
  // Decoded at the smallest scale still covering the thumbnail, sides as stored.
  LoadOptions options;
  options.upright_by_default = true;
  // The decoder works on the picture as stored, before it is turned, so the minimum is given in
  // stored sides. A 150 x 200 thumbnail of an orientation-6 photo asks for at least 200 x 150.
  options.min_width = swaps_sides(orientation) ? thumb_height : thumb_width;
  options.min_height = swaps_sides(orientation) ? thumb_width : thumb_height;
  ImageHandle source(load_image(src, options));
  if (!source) return 1;
  ImageHandle result;
  if (!ImageAllocate(result.get(), thumb_width, thumb_height, 32))
    return fail("cannot allocate the result");
  // The decoded picture, at whatever reduced scale it came, is resized exactly to the thumbnail's
  // size.
  if (!ippResize(source.get(), result.get(), 0)) return fail_call("ippResize failed", "");
  if (!save_image(result.get(), args[1])) return 1;
  note(args[1] + ": " + std::to_string(thumb_width) + " x " + std::to_string(thumb_height));
  return 0;
}

// Registers the command under its name, usage line, one-line summary, help text and handler.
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
                "OUT as PNG (its name must end in .png; with --out-dir the results are .png).\n"
                "A photo whose EXIF orientation says it is stored turned is turned upright\n"
                "first (--no-auto-orient keeps it as stored); it, and a picture carrying an\n"
                "ICC profile, are decoded whole and resized the same way, the profile kept\n"
                "(iCCP; not with --strip). Other pictures go through ResizeImageToFile itself,\n"
                "which decodes a JPEG a strip at a time.\n"
                "OUT is replaced only once the whole new file is written. A failure names its\n"
                "cause: the source, the box or the destination. --out-of-process does the work\n"
                "in the DarorOvuv.exe worker beside qorimg (ResizeImageToFileOutOfProcess),\n"
                "which reads photos as stored. --quality does not apply. For a fast thumbnail\n"
                "see 'qorimg thumb'.",
                cmd_fit});
QORIMG_COMMAND({"thumb", "thumb IN OUT --size N",
                "a thumbnail, fast: JPEG decoded at a reduced scale, then resized",
                "Makes a thumbnail of IN that fits an N x N box (or W x H with --size WxH): the\n"
                "picture's shape kept, its long side N. A JPEG is decoded at the smallest of\n"
                "the decoder's scales 1/8 .. 8/8 still at least the thumbnail's size\n"
                "(ImageLoadScaled), then resized exactly with the antialiased linear filter\n"
                "(ippResize mode 0). Photos are turned upright by their EXIF orientation\n"
                "(--no-auto-orient keeps them as stored); the result keeps the source's ICC\n"
                "profile, and a JPEG result its EXIF block (orientation 1 when turned, no EXIF\n"
                "thumbnail); --strip drops them. OUT's extension gives the format.\n"
                "The bytes are not those of 'fit', which decodes every pixel and rounds sizes\n"
                "down to even; they are the same at every processor level and thread count.",
                cmd_thumb});

// The sample carries no EXIF block: the EXIF step reads exif-photo.jpg, the sample with one
// (camera settings and a thumbnail; cli/demo/make_exif_photo.py).
bool demo_exif(DemoContext& demo) {
  // The copy in the output folder is used, so the figure's command runs as printed from there.
  const std::string photo = demo.out_dir + "/exif-photo.jpg";
  // demo.run prints the command, runs it, and records it under the next figure.
  if (demo.run({"exif", photo, "--thumbnail", demo.out_dir + "/exif-thumbnail.png"}) != 0)
    return false;
  ExifInfo info;
  std::memset(&info, 0, sizeof info);
  // Read again directly for the caption's values. A null thumbnail pointer asks for none.
  if (GetExifInfo(wide_ptr(to_wide(photo)), &info, nullptr) != 1) return false;
  // snprintf truncates to the 400 bytes if the camera texts are long.
  char note[400];
  std::snprintf(note, sizeof note,
                "GetExifInfo of exif-photo.jpg (the sample with an EXIF block): %s %s, taken %s, "
                "%d x %d, 1/%.0f s at f/%g, ISO %d, %g mm; right, its embedded thumbnail.",
                field_text(info.make).c_str(), field_text(info.model).c_str(),
                field_text(info.dateTimeOriginal).c_str(), info.width, info.height,
                info.exposureTime > 0 ? 1.0 / info.exposureTime : 0.0, info.fNumber, info.isoSpeed,
                info.focalLength);
  // The figure takes every command recorded since the previous figure, here the exif command
  // above.
  demo.add_figure("exif", {"exif-photo.jpg"}, {"exif-thumbnail.png"}, note);
  return true;
}
// Order 700 sets this step's place when cmd_demo stable-sorts the steps by order.
QORIMG_DEMO({"exif", 700, demo_exif});

bool demo_fit(DemoContext& demo) {
  // In-process into 300 x 300. The caption below states the 300 x 224 this gives for the sample.
  if (demo.run({"fit", demo.sample, demo.out_dir + "/fit.png", "--box", "300x300"}) != 0)
    return false;
  // The same sample through the worker into a tall 160 x 400 box.
  if (demo.run({"fit", demo.sample, demo.out_dir + "/fit-worker.png", "--box", "160x400",
                "--out-of-process"}) != 0)
    return false;
  // The size command reads fit.png back, so this figure shows three command lines.
  if (demo.run({"size", demo.out_dir + "/fit.png"}) != 0) return false;
  // The title "fit, size" becomes the heading "qorimg fit, qorimg size" on the demo page.
  demo.add_figure("fit, size", {"sample.jpg"}, {"fit.png", "fit-worker.png"},
                  "ResizeImageToFile into a 300 x 300 box (300 x 224: the shape kept, each side "
                  "even), and ResizeImageToFileOutOfProcess into 160 x 400 by the DarorOvuv.exe "
                  "worker.");
  return true;
}
// Order 710 places this step right after the exif step.
QORIMG_DEMO({"fit", 710, demo_fit});

}  // namespace
}  // namespace qorimg
