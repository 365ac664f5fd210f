// Resize commands: resize (stretch or letter-box into a given size) and scale (by factors).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {
namespace {

// Largest side of a result; beyond it the work buffer could not be sized anyway.
constexpr int kMaxSide = 32768;

int cmd_resize(const std::vector<std::string>& args) {
  // The arguments need at least IN, OUT and "--size WxH", which is four. Options after IN and OUT
  // may come in any order.
  if (args.size() < 4) return fail("resize takes IN OUT --size WxH; try 'qorimg resize --help'");
  int width = 0, height = 0;
  bool letterbox = false, have_size = false;
  // The value 0 is the fill when --letterbox comes without --bars, which the help calls
  // transparent black.
  uint32_t bars = 0;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // An option missing its value, such as a trailing "--size", does not match here and ends in
    // the unknown-or-incomplete error. A repeated --size or --bars overrides the earlier one.
    if (args[i] == "--size" && i + 1 < args.size()) {
      if (!parse_size(args[++i], "size", &width, &height)) return 1;
      have_size = true;
    } else if (args[i] == "--letterbox") {
      letterbox = true;
    } else if (args[i] == "--bars" && i + 1 < args.size()) {
      Colour colour;
      if (!parse_colour(args[++i], "bars colour", &colour)) return 1;
      // The colour is kept packed by Colour::argb, the form handed to ImageFill.
      bars = colour.argb();
    } else {
      return fail("unknown or incomplete option '" + args[i] + "'");
    }
  }
  if (!have_size) return fail("resize needs --size WxH");
  // The check runs before the input is loaded, so "0x10" or "40000x10" fail without reading IN.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return fail("size must be 1x1 to 32768x32768");
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  ImageHandle dst;
  // The destination is allocated at exactly the requested size with 32-bit pixels; ippResize
  // writes into it rather than making its own.
  if (!ImageAllocate(dst.get(), width, height, 32)) return fail("cannot allocate the result");
  // The fill has to come before ippResize, so that the bars around the centred picture keep this
  // colour (mode 1).
  if (letterbox) ImageFill(dst.get(), bars);
  if (!ippResize(src.get(), dst.get(), letterbox ? 1 : 0)) return fail_call("ippResize failed", "");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}
QORIMG_COMMAND({"resize", "resize IN OUT --size WxH [--letterbox [--bars COLOUR]]",
                "resize to a size, stretched or letter-boxed (ippResize)",
                "Resamples IN to exactly W x H with the antialiased linear filter (ippResize\n"
                "mode 0). With --letterbox the picture keeps its proportions and is centred\n"
                "(mode 1); the bars keep the colour the result was filled with: --bars COLOUR,\n"
                "written #RRGGBB, #RRGGBBAA, R,G,B or R,G,B,A (default: transparent black).",
                cmd_resize});

int cmd_scale(const std::vector<std::string>& args) {
  // Only IN, OUT and two option pairs are allowed. The loop reads option names at indexes 2 and 4,
  // so "--fx 1 --fx 2" leaves have_y false and fails.
  if (args.size() != 6) return fail("scale takes IN OUT --fx X --fy Y; try 'qorimg scale --help'");
  double fx = 0, fy = 0;
  bool have_x = false, have_y = false;
  for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
    if (args[i] == "--fx") {
      if (!parse_double(args[i + 1], "fx", &fx)) return 1;
      have_x = true;
    } else if (args[i] == "--fy") {
      if (!parse_double(args[i + 1], "fy", &fy)) return 1;
      have_y = true;
    } else {
      return fail("unknown option '" + args[i] + "'");
    }
  }
  if (!have_x || !have_y) return fail("scale needs --fx and --fy");
  // Each test is written with !, so NaN is refused as well, because it fails every comparison.
  // Zero, negative and infinite factors fail too.
  if (!(fx > 0) || !(fy > 0) || !std::isfinite(fx) || !std::isfinite(fy))
    return fail("factors must be positive and finite");
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  // The product is computed in double so it cannot overflow int. For example, a width of 2000 with
  // fx 20 gives 40000, over kMaxSide, and is refused before ippResizeScale runs.
  const double new_width = ImageGetWidth(src.get()) * fx,
               new_height = ImageGetHeight(src.get()) * fy;
  if (new_width > kMaxSide || new_height > kMaxSide)
    return fail("the result would exceed 32768 pixels a side");
  // ippResizeScale makes the destination itself, and a null result is the only failure signal
  // checked.
  ImageHandle dst(ippResizeScale(src.get(), fx, fy));
  if (!dst) return fail("ippResizeScale gave no image (a side below one pixel?)");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}
QORIMG_COMMAND({"scale", "scale IN OUT --fx X --fy Y", "resize by two factors (ippResizeScale)",
                "Makes a new image of round(W x X) by round(H x Y) pixels with the antialiased\n"
                "linear filter (ippResizeScale).",
                cmd_scale});

bool demo_resize(DemoContext& demo) {
  const std::string in = demo.out_dir + "/sample.png";
  // Each demo step stops the demo on the first nonzero exit status.
  if (demo.run({"resize", in, demo.out_dir + "/resize_stretch.png", "--size", "320x320"}) != 0)
    return false;
  if (demo.run({"resize", in, demo.out_dir + "/resize_letterbox.png", "--size", "320x320",
                "--letterbox", "--bars", "#203040"}) != 0)
    return false;
  // The stretched and letter-boxed results share one figure, so both runs must succeed first.
  demo.add_figure("resize", {"sample.png"}, {"resize_stretch.png", "resize_letterbox.png"},
                  "ippResize into 320 x 320: stretched (mode 0), and letter-boxed (mode 1) over "
                  "a destination filled with dark blue first.");
  if (demo.run({"scale", in, demo.out_dir + "/scale.png", "--fx", "0.2", "--fy", "0.35"}) != 0)
    return false;
  demo.add_figure("scale", {"sample.png"}, {"scale.png"},
                  "ippResizeScale by 0.2 across and 0.35 down: every source pixel is averaged "
                  "in, none skipped.");
  return true;
}
QORIMG_DEMO({"resize", 500, demo_resize});

}  // namespace
}  // namespace qorimg
