// Commands of the neighbourhood filters: blur, blur-ex, smooth and sharpen.
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {
namespace {

// Reads "--name value" pairs after IN and OUT into `values` (only the names given as keys).
// False after printing an error for a stray, repeated or malformed option.
bool parse_options(const std::vector<std::string>& args, const char* command,
                   std::map<std::string, std::string>* values) {
  std::map<std::string, std::string> seen;
  for (size_t i = 2; i < args.size(); i += 2) {
    const std::string& name = args[i];
    if (name.rfind("--", 0) != 0 || values->count(name.substr(2)) == 0 || i + 1 >= args.size() ||
        seen.count(name) != 0) {
      fail("unexpected '" + name + "'; try 'qorimg " + command + " --help'");
      return false;
    }
    seen[name] = args[i + 1];
    (*values)[name.substr(2)] = args[i + 1];
  }
  return true;
}

bool int_in_range(const std::string& text, const char* what, int lo, int hi, int* value) {
  if (!parse_int(text, what, value)) return false;
  if (*value < lo || *value > hi) {
    fail(std::string(what) + " must be " + std::to_string(lo) + " to " + std::to_string(hi));
    return false;
  }
  return true;
}

// Shared by blur and blur-ex; `blur` is the library call, which is given the destination, the
// source and the radius, and `export_name` only labels its failure. The destination starts as an
// empty handle, and no size is set for it here.
int run_blur(const std::vector<std::string>& args, const char* command,
             int (*blur)(void*, void*, int), const char* export_name) {
  // RADIUS is positional, so exactly IN OUT RADIUS is accepted and no --name options are read.
  if (args.size() != 3)
    return fail(std::string(command) + " takes IN OUT RADIUS; try 'qorimg " + command + " --help'");
  int radius = 0;
  // Bounds are inclusive: 0 and 1000 are both accepted.
  if (!int_in_range(args[2], "radius", 0, 1000, &radius)) return 1;
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  ImageHandle dst;
  // A zero return from the library call counts as failure; the empty second argument gives no
  // hint.
  if (!blur(dst.get(), src.get(), radius))
    return fail_call(std::string(export_name) + " failed", "");
  // The exit status is 0 only when the result was saved.
  return save_image(dst.get(), args[1]) ? 0 : 1;
}

// Thin wrapper that binds the command name and library call for run_blur; registered below.
int cmd_blur(const std::vector<std::string>& args) {
  return run_blur(args, "blur", BlurImage, "BlurImage");
}
int cmd_blur_ex(const std::vector<std::string>& args) {
  return run_blur(args, "blur-ex", BlurImageEx, "BlurImageEx");
}

int cmd_smooth(const std::vector<std::string>& args) {
  // The defaults double as the list of accepted option names in parse_options. With both at "1",
  // plain `smooth IN OUT` runs the square median of radius 1.
  std::map<std::string, std::string> options{{"mode", "1"}, {"strength", "1"}};
  // Only IN and OUT are checked here; parse_options handles everything after them.
  if (args.size() < 2) return fail("smooth takes IN OUT [--mode M] [--strength N]");
  if (!parse_options(args, "smooth", &options)) return 1;
  int mode = 0, strength = 0;
  // The range is wide on purpose of the help text: by it, a mode outside 0 to 5 runs the median,
  // so such values are passed on rather than refused.
  if (!int_in_range(options["mode"], "mode", -1000, 1000, &mode)) return 1;
  // Medians of large windows cost in proportion to the window height per pixel.
  if (!int_in_range(options["strength"], "strength", 0, 100, &strength)) return 1;
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  // The destination starts as the source, so every pixel has content from the start.
  ImageHandle dst(load_image(args[0]));
  if (!dst) return 1;
  // SmoothImage reads `src` and writes into `dst`, which already holds a copy of the same picture.
  if (!SmoothImage(dst.get(), src.get(), mode, strength))
    return fail_call("SmoothImage failed", "");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}

int cmd_sharpen(const std::vector<std::string>& args) {
  // The only accepted option is --passes, with default "1"; a sharpened copy is written with one
  // pass unless told otherwise.
  std::map<std::string, std::string> options{{"passes", "1"}};
  if (args.size() < 2) return fail("sharpen takes IN OUT [--passes N]");
  if (!parse_options(args, "sharpen", &options)) return 1;
  int passes = 0;
  if (!int_in_range(options["passes"], "passes", 0, 1000, &passes)) return 1;
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  // As in smooth, the destination is loaded from IN, so it starts as a copy of the source before
  // FilterSharpen writes into it.
  ImageHandle dst(load_image(args[0]));
  if (!dst) return 1;
  if (!FilterSharpen(dst.get(), src.get(), passes)) return fail_call("FilterSharpen failed", "");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}

// Registers the command's name, usage line, one-line summary, help text and handler.
QORIMG_COMMAND({"blur", "blur IN OUT RADIUS", "box blur on a grown canvas (BlurImage)",
                "Surrounds the picture with RADIUS repeated edge pixels, then box-blurs it with a\n"
                "(2 RADIUS + 1)-pixel square window; windows reaching past that margin count\n"
                "transparent black. OUT is RADIUS pixels larger on every side. RADIUS: 0 to 1000.",
                cmd_blur});
QORIMG_COMMAND({"blur-ex", "blur-ex IN OUT RADIUS", "box blur fading out (BlurImageEx)",
                "Box blur where every pixel outside the picture counts as transparent black: the\n"
                "picture's area keeps its place, and the blur fades out over RADIUS pixels into a\n"
                "grown canvas. RADIUS: 0 to 1000.",
                cmd_blur_ex});
QORIMG_COMMAND(
    {"smooth", "smooth IN OUT [--mode M] [--strength N]",
     "box, median or Gaussian smoothing (SmoothImage)",
     "Modes: 0 box filter of radius N; 1 square median of radius N (the default, and\n"
     "any other value); 2, 3, 4 horizontal, vertical and cross 3-tap medians, N passes;\n"
     "5 the 3 x 3 Gaussian, N passes. N (strength): 0 to 100, default 1.",
     cmd_smooth});
QORIMG_COMMAND({"sharpen", "sharpen IN OUT [--passes N]", "3 x 3 sharpen (FilterSharpen)",
                "N passes (0 to 1000, default 1) of the 3 x 3 sharpening kernel: -1 around, 16 at\n"
                "the centre, over 8.",
                cmd_sharpen});

// Runs each step through demo.run, then records a figure for it. The first failing step or zoom
// ends the demo with false, and later steps are skipped.
bool demo_filters(DemoContext& demo) {
  const std::string out = demo.out_dir + "/";
  struct Step {
    std::vector<std::string> argv;
    const char* file;
    const char* title;
    const char* note;
  };
  // `argv` omits the program name; `file` must match the basename of the output path in `argv`,
  // since figures refer to the file by that name.
  const Step steps[] = {
      {{"blur", demo.sample, out + "blur.png", "8"},
       "blur.png",
       "blur",
       "BlurImage, radius 8: the picture with an 8-pixel replicated margin, box-blurred."},
      {{"blur-ex", demo.sample, out + "blur-ex.png", "8"},
       "blur-ex.png",
       "blur-ex",
       "BlurImageEx, radius 8: pixels outside the picture count as transparent black."},
      {{"smooth", demo.sample, out + "smooth-median.png", "--mode", "1", "--strength", "3"},
       "smooth-median.png",
       "smooth --mode 1",
       "SmoothImage, 7 x 7 square median (radius 3): the grass blades and the JPEG noise "
       "go, edges stay sharp."},
      {{"smooth", demo.sample, out + "smooth-box.png", "--mode", "0", "--strength", "4"},
       "smooth-box.png",
       "smooth --mode 0",
       "SmoothImage, 9 x 9 box filter (radius 4)."},
      {{"smooth", demo.sample, out + "smooth-gauss.png", "--mode", "5", "--strength", "6"},
       "smooth-gauss.png",
       "smooth --mode 5",
       "SmoothImage, six passes of the 3 x 3 Gaussian."},
      {{"smooth", demo.sample, out + "smooth-cross.png", "--mode", "4", "--strength", "4"},
       "smooth-cross.png",
       "smooth --mode 4",
       "SmoothImage, four in-place passes of the 5-point cross median."},
      {{"sharpen", demo.sample, out + "sharpen.png", "--passes", "2"},
       "sharpen.png",
       "sharpen",
       "FilterSharpen, two passes."},
  };
  // The zoom of the input is made once, before the loop, and reused for the median figure; an
  // empty name means the zoom failed.
  const std::string sample_zoom = demo.zoom("sample.jpg");
  if (sample_zoom.empty()) return false;
  for (const Step& step : steps) {
    if (demo.run(step.argv) != 0) return false;
    // A median keeps the size and changes detail of a few pixels: shown enlarged beside it.
    if (step.file == std::string("smooth-median.png")) {
      const std::string zoomed = demo.zoom(step.file);
      if (zoomed.empty()) return false;
      demo.add_figure(step.title, {"sample.jpg", sample_zoom}, {step.file, zoomed},
                      std::string(step.note) +
                          " The -zoom pictures show the bottom-left corner three times as "
                          "large, before and after.");
      // Skips the plain figure, so the median step gets only the zoomed figure.
      continue;
    }
    demo.add_figure(step.title, {"sample.jpg"}, {step.file}, step.note);
  }
  return true;
}
// Registers demo_filters under the name "filters".
QORIMG_DEMO({"filters", 100, demo_filters});

}  // namespace
}  // namespace qorimg
