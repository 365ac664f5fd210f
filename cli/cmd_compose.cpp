// Commands of compositing and the bitmap utilities: compose, alpha, black-on-transparent, to32,
// merge and frame.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {
namespace {

// Positional arguments and "--name value" options.
struct Arguments {
  // Words that do not start with "--", in the order given.
  std::vector<std::string> positional;
  // Each known option with the word after it, kept in order; a repeated option is stored each time
  // it appears.
  std::vector<std::pair<std::string, std::string>> options;
  // False once a word fails to parse. The message has already been printed, and parsing stopped at
  // that word.
  bool ok = true;

  // names lists the accepted options without their dashes. Any word starting with "--" is an
  // option and always takes the next word as its value, even when that word also starts with "--".
  Arguments(const std::vector<std::string>& args, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i].rfind("--", 0) != 0) {
        positional.push_back(args[i]);
        continue;
      }
      const std::string name = args[i].substr(2);
      bool known = false;
      for (const std::string& n : names)
        known = known || n == name;
      // An unknown name, or a known one that is the last word, prints one message and ends
      // parsing. What was gathered so far stays, but ok is false.
      if (!known || i + 1 >= args.size()) {
        fail(known ? "option --" + name + " needs a value" : "unknown option '" + args[i] + "'");
        ok = false;
        return;
      }
      options.emplace_back(name, args[++i]);
    }
  }
  // Returns the value of the last occurrence, so "--at 1,2 --at 3,4" gives "3,4", and null when
  // the option is absent. The pointer points into options and lives as long as this object.
  const std::string* option(const std::string& name) const {
    const std::string* value = nullptr;
    for (const auto& [n, v] : options)
      if (n == name) value = &v;
    return value;
  }
};

// "a,b,c" into exactly `count` integers.
bool parse_list(const std::string& text, const char* what, std::size_t count, int* values) {
  std::size_t start = 0;
  // Each field ends at the next comma except the last, which must have none. With count 2,
  // "240,180" gives 240 and 180; "1,2,3" fails at the second field because a comma follows it, and
  // "1" fails at the first because none does.
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t comma = text.find(',', start);
    const bool last = i + 1 == count;
    if (last != (comma == std::string::npos)) {
      fail(std::string("bad ") + what + " '" + text + "': expected " + std::to_string(count) +
           " comma-separated integers");
      return false;
    }
    // parse_int prints its own error. On the last field, substr runs to the end of the text.
    if (!parse_int(text.substr(start, last ? std::string::npos : comma - start), what, &values[i]))
      return false;
    // After the last field, comma is npos and this wraps to 0, but the loop ends there.
    start = comma + 1;
  }
  return true;
}

struct OperationName {
  const char* name;
  int code;
};
// The names --op accepts and the code each maps to. Code 0 is the plain composition of
// ImageAlphaComp; the others go to ImageAlphaCompEx.
constexpr OperationName kOperations[] = {
    {"over", 0},       {"in", 1},          {"out", 2},         {"atop", 3},
    {"xor", 4},        {"plus", 5},        {"over-premul", 6}, {"in-premul", 7},
    {"out-premul", 8}, {"atop-premul", 9}, {"xor-premul", 10}, {"plus-premul", 11},
};

int cmd_compose(const std::vector<std::string>& args) {
  const Arguments parsed(args, {"at", "op"});
  if (!parsed.ok) return 1;
  // --at is required. --op is optional and gives code 0 when absent.
  if (parsed.positional.size() != 3 || parsed.option("at") == nullptr)
    return fail("compose takes BG OVERLAY OUT --at X,Y; try 'qorimg compose --help'");
  int at[2];
  if (!parse_list(*parsed.option("at"), "position", 2, at)) return 1;
  int op = 0;
  if (const std::string* name = parsed.option("op")) {
    // -1 marks a name not found; a matching entry overwrites it with its code.
    op = -1;
    for (const OperationName& o : kOperations)
      if (*name == o.name) op = o.code;
    if (op < 0) {
      std::string names;
      for (const OperationName& o : kOperations)
        names += std::string(names.empty() ? "" : ", ") + o.name;
      return fail("unknown operation '" + *name + "': " + names);
    }
  }
  ImageHandle background(load_image(parsed.positional[0]));
  if (!background) return 1;
  ImageHandle overlay(load_image(parsed.positional[1]));
  if (!overlay) return 1;
  // Code 0, whether from a missing --op or from "--op over", goes through ImageAlphaComp; every
  // other code goes through ImageAlphaCompEx. BG is changed in place and then saved as OUT.
  const int ok = op == 0 ? ImageAlphaComp(background.get(), overlay.get(), at[0], at[1])
                         : ImageAlphaCompEx(background.get(), overlay.get(), at[0], at[1], op);
  if (!ok) return fail_call("the composition failed", "does the overlay overlap?");
  return save_image(background.get(), parsed.positional[2]) ? 0 : 1;
}

int cmd_alpha(const std::vector<std::string>& args) {
  const Arguments parsed(args, {"value"});
  if (!parsed.ok) return 1;
  if (parsed.positional.size() != 2 || parsed.option("value") == nullptr)
    return fail("alpha takes IN OUT --value A; try 'qorimg alpha --help'");
  int value = 0;
  if (!parse_int(*parsed.option("value"), "alpha value", &value)) return 1;
  // Checked before the cast to uint8_t, so 256 or -1 is refused instead of wrapping.
  if (value < 0 || value > 255) return fail("alpha value must be 0 to 255");
  ImageHandle image(load_image(parsed.positional[0]));
  if (!image) return 1;
  // Works in place on the loaded image's raw pixel bits and header.
  DIChangeAlphaWithValue(static_cast<uint8_t*>(ImageGetBits(image.get())),
                         ImageGetHeader(image.get()), static_cast<uint8_t>(value));
  return save_image(image.get(), parsed.positional[1]) ? 0 : 1;
}

int cmd_black_on_transparent(const std::vector<std::string>& args) {
  if (args.size() != 3)
    return fail("black-on-transparent takes IN MASK OUT; try 'qorimg black-on-transparent --help'");
  ImageHandle image(load_image(args[0]));
  if (!image) return 1;
  ImageHandle mask(load_image(args[1]));
  if (!mask) return 1;
  // The mask may be larger than IN in either direction but not smaller.
  if (ImageGetWidth(mask.get()) < ImageGetWidth(image.get()) ||
      ImageGetHeight(mask.get()) < ImageGetHeight(image.get()))
    return fail("the mask must be at least as wide and as high as IN");
  DIMakeBlackOnTransPixel(image.get(), mask.get());
  return save_image(image.get(), args[2]) ? 0 : 1;
}

// memcpy lets offset be unaligned. The four bytes are taken in host order, which matches BMP's
// little-endian fields on little-endian hosts. The caller keeps offset + 4 within bytes.
uint32_t read_u32(const std::vector<uint8_t>& bytes, std::size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

// What the header of a BMP file says about its fourth byte at 32 bits per pixel.
struct StoredAlpha {
  // These defaults stay when the file is rejected. All three are set only after the header passes
  // its layout checks.
  bool alpha_mask = false;  // bit fields with an alpha mask: the fourth byte is alpha
  bool bit_fields = false;  // bit fields without one: the fourth byte is unused
  bool byte_order = true;   // 32-bit masks, if any, are the bytes blue, green, red
};

// A BMP file at its own depth (1, 4, 8, 16, 24 or 32 bits, uncompressed), colour table included;
// null after printing an error.
void* load_bmp_as_stored(const std::string& path, StoredAlpha* alpha) {
  if (!check_input_file(path)) return nullptr;  // a FIFO would never end the read below
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  // 54 bytes hold the 14-byte file header and a 40-byte info header, the least this reader
  // accepts.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
    fail("'" + path + "' is not a BMP file");
    return nullptr;
  }
  // Standard BMP fields: the pixel data offset at 10, the info header size at 14, the width and
  // signed height at 18 and 22, bits per pixel at 28, compression at 30, and colours used at 46.
  const uint32_t pixels_at = read_u32(bytes, 10);
  const uint32_t header_bytes = read_u32(bytes, 14);
  const auto width = static_cast<int32_t>(read_u32(bytes, 18));
  const auto stored_height = static_cast<int32_t>(read_u32(bytes, 22));
  const int depth = bytes[28] | bytes[29] << 8;
  const uint32_t compression = read_u32(bytes, 30);
  const uint32_t colours_used = read_u32(bytes, 46);
  // Widened to 64 bits before negating, so the most negative 32-bit height cannot overflow. A
  // negative stored height means the rows are stored top row first.
  const int64_t height = stored_height < 0 ? -int64_t{stored_height} : stored_height;
  // Uncompressed rows only (bit fields on 16 and 32 bits keep the stored bytes).
  if (header_bytes < 40 || width < 1 || width > 65535 || height < 1 || height > 65535 ||
      !(compression == 0 || (compression == 3 && depth >= 16))) {
    fail("'" + path + "': unsupported BMP layout");
    return nullptr;
  }
  // Masks from byte 40 of the info header; the alpha mask (the fourth) only in headers that hold
  // it.
  // (A file too short to hold all four is judged as having no masks there.)
  alpha->bit_fields = compression == 3;
  // Bytes 54 to 69 hold the red, green, blue and alpha masks, so masks count as present only when
  // the file has all 70 bytes.
  const bool masks_present = compression == 3 && bytes.size() >= 14 + 56;
  // The alpha mask sits at info offset 52. It counts only when the info header is at least 56
  // bytes and the mask is nonzero.
  alpha->alpha_mask = masks_present && header_bytes >= 56 && read_u32(bytes, 14 + 52) != 0;
  // True without masks or below 32 bits. With masks at 32 bits, it needs red 0xFF0000, green
  // 0xFF00 and blue 0xFF, the masks under which the bytes are blue, green, red.
  alpha->byte_order = !masks_present || depth != 32 ||
                      (read_u32(bytes, 54) == 0xFF0000 && read_u32(bytes, 58) == 0xFF00 &&
                       read_u32(bytes, 62) == 0xFF);
  // Rows are padded to a multiple of 4 bytes: width 254 gives (254 + 31) / 32 * 4 = 32 bytes at 1
  // bit and 256 bytes at 8 bits. Caps of 65535 on width and height keep stride * height within 64
  // bits.
  const int64_t stride = ((int64_t{width} * depth + 31) / 32) * 4;
  // pixels_at is checked first so the subtraction cannot wrap. Then every stored row must fit
  // after the pixel offset.
  if (pixels_at > bytes.size() ||
      stride * height > static_cast<int64_t>(bytes.size() - pixels_at)) {
    fail("'" + path + "': truncated BMP file");
    return nullptr;
  }
  // Destroys the image on every early return below; release hands it to the caller.
  std::unique_ptr<void, void (*)(void*)> image(ImageCreate(), ImageDestroy);
  // A false result is read as a depth the library cannot hold.
  if (!ImageAllocate(image.get(), width, static_cast<int>(height), depth)) {
    fail("'" + path + "': " + std::to_string(depth) + " bits per pixel are not supported");
    return nullptr;
  }
  if (depth <= 8) {
    // A colours-used count of 0, or one at or above 2^depth, means a full table. At depth 4, a
    // count of 0 gives 16 entries and a count of 5 gives 5.
    const uint32_t entries =
        colours_used != 0 && colours_used < (1u << depth) ? colours_used : 1u << depth;
    // The table follows the 14-byte file header and an info header of the size the file gives. It
    // must end by the pixel offset.
    const std::size_t table_at = 14 + std::size_t{header_bytes};
    if (table_at + 4 * std::size_t{entries} > pixels_at) {
      fail("'" + path + "': truncated colour table");
      return nullptr;
    }
    std::memcpy(static_cast<uint8_t*>(ImageGetHeader(image.get())) + 40, &bytes[table_at],
                4 * std::size_t{entries});
  }
  auto* bits = static_cast<uint8_t*>(ImageGetBits(image.get()));
  const int pitch = ImageGetPitch(image.get());
  for (int64_t row = 0; row < height; ++row) {
    // Stored bottom-up for a positive height, top-down for a negative one.
    const int64_t memory_row = stored_height > 0 ? row : height - 1 - row;
    // Each row copies stride bytes, padding included.
    std::memcpy(bits + memory_row * pitch, &bytes[pixels_at + row * stride],
                static_cast<std::size_t>(stride));
  }
  return image.release();
}

// extension must be given in lower case. The path's tail is lowered byte by byte, so "PIC.BMP"
// matches ".bmp", and a path shorter than the extension never matches.
bool has_extension(const std::string& path, const char* extension) {
  const std::size_t n = std::strlen(extension);
  if (path.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i])
      return false;
  return true;
}

// The fourth byte of every pixel of a 32-bit image set to 255.
void make_opaque(void* image) {
  // Expects 4 bytes per pixel, with rows pitch bytes apart.
  auto* bits = static_cast<uint8_t*>(ImageGetBits(image));
  for (int y = 0; y < ImageGetHeight(image); ++y)
    for (int x = 0; x < ImageGetWidth(image); ++x)
      bits[std::size_t(y) * ImageGetPitch(image) + 4 * std::size_t(x) + 3] = 255;
}

// True when any pixel of a 32-bit image has a fourth byte other than 0.
bool any_fourth_byte(void* image) {
  const auto* bits = static_cast<const uint8_t*>(ImageGetBits(image));
  for (int y = 0; y < ImageGetHeight(image); ++y)
    for (int x = 0; x < ImageGetWidth(image); ++x)
      if (bits[std::size_t(y) * ImageGetPitch(image) + 4 * std::size_t(x) + 3] != 0) return true;
  return false;
}

int cmd_to32(const std::vector<std::string>& args) {
  if (args.size() != 2) return fail("to32 takes IN OUT; try 'qorimg to32 --help'");
  // The extension alone picks the reader: a .bmp file goes through load_bmp_as_stored at its
  // stored depth, and any other file through load_image. stored is read only on the .bmp path.
  const bool bmp = has_extension(args[0], ".bmp");
  StoredAlpha stored;
  ImageHandle source(bmp ? load_bmp_as_stored(args[0], &stored) : load_image(args[0]));
  if (!source) return 1;
  // The depth printed and tested below is the source's depth, before conversion.
  const int depth = ImageGetBitCount(source.get());
  std::printf("%s: %d x %d, %d bits per pixel\n", args[0].c_str(), ImageGetWidth(source.get()),
              ImageGetHeight(source.get()), depth);
  ImageHandle converted(ConvertImgTo32B(source.get()));
  if (!converted) return fail("ConvertImgTo32B gave no image");
  // The converted image can exist without pixels. The message ties this to widths under 4, since
  // the width is cut to a multiple of 4.
  if (ImageGetBits(converted.get()) == nullptr)
    return fail("the converted image has no pixels (narrower than 4 pixels?)");
  // ConvertImgTo32B copies a 32-bit pixel's fourth byte as alpha. The file's header says
  // whether it is alpha: not with bit fields lacking an alpha mask, and in an uncompressed file
  // only when some pixel uses it (most writers leave it 0). Such files come out opaque, as any
  // decoded file does.
  if (bmp && depth == 32 && !stored.alpha_mask &&
      (stored.bit_fields || !any_fourth_byte(converted.get())))
    make_opaque(converted.get());
  // This is only reported; the bytes are not reordered.
  if (bmp && depth == 32 && !stored.byte_order)
    std::printf(
        "note: the file's colour masks are not the bytes blue, green, red; ConvertImgTo32B "
        "copies the bytes as they are\n");
  if (bmp && depth == 16)
    std::printf(
        "note: 16-bit pixels are converted by ConvertImgTo32B's byte rule (the pixel's two bytes "
        "and the next one as blue, green, red), not as 5-5-5 colour\n");
  std::printf("converted: %d x %d, 32 bits per pixel\n", ImageGetWidth(converted.get()),
              ImageGetHeight(converted.get()));
  return save_image(converted.get(), args[1]) ? 0 : 1;
}

int cmd_frame(const std::vector<std::string>& args) {
  const Arguments parsed(args, {"colour", "color", "margin"});
  if (!parsed.ok) return 1;
  // --colour wins when both spellings are given.
  const std::string* colour_text =
      parsed.option("colour") != nullptr ? parsed.option("colour") : parsed.option("color");
  if (parsed.positional.size() != 2 || colour_text == nullptr || parsed.option("margin") == nullptr)
    return fail("frame takes IN OUT --colour COLOUR --margin N; try 'qorimg frame --help'");
  Colour parsed_colour;
  if (!parse_colour(*colour_text, "colour", &parsed_colour)) return 1;
  // The library takes the colour in the pixels' byte order: blue, green, red, alpha.
  int colour[4] = {parsed_colour.blue, parsed_colour.green, parsed_colour.red, parsed_colour.alpha};
  int margin = 0;
  if (!parse_int(*parsed.option("margin"), "margin", &margin)) return 1;
  // 0 is accepted; the help text says it copies IN.
  if (margin < 0 || margin > 1000) return fail("margin must be 0 to 1000");
  ImageHandle source(load_image(parsed.positional[0]));
  if (!source) return 1;
  ImageHandle frame;
  if (!MakeImageFrame(frame.get(), source.get(), colour, margin))
    return fail_call("MakeImageFrame failed", "");
  return save_image(frame.get(), parsed.positional[1]) ? 0 : 1;
}

int cmd_merge(const std::vector<std::string>& args) {
  const Arguments parsed(args, {"size"});
  if (!parsed.ok) return 1;
  if (parsed.positional.size() != 3 || parsed.option("size") == nullptr)
    return fail("merge takes LEFT RIGHT OUT --size WxH; try 'qorimg merge --help'");
  int width = 0, height = 0;
  if (!parse_size(*parsed.option("size"), "size", &width, &height)) return 1;
  // At least 2 wide so each half gets a column. The 16384 cap bounds the canvas allocated below.
  if (width < 2 || height < 1 || width > 16384 || height > 16384)
    return fail("size must be 2x1 to 16384x16384");
  ImageHandle left(load_image(parsed.positional[0]));
  if (!left) return 1;
  ImageHandle right(load_image(parsed.positional[1]));
  if (!right) return 1;
  ImageHandle merged;
  // The canvas starts opaque black, so any area that neither scaled image covers stays black.
  ImageAllocate(merged.get(), width, height, 32);
  ImageFill(merged.get(), 0xFF000000);
  if (!HarfMergeImage(merged.get(), left.get(), right.get()))
    return fail_call("HarfMergeImage failed", "");
  return save_image(merged.get(), parsed.positional[2]) ? 0 : 1;
}

QORIMG_COMMAND({"compose", "compose BG OVERLAY OUT --at X,Y [--op NAME]",
                "alpha-compose an overlay onto a background (ImageAlphaComp/Ex)",
                "Places OVERLAY's top-left corner at column X, row Y of BG (negative values\n"
                "allowed), composes the overlap into BG and writes it to OUT. --op is one of\n"
                "over (the default), in, out, atop, xor, plus and their premultiplied forms\n"
                "over-premul, in-premul, out-premul, atop-premul, xor-premul, plus-premul.\n"
                "For in and out the background is kept inside or outside the overlay's\n"
                "coverage. Colour comes out premultiplied by the result's alpha.",
                cmd_compose});
QORIMG_COMMAND({"alpha", "alpha IN OUT --value A",
                "set every pixel's alpha (DIChangeAlphaWithValue)",
                "Sets the alpha byte of every pixel of IN to A (0 to 255); colour is unchanged.",
                cmd_alpha});
QORIMG_COMMAND({"black-on-transparent", "black-on-transparent IN MASK OUT",
                "opaque black where a mask is transparent (DIMakeBlackOnTransPixel)",
                "Paints IN opaque black wherever MASK's pixel has alpha 0 (rows matched in\n"
                "memory order, bottom row first). MASK must be at least as large as IN.",
                cmd_black_on_transparent});
QORIMG_COMMAND({"to32", "to32 IN OUT", "convert to 32 bits per pixel (ConvertImgTo32B)",
                "Converts IN to 32 bits per pixel. A .bmp file is read at its stored depth\n"
                "(1, 4 or 8 bits with its colour table, 16, 24 or 32 bits); other files are\n"
                "decoded to 32 bits first. Palettes are expanded, alpha is 255 below 32 bits\n"
                "and in 32-bit files whose header gives the fourth byte no alpha meaning, and\n"
                "the width is cut to a multiple of 4. 16-bit files follow the export's byte\n"
                "rule, not 5-5-5 colour (a note says so).",
                cmd_to32});
QORIMG_COMMAND({"merge", "merge LEFT RIGHT OUT --size WxH",
                "two images side by side (HarfMergeImage)",
                "Makes an opaque black W x H image and draws LEFT into its left half and RIGHT\n"
                "into its right half, each scaled to fit with its aspect ratio kept, centred.",
                cmd_merge});
QORIMG_COMMAND(
    {"frame", "frame IN OUT --colour COLOUR --margin N",
     "frame layer around an image's opaque shape (MakeImageFrame)",
     "Makes a layer N pixels larger than IN on every side holding COLOUR (#RRGGBB[AA]\n"
     "or R,G,B[,A]; --color also; its alpha at full strength) over IN's opaque silhouette (alpha\n"
     "above 50), widened by N and smoothed, with soft edges. IN itself is not drawn\n"
     "in; lay it over the layer at (N, N). N = 0 copies IN.",
     cmd_frame});

// ---- Demo ----

void put_u16(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  // Writes little-endian whatever the host, the order in which BMP fields are stored.
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void put_u32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A palette BMP of width x height at `depth` bits, pixel (x, y) (top row first) = index(x, y).
bool write_palette_bmp(const std::string& path, int width, int height, int depth,
                       const std::vector<uint32_t>& palette, int (*index)(int x, int y)) {
  // The same 4-byte row padding load_bmp_as_stored expects.
  const int stride = ((width * depth + 31) / 32) * 4;
  const std::size_t table = 4 * palette.size();
  // Zero-filled, so compression at offset 30 stays 0, row padding stays zero, and the bit packing
  // below can OR into each byte.
  std::vector<uint8_t> bytes(54 + table + std::size_t(stride) * height, 0);
  bytes[0] = 'B', bytes[1] = 'M';
  // Offset 2 holds the file size and 10 the pixel offset: the 14-byte file header and 40-byte info
  // header, then the table.
  put_u32(bytes, 2, static_cast<uint32_t>(bytes.size()));
  put_u32(bytes, 10, static_cast<uint32_t>(54 + table));
  put_u32(bytes, 14, 40);
  put_u32(bytes, 18, width);
  put_u32(bytes, 22, height);
  put_u16(bytes, 26, 1);
  put_u16(bytes, 28, depth);
  // Colours used is the table's length; load_bmp_as_stored reads it back to size the table.
  put_u32(bytes, 46, static_cast<uint32_t>(palette.size()));
  for (std::size_t i = 0; i < palette.size(); ++i)
    put_u32(bytes, 54 + 4 * i, palette[i]);
  for (int row = 0; row < height; ++row) {
    uint8_t* line = &bytes[54 + table + std::size_t(stride) * row];
    // File row 0 is the bottom picture row: with height 96 it holds y = 95.
    const int y = height - 1 - row;  // bottom-up
    for (int x = 0; x < width; ++x) {
      const int bit = x * depth;
      // Packs pixels high bits first: at 1 bit, x = 3 shifts by 8 - 1 - 3 = 4, and at 8 bits the
      // shift is always 0. index must be below 2^depth, and depth must divide 8 so that a pixel
      // stays within one byte.
      line[bit / 8] |= static_cast<uint8_t>(index(x, y) << (8 - depth - bit % 8));
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // True when opening and writing left the stream good.
  return static_cast<bool>(out);
}

bool demo_compose(DemoContext& demo) {
  const std::string overlay = demo.out_dir + "/overlay.png";
  // Needs sample.png and overlay.png already in out_dir. Both runs read the same inputs and write
  // separate outputs.
  if (demo.run({"compose", demo.out_dir + "/sample.png", overlay, demo.out_dir + "/compose.png",
                "--at", "240,180"}) != 0)
    return false;
  if (demo.run({"compose", demo.out_dir + "/sample.png", overlay, demo.out_dir + "/compose-in.png",
                "--at", "240,180", "--op", "in"}) != 0)
    return false;
  demo.add_figure("compose", {"sample.png", "overlay.png"}, {"compose.png", "compose-in.png"},
                  "ImageAlphaComp: the overlay over the sample at (240, 180); ImageAlphaCompEx "
                  "with in: the sample kept inside the overlay's coverage only there.");
  return true;
}
QORIMG_DEMO({"compose", 600, demo_compose});

bool demo_alpha(DemoContext& demo) {
  const std::string overlay = demo.out_dir + "/overlay.png";
  if (demo.run({"alpha", overlay, demo.out_dir + "/alpha.png", "--value", "128"}) != 0)
    return false;
  // The overlay is its own mask, so the sizes match and its own fully transparent pixels turn
  // black.
  if (demo.run({"black-on-transparent", overlay, overlay,
                demo.out_dir + "/black-on-transparent.png"}) != 0)
    return false;
  demo.add_figure("alpha, black-on-transparent", {"overlay.png"},
                  {"alpha.png", "black-on-transparent.png"},
                  "DIChangeAlphaWithValue: the overlay at alpha 128 everywhere; "
                  "DIMakeBlackOnTransPixel: its fully transparent pixels made opaque black.");
  return true;
}
QORIMG_DEMO({"alpha", 610, demo_alpha});

bool demo_to32(DemoContext& demo) {
  std::vector<uint32_t> palette;
  for (int i = 0; i < 256; ++i) {
    // 256 entries of the form 0x00RRGGBB, which put_u32 lays out as blue, green, red, 0, the BMP
    // table order.
    const int r = i < 128 ? 2 * i : 255, g = (i * 3) & 255, b = 255 - i;
    palette.push_back(static_cast<uint32_t>(r << 16 | g << 8 | b));
  }
  const std::string eight = demo.out_dir + "/palette8.bmp";
  const std::string one = demo.out_dir + "/palette1.bmp";
  // Both pictures are 254 wide, not a multiple of 4, so the results are cut to 252. The 8-bit
  // picture is a diagonal ramp through the palette; the 1-bit one is a two-colour checkerboard of
  // 12-pixel squares.
  if (!write_palette_bmp(eight, 254, 96, 8, palette, [](int x, int y) { return (x + y) & 255; }) ||
      !write_palette_bmp(one, 254, 96, 1, {0x202060, 0xF0E0A0},
                         [](int x, int y) { return ((x / 12) ^ (y / 12)) & 1; }))
    return false;
  if (demo.run({"to32", eight, demo.out_dir + "/to32-8bit.png"}) != 0) return false;
  if (demo.run({"to32", one, demo.out_dir + "/to32-1bit.png"}) != 0) return false;
  demo.add_figure("to32", {"palette8.bmp", "palette1.bmp"}, {"to32-8bit.png", "to32-1bit.png"},
                  "ConvertImgTo32B of an 8-bit and a 1-bit palette BMP, 254 pixels wide: the "
                  "results are 252 wide, every pixel of the 1-bit rows converted.");
  return true;
}
QORIMG_DEMO({"to32", 620, demo_to32});

bool demo_merge(DemoContext& demo) {
  const std::string overlay = demo.out_dir + "/overlay.png";
  // Both images are scaled into halves of a 960 x 360 canvas.
  if (demo.run({"merge", demo.out_dir + "/sample.png", overlay, demo.out_dir + "/merge.png",
                "--size", "960x360"}) != 0)
    return false;
  demo.add_figure("merge", {"sample.png", "overlay.png"}, {"merge.png"},
                  "HarfMergeImage: the sample and the overlay side by side in 960 x 360.");
  return true;
}
QORIMG_DEMO({"merge", 630, demo_merge});

bool demo_frame(DemoContext& demo) {
  const std::string overlay = demo.out_dir + "/overlay.png";
  // A 12-pixel margin in #FFC828 around the overlay's opaque shape.
  if (demo.run({"frame", overlay, demo.out_dir + "/frame.png", "--colour", "#FFC828", "--margin",
                "12"}) != 0)
    return false;
  demo.add_figure("frame", {"overlay.png"}, {"frame.png"},
                  "MakeImageFrame: an orange layer 12 pixels beyond the overlay's opaque shape.");
  return true;
}
QORIMG_DEMO({"frame", 640, demo_frame});

}  // namespace
}  // namespace qorimg
