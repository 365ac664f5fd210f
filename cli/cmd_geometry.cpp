// Geometry commands: geometry (rotate-scale-shift about the centre), warp (affine or
// perspective quadrangle), rotate, mirror, crop and border. Coordinates are the library's:
// pixel (x, y) is column x of stored row y, and rows are stored bottom-up, so row 0 is the
// bottom row of the picture.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {
namespace {

// Largest accepted side for --size in warp and border. crop allows values up to four times this,
// which still fits an int.
constexpr int kMaxSide = 32768;

// Parses exactly `count` comma-separated numbers.
bool parse_list(const std::string& text, const char* what, std::size_t count,
                std::vector<double>* values) {
  // Clearing first makes the default contents (such as {0, 0} for shift) give way to the parsed
  // list.
  values->clear();
  std::size_t start = 0;
  while (true) {
    // On the last field `comma` is npos, so `comma - start` is huge and substr takes the rest of
    // the text. For "3,4": the first pass reads "3", then start becomes 2 and the second pass
    // reads "4".
    const std::size_t comma = text.find(',', start);
    double v = 0;
    if (!parse_double(text.substr(start, comma - start), what, &v)) return false;
    values->push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The count is checked only after every field has parsed. So "1,2,3" for --shift fails here,
  // while "1,x" fails in parse_double first.
  if (values->size() != count) {
    fail(std::string("bad ") + what + " '" + text + "': expected " + std::to_string(count) +
         " comma-separated numbers");
    return false;
  }
  return true;
}

// IN OUT followed by --name value options (and bare flags listed in `flags`).
struct Options {
  // Pairs are kept in the order given; a repeated option adds another pair, and find returns the
  // first one.
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;
  // Linear search. The returned pointer points into `values` and stays valid only while that
  // vector is not changed.
  const std::string* find(const std::string& name) const {
    for (const auto& [key, value] : values)
      if (key == name) return &value;
    return nullptr;
  }
  bool has(const std::string& flag) const {
    for (const std::string& f : flags)
      if (f == flag) return true;
    return false;
  }
};

bool parse_options(const std::vector<std::string>& args, const std::vector<std::string>& names,
                   const std::vector<std::string>& flag_names, Options* options) {
  // Starts after IN and OUT. Each argument is tried as a bare flag first, then as a name that
  // takes the next argument as its value.
  for (std::size_t i = 2; i < args.size(); ++i) {
    bool known = false;
    for (const std::string& flag : flag_names)
      if (args[i] == flag) options->flags.push_back(flag), known = true;
    for (const std::string& name : names)
      if (!known && args[i] == name && i + 1 < args.size()) {
        options->values.emplace_back(name, args[++i]);
        known = true;
      }
    // Unlike the filter commands' parser, repeats are not refused here: they are stored, and only
    // the first one counts.
    if (!known) {
      fail("unknown or incomplete option '" + args[i] + "'");
      return false;
    }
  }
  return true;
}

int cmd_geometry(const std::vector<std::string>& args) {
  if (args.size() < 2) return fail("geometry takes IN OUT [options]; try 'qorimg geometry --help'");
  Options o;
  // geometry accepts no bare flags.
  if (!parse_options(args, {"--angle", "--shift", "--scale"}, {}, &o)) return 1;
  double angle = 0;
  // The defaults leave the picture unchanged: no turn, no shift, scale 1 on both axes.
  std::vector<double> shift = {0, 0}, scale = {1, 1};
  // Each option is parsed only when present; otherwise its default above stays.
  if (const std::string* v = o.find("--angle"); v && !parse_angle(*v, "angle", &angle)) return 1;
  if (const std::string* v = o.find("--shift"); v && !parse_list(*v, "shift", 2, &shift)) return 1;
  if (const std::string* v = o.find("--scale"); v && !parse_list(*v, "scale", 2, &scale)) return 1;
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  ImageHandle dst;
  // The result has the source's width and height; ImageGeometry draws into this allocated image.
  if (!ImageAllocate(dst.get(), ImageGetWidth(src.get()), ImageGetHeight(src.get()), 32))
    return fail("cannot allocate the result");
  // `angle` is passed in the degrees parse_angle produced. shift and scale go as x then y.
  if (!ImageGeometry(dst.get(), src.get(), angle, shift[0], shift[1], scale[0], scale[1]))
    return fail_call("ImageGeometry failed", "a zero scale?");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}
QORIMG_COMMAND({"geometry", "geometry IN OUT [--angle A] [--shift X,Y] [--scale X,Y]",
                "scale, turn and shift about the centre (ImageGeometry)",
                "Scales the picture about its centre by X, Y, turns it by A degrees clockwise as\n"
                "shown (a negative A turns counter-clockwise) and moves it by X along a row and\n"
                "Y toward row 0 (ImageGeometry), into an image of IN's size; pixels it does not\n"
                "reach stay transparent black. Defaults: angle 0, shift 0,0, scale 1,1. A zero\n"
                "scale is refused by the library; A lies within -360000 to 360000.",
                cmd_geometry});

int cmd_warp(const std::vector<std::string>& args) {
  // The minimum is four arguments, because --quad and its value are required.
  if (args.size() < 4) return fail("warp takes IN OUT --quad ...; try 'qorimg warp --help'");
  Options o;
  if (!parse_options(args, {"--quad", "--source-quad", "--size"}, {"--perspective"}, &o)) return 1;
  const std::string* quad_text = o.find("--quad");
  if (quad_text == nullptr) return fail("warp needs --quad x0,y0,x1,y1,x2,y2,x3,y3");
  std::vector<double> quad_values, source_values;
  if (!parse_list(*quad_text, "quad", 8, &quad_values)) return 1;
  const std::string* source_text = o.find("--source-quad");
  if (source_text && !parse_list(*source_text, "source quad", 8, &source_values)) return 1;
  // This is checked after the source list has parsed, so a malformed --source-quad is reported
  // before the clash with --perspective.
  if (source_text && o.has("--perspective"))
    return fail("--source-quad goes with the affine warp only");
  int width = 0, height = 0;
  const std::string* size_text = o.find("--size");
  // The size is bounds-checked before the image is loaded, so a bad --size fails without reading
  // IN.
  if (size_text != nullptr) {
    if (!parse_size(*size_text, "size", &width, &height)) return 1;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
      return fail("size must be 1x1 to 32768x32768");
  }
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  // Without --size, the result takes the source's dimensions.
  if (size_text == nullptr) {
    width = ImageGetWidth(src.get());
    height = ImageGetHeight(src.get());
  }
  double quad[4][2], source_quad[4][2];
  // Fills the flat list into vertex pairs. For example, i = 5 sets quad[2][1], which is y2.
  for (int i = 0; i < 8; ++i) {
    quad[i / 2][i % 2] = quad_values[i];
    // `source_quad` is filled only with --source-quad, and it is read only in the
    // ImageWarpAffineQuadEx branch, which needs that option.
    if (source_text) source_quad[i / 2][i % 2] = source_values[i];
  }
  ImageHandle dst;
  if (!ImageAllocate(dst.get(), width, height, 32)) return fail("cannot allocate the result");
  // --perspective is tested first. Its pairing with --source-quad was already refused, so at most
  // one of the two special cases applies.
  const int ok = o.has("--perspective") ? ImageWarpPerspectQuad(dst.get(), src.get(), quad)
                 : source_text ? ImageWarpAffineQuadEx(dst.get(), src.get(), quad, source_quad)
                               : ImageWarpAffineQuad(dst.get(), src.get(), quad);
  if (!ok) return fail_call("the warp failed", "the quadrangles must be convex");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}
QORIMG_COMMAND({"warp",
                "warp IN OUT --quad x0,y0,...,x3,y3 [--source-quad ...] [--perspective] "
                "[--size WxH]",
                "carry the image onto a quadrangle (ImageWarp*Quad)",
                "Carries IN (its outline (0,0), (W,0), (W,H), (0,H), or --source-quad) onto the\n"
                "destination quadrangle in a new image of IN's size or --size. Affine by the\n"
                "first three vertices (ImageWarpAffineQuad, ImageWarpAffineQuadEx), or with\n"
                "--perspective all four (ImageWarpPerspectQuad). A source quadrangle inside the\n"
                "image gets its slanted edges smoothed. Quadrangles must be convex.",
                cmd_warp});

int cmd_rotate(const std::vector<std::string>& args) {
  // The option must be exactly at position 2, so `rotate IN OUT --angle A` is the only accepted
  // shape.
  if (args.size() != 4 || args[2] != "--angle")
    return fail("rotate takes IN OUT --angle A; try 'qorimg rotate --help'");
  double angle = 0;
  if (!parse_angle(args[3], "angle", &angle)) return 1;
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  // ippRotate returns a new image owned by the handle; a null result means it made none.
  ImageHandle dst(ippRotate(src.get(), angle));
  if (!dst) return fail_call("ippRotate gave no image", "a one-row picture at a slant?");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}
QORIMG_COMMAND({"rotate", "rotate IN OUT --angle A", "turn into a new image that fits (ippRotate)",
                "Turns the picture by A degrees clockwise as shown (a negative A turns\n"
                "counter-clockwise; A within -360000 to 360000) into a new image just large\n"
                "enough to hold it (ippRotate). Right angles move pixels exactly; other angles\n"
                "interpolate and leave the corners transparent.",
                cmd_rotate});

int cmd_mirror(const std::vector<std::string>& args) {
  if (args.size() != 4 || args[2] != "--mode")
    return fail("mirror takes IN OUT --mode M; try 'qorimg mirror --help'");
  int mode = 0;
  // Any integer is passed on; by the help text, modes other than 0 and 2 mirror top to bottom.
  if (!parse_int(args[3], "mode", &mode)) return 1;
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  ImageHandle dst(ippMirror(src.get(), mode));
  if (!dst) return fail_call("ippMirror gave no image", "one pixel wide or high?");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}
QORIMG_COMMAND({"mirror", "mirror IN OUT --mode M", "mirror into a new image (ippMirror)",
                "Mode 0 mirrors left to right, 1 (and any other value) top to bottom, 2 both\n"
                "(ippMirror).",
                cmd_mirror});

int cmd_crop(const std::vector<std::string>& args) {
  if (args.size() != 4 || args[2] != "--rect")
    return fail("crop takes IN OUT --rect X,Y,W,H; try 'qorimg crop --help'");
  std::vector<double> rect;
  if (!parse_list(args[3], "rect", 4, &rect)) return 1;
  // Refuses fractions (such as 2.5), negatives and values above 131072, so the casts below receive
  // whole numbers within int range.
  for (double v : rect)
    if (v != std::floor(v) || v < 0 || v > kMaxSide * 4.0)
      return fail("rect values must be whole numbers from 0");
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  // The arguments are X, Y, W, H, where Y counts stored rows from the bottom.
  ImageHandle dst(ippCropRect(src.get(), static_cast<int>(rect[0]), static_cast<int>(rect[1]),
                              static_cast<int>(rect[2]), static_cast<int>(rect[3])));
  if (!dst)
    return fail_call("ippCropRect gave no image", "the rectangle must lie inside the picture");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}
QORIMG_COMMAND({"crop", "crop IN OUT --rect X,Y,W,H", "cut out a rectangle (ippCropRect)",
                "Copies W x H pixels from column X of stored row Y (row 0 is the bottom row of\n"
                "the picture) into a new image (ippCropRect). The rectangle must lie inside.",
                cmd_crop});

int cmd_border(const std::vector<std::string>& args) {
  if (args.size() < 4)
    return fail("border takes IN OUT --size WxH ...; try 'qorimg border --help'");
  Options o;
  if (!parse_options(args, {"--size", "--left", "--top", "--region"}, {}, &o)) return 1;
  const std::string* size_text = o.find("--size");
  if (size_text == nullptr) return fail("border needs --size WxH");
  // Without --region, -1, -1 is passed as the region; without --left or --top, the picture sits at
  // 0, 0.
  int width = 0, height = 0, left = 0, top = 0, region_w = -1, region_h = -1;
  if (!parse_size(*size_text, "size", &width, &height)) return 1;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return fail("size must be 1x1 to 32768x32768");
  // left and top are passed as parsed. Whether the picture fits is decided by MakeBorder, and its
  // failure leads to the hint below.
  if (const std::string* v = o.find("--left"); v && !parse_int(*v, "left", &left)) return 1;
  if (const std::string* v = o.find("--top"); v && !parse_int(*v, "top", &top)) return 1;
  if (const std::string* v = o.find("--region");
      v && !parse_size(*v, "region", &region_w, &region_h))
    return 1;
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  ImageHandle dst;
  if (!ImageAllocate(dst.get(), width, height, 32)) return fail("cannot allocate the result");
  // Rows are stored bottom-up: the rows after the source in memory are the picture's top rows.
  if (!MakeBorder(dst.get(), src.get(), region_w, region_h, top, left))
    return fail_call("MakeBorder failed", "the picture and its borders must fit");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}
QORIMG_COMMAND({"border", "border IN OUT --size WxH [--left N] [--top N] [--region WxH]",
                "place the picture in a larger image, edges repeated (MakeBorder)",
                "Makes a W x H image with the picture N columns from the left and N rows from\n"
                "the top; every other pixel repeats the nearest edge pixel (MakeBorder). With\n"
                "--region only that part of the image (from the bottom-left) is filled.",
                cmd_border});

// ---- Demo ----

bool demo_geometry(DemoContext& demo) {
  // Expects sample.png to be present in out_dir already; the demo fails if it cannot be loaded.
  const std::string in = demo.out_dir + "/sample.png";
  ImageHandle sample(load_image(in));
  if (!sample) return false;
  // Kept as double so the fractions below give non-integer coordinates.
  const double w = ImageGetWidth(sample.get()), h = ImageGetHeight(sample.get());
  auto out = [&](const char* name) { return demo.out_dir + "/" + name; };
  // Joins values with commas, the form parse_list reads. The stream's default precision prints at
  // most six significant digits.
  auto list = [](std::initializer_list<double> values) {
    std::ostringstream text;
    const char* sep = "";
    for (double v : values)
      text << sep << v, sep = ",";
    return text.str();
  };
  if (demo.run({"geometry", in, out("geometry.png"), "--angle", "20", "--shift",
                list({w * 0.05, h * 0.05}), "--scale", "0.7,0.7"}) != 0)
    return false;
  demo.add_figure("geometry", {"sample.png"}, {"geometry.png"},
                  "ImageGeometry: scaled to 70 % about the centre, turned by 20 degrees "
                  "clockwise and shifted; the uncovered part stays transparent.");

  // The trapezoid has a wide edge from 0.1w to 0.9w on row 0, the bottom row, narrowing to 0.3w to
  // 0.7w at y = h.
  const std::string trapezoid = list({w * 0.1, 0, w * 0.9, 0, w * 0.7, h, w * 0.3, h});
  const std::string slanted =
      list({w * 0.1, h * 0.1, w * 0.8, h * 0.2, w * 0.9, h * 0.9, w * 0.2, h * 0.8});
  // The same slanted quadrangle is the target of both affine warps, so they differ only in the
  // source quadrangle.
  if (demo.run({"warp", in, out("warp_affine.png"), "--quad", slanted}) != 0) return false;
  if (demo.run({"warp", in, out("warp_affine_ex.png"), "--quad", slanted, "--source-quad",
                list({w * 0.25, h * 0.25, w * 0.75, h * 0.25, w * 0.75, h * 0.75, w * 0.25,
                      h * 0.75})}) != 0)
    return false;
  if (demo.run({"warp", in, out("warp_perspective.png"), "--quad", trapezoid, "--perspective"}) !=
      0)
    return false;
  demo.add_figure("warp", {"sample.png"},
                  {"warp_affine.png", "warp_affine_ex.png", "warp_perspective.png"},
                  "ImageWarpAffineQuad (the first three vertices decide, the fourth is not "
                  "honoured), ImageWarpAffineQuadEx of the central quarter (edges smoothed), "
                  "ImageWarpPerspectQuad onto a trapezoid (all four vertices).");

  if (demo.run({"rotate", in, out("rotate_90.png"), "--angle", "90"}) != 0 ||
      demo.run({"rotate", in, out("rotate_30.png"), "--angle", "30"}) != 0)
    return false;
  demo.add_figure("rotate", {"sample.png"}, {"rotate_90.png", "rotate_30.png"},
                  "ippRotate by 90 degrees clockwise (pixels moved exactly) and by 30 degrees "
                  "clockwise (interpolated, in a new image just large enough); a negative angle "
                  "turns counter-clockwise.");

  if (demo.run({"mirror", in, out("mirror_0.png"), "--mode", "0"}) != 0 ||
      demo.run({"mirror", in, out("mirror_2.png"), "--mode", "2"}) != 0)
    return false;
  demo.add_figure("mirror", {"sample.png"}, {"mirror_0.png", "mirror_2.png"},
                  "ippMirror mode 0 (left to right) and mode 2 (both ways).");

  // Floors keep the values whole, as crop demands. For w = 301: X 75, W 150.
  if (demo.run({"crop", in, out("crop.png"), "--rect",
                list({std::floor(w / 4), std::floor(h / 4), std::floor(w / 2),
                      std::floor(h / 2)})}) != 0)
    return false;
  demo.add_figure("crop", {"sample.png"}, {"crop.png"}, "ippCropRect of the central quarter.");

  // border takes crop's output, so this step must follow the crop step.
  const std::string crop = out("crop.png");
  // For a 400 x 300 sample: the 200 x 150 crop goes at left 50, top 100, in a 400 x 300 image. It
  // always fits, since w/8 + w/2 <= w and h/3 + h/2 <= h.
  if (demo.run({"border", crop, out("border.png"), "--size",
                std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h)),
                "--left", std::to_string(static_cast<int>(w / 8)), "--top",
                std::to_string(static_cast<int>(h / 3))}) != 0)
    return false;
  demo.add_figure("border", {"crop.png"}, {"border.png"},
                  "MakeBorder: the crop placed in an image of the sample's size, every other "
                  "pixel repeating the nearest edge pixel.");
  return true;
}
// Registers demo_geometry under the name "geometry".
QORIMG_DEMO({"geometry", 540, demo_geometry});

}  // namespace
}  // namespace qorimg
