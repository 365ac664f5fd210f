// Commands of the morphology exports: dilate, erode and morph.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {
namespace {

// Reads the single option "--NAME VALUE" after IN and OUT (absent: `fallback`).
bool option(const std::vector<std::string>& args, const char* command, const char* name,
            std::string* value, const char* fallback) {
  *value = fallback;
  // With only IN and OUT the fallback stands, so dilate given two arguments gets the radius text
  // "1".
  if (args.size() == 2) return true;
  // Exactly one option pair is accepted. Three or five arguments, or another option name, fall
  // through to the usage error. "--radius 3" yields the text "3".
  if (args.size() == 4 && args[2] == std::string("--") + name) {
    *value = args[3];
    return true;
  }
  fail(std::string(command) + " takes IN OUT [--" + name + " VALUE]; try 'qorimg " + command +
       " --help'");
  return false;
}

// Both bounds are inclusive: with hi 1000, "0" and "1000" pass, while "-1" and "1001" fail after
// parse_int succeeded. Both kinds of error are reported here, so callers only return 1.
bool count_in_range(const std::string& text, const char* what, int hi, int* value) {
  if (!parse_int(text, what, value)) return false;
  if (*value < 0 || *value > hi) {
    fail(std::string(what) + " must be 0 to " + std::to_string(hi));
    return false;
  }
  return true;
}

int cmd_dilate(const std::vector<std::string>& args) {
  std::string text;
  int radius = 0;
  // The size check comes first, so option always sees IN and OUT at least.
  if (args.size() < 2 || !option(args, "dilate", "radius", &text, "1")) return 1;
  if (!count_in_range(text, "radius", 1000, &radius)) return 1;
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  // dst starts empty and DilateImage sizes it itself; per the help it is grown by the radius on
  // every side.
  ImageHandle dst;
  if (!DilateImage(dst.get(), src.get(), radius)) return fail_call("DilateImage failed", "");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}

int cmd_erode(const std::vector<std::string>& args) {
  std::string text;
  int passes = 0;
  if (args.size() < 2 || !option(args, "erode", "passes", &text, "1")) return 1;
  if (!count_in_range(text, "passes", 1000, &passes)) return 1;
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  ImageHandle dst(load_image(args[0]));  // the frame erosion never writes keeps the source's
  if (!dst) return 1;
  if (!ErodeImage(dst.get(), src.get(), passes)) return fail_call("ErodeImage failed", "");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}

int cmd_morph(const std::vector<std::string>& args) {
  std::string text;
  // With no --op the text is "open", which the name table maps to code 0.
  if (args.size() < 2 || !option(args, "morph", "op", &text, "open")) return 1;
  static const char* const kNames[] = {"open", "close", "gradient", "dilate", "erode"};
  // A name's position in kNames is the code passed to MorphImage: "gradient" gives 2, "erode"
  // gives 4. The value -1 marks that no name matched.
  int code = -1;
  for (int i = 0; i < 5; ++i)
    if (text == kNames[i]) code = i;
  if (code < 0) {
    // errno is cleared so that an ERANGE left by an earlier call is not taken for an overflow of
    // this one.
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // This rejects empty text and trailing characters ("3x" leaves end at 'x'). It also rejects
    // overflow and values outside the int32 range where long is wider. Any number in range, such
    // as "7", is passed on for MorphImage to accept or refuse.
    if (text.empty() || *end != '\0' || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
      return fail("unknown op '" + text + "': open, close, gradient, dilate, erode or a number");
    code = static_cast<int>(number);
  }
  // The source is loaded twice: once as the input and once as the destination.
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  ImageHandle dst(load_image(args[0]));  // the one-pixel frame is never written
  if (!dst) return 1;
  if (!MorphImage(dst.get(), src.get(), code)) return fail_call("MorphImage failed", "");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}

QORIMG_COMMAND({"dilate", "dilate IN OUT [--radius R]",
                "grey dilation on a grown canvas (DilateImage)",
                "Dilates by a (2R + 1)-pixel square (R from 0 to 1000, default 1). For R of 2 or\n"
                "more OUT is R pixels larger on every side, its outermost pixel frame transparent\n"
                "black; R = 1 grows the canvas by one pixel and dilates the picture's inner part.",
                cmd_dilate});
QORIMG_COMMAND({"erode", "erode IN OUT [--passes N]", "3 x 3 grey erosion, N passes (ErodeImage)",
                "N passes (0 to 1000, default 1) of the 3 x 3 minimum over the picture's inner\n"
                "part; the one-pixel frame keeps the picture's pixels.",
                cmd_erode});
QORIMG_COMMAND(
    {"morph", "morph IN OUT [--op OP]", "opening, closing, gradient (MorphImage)",
     "OP: open (0, the default), close (1), gradient (2, alpha kept from IN), dilate (3)\n"
     "or erode (4) (colour only, 3 x 3); any other number fails as the library does.\n"
     "The one-pixel frame keeps the picture's pixels.",
     cmd_morph});

bool demo_morphology(DemoContext& demo) {
  const std::string out = demo.out_dir + "/";
  struct Step {
    std::vector<std::string> argv;
    const char* file;
    const char* title;
    const char* note;
  };
  const Step steps[] = {
      {{"dilate", demo.sample, out + "dilate.png", "--radius", "3"},
       "dilate.png",
       "dilate",
       "DilateImage, radius 3: a 7 x 7 maximum on a canvas 3 pixels larger on every side."},
      {{"erode", demo.sample, out + "erode.png", "--passes", "3"},
       "erode.png",
       "erode",
       "ErodeImage, three passes of the 3 x 3 minimum."},
      {{"morph", demo.sample, out + "morph-open.png", "--op", "open"},
       "morph-open.png",
       "morph --op open",
       "MorphImage opening (3 x 3): bright details a pixel wide, such as the grass "
       "blades, are removed."},
      {{"morph", demo.sample, out + "morph-close.png", "--op", "close"},
       "morph-close.png",
       "morph --op close",
       "MorphImage closing (3 x 3): dark specks a pixel wide are filled, while the bright "
       "grass blades stay (compare the opening)."},
      {{"morph", demo.sample, out + "morph-gradient.png", "--op", "gradient"},
       "morph-gradient.png",
       "morph --op gradient",
       "MorphImage gradient: dilation minus erosion, the edges; alpha from the source."},
      {{"morph", demo.sample, out + "morph-dilate.png", "--op", "3"},
       "morph-dilate.png",
       "morph --op 3",
       "MorphImage code 3: 3 x 3 dilation of the colour channels."},
  };
  // The sample's enlarged view is made once, before any step, and reused as the "before" picture
  // of both the opening and the closing figure. An empty name means zoom failed, and the demo
  // stops.
  const std::string sample_zoom = demo.zoom("sample.jpg");
  if (sample_zoom.empty()) return false;
  for (const Step& step : steps) {
    // Steps run in table order, and the first nonzero exit status ends the demo with false; later
    // outputs and figures are then not made.
    if (demo.run(step.argv) != 0) return false;
    // Opening and closing change details of a pixel or two: shown enlarged beside them.
    const std::string file = step.file;
    if (file == "morph-open.png" || file == "morph-close.png") {
      // This zooms the file the step has just written, so it must come after demo.run for that
      // step.
      const std::string zoomed = demo.zoom(file);
      if (zoomed.empty()) return false;
      demo.add_figure(step.title, {"sample.jpg", sample_zoom}, {file, zoomed},
                      std::string(step.note) +
                          " The -zoom pictures show the bottom-left corner three times as "
                          "large, before and after.");
      // continue skips the plain figure, so each step adds exactly one figure.
      continue;
    }
    demo.add_figure(step.title, {"sample.jpg"}, {step.file}, step.note);
  }
  return true;
}
QORIMG_DEMO({"morphology", 200, demo_morphology});

}  // namespace
}  // namespace qorimg
