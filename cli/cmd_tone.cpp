// Commands of the tone and white-balance exports.
#include <string>
#include <vector>

#include "command.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {
namespace {

// The four tone commands that take only IN and OUT differ only in the export they call. This
// adapter passes the command name, the export and its name on to run_in_out.
int tone_with(const std::vector<std::string>& args, const char* name,
              int (*operation)(void*, void*), const char* export_name) {
  return run_in_out(args, name, operation, export_name);
}

int cmd_gamma(const std::vector<std::string>& args) {
  return tone_with(args, "gamma", GammaCorrect, "GammaCorrect");
}
int cmd_histeq(const std::vector<std::string>& args) {
  return tone_with(args, "histeq", HistEqualization, "HistEqualization");
}
int cmd_stretch(const std::vector<std::string>& args) {
  return tone_with(args, "stretch", HistogramStretch, "HistogramStretch");
}
int cmd_autowb(const std::vector<std::string>& args) {
  return tone_with(args, "autowb", AutoWhiteBalance, "AutoWhiteBalance");
}

int cmd_wb(const std::vector<std::string>& args) {
  // Exactly IN, OUT, "--ref" and COLOUR are required; the option can be neither left out nor
  // moved.
  if (args.size() != 4 || args[2] != "--ref")
    return fail("wb takes IN OUT --ref COLOUR; try 'qorimg wb --help'");
  Colour colour;
  // The colour is parsed before IN is loaded, so a bad reference fails without reading the file.
  if (!parse_colour(args[3], "reference colour", &colour)) return 1;
  // The library takes the reference in the pixels' byte order: blue, green, red.
  int reference[3] = {colour.blue, colour.green, colour.red};
  // For the demo's "160,180,200" the reference array is {200, 180, 160}. Any alpha in the parsed
  // colour is not used.
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  ImageHandle dst;
  // The result is allocated at the source's width and height with 32-bit pixels before
  // WhiteBalance writes into it.
  if (!ImageAllocate(dst.get(), ImageGetWidth(src.get()), ImageGetHeight(src.get()), 32))
    return fail("cannot allocate the result");
  if (!WhiteBalance(dst.get(), src.get(), reference)) return fail_call("WhiteBalance failed", "");
  return save_image(dst.get(), args[1]) ? 0 : 1;
}

QORIMG_COMMAND({"gamma", "gamma IN OUT", "Rec. 709 gamma curve (GammaCorrect)",
                "Maps every colour byte through the fixed 256-entry transfer table; alpha is kept.",
                cmd_gamma});
QORIMG_COMMAND({"histeq", "histeq IN OUT", "histogram equalisation (HistEqualization)",
                "One histogram of the blue, green and red bytes together, its cumulative\n"
                "distribution as the table for all three; alpha is kept.",
                cmd_histeq});
QORIMG_COMMAND({"stretch", "stretch IN OUT", "histogram stretch (HistogramStretch)",
                "Stretches the range between the outermost histogram bins above 0.5 % of the\n"
                "peak to 0..255; a picture that already spans the range is copied.",
                cmd_stretch});
QORIMG_COMMAND({"wb", "wb IN OUT --ref COLOUR",
                "white balance by a reference colour (WhiteBalance)",
                "Shifts each channel so that the reference colour (#RRGGBB or R,G,B; alpha is\n"
                "not used) becomes grey of its own luma: a bluish reference warms the picture.",
                cmd_wb});
QORIMG_COMMAND({"autowb", "autowb IN OUT", "automatic white balance (AutoWhiteBalance)",
                "Estimates a colour cast from near-white pixels; when it is clear, shifts the\n"
                "channels so that their means become grey, else copies the picture.",
                cmd_autowb});

bool demo_tone(DemoContext& demo) {
  const std::string in = demo.out_dir + "/sample.png";
  const std::string d = demo.out_dir + "/";
  struct Step {
    const char* command;
    const char* output;
    const char* note;
  };
  const Step steps[] = {
      {"gamma", "gamma.png", "GammaCorrect: the Rec. 709 curve lifts the shadows."},
      {"histeq", "histeq.png", "HistEqualization over the three colour channels together."},
      {"stretch", "stretch.png", "HistogramStretch between the 0.5 % cut points."},
  };
  // Each of the three steps reads the same sample and writes its own output, and the command name
  // also serves as the figure title.
  for (const Step& step : steps) {
    if (demo.run({step.command, in, d + step.output}) != 0) return false;
    demo.add_figure(step.command, {"sample.png"}, {step.output}, step.note);
  }
  // The reference is red 160, green 180 and blue 200, given in the R,G,B form.
  if (demo.run({"wb", in, d + "wb.png", "--ref", "160,180,200"}) != 0) return false;
  demo.add_figure("wb", {"sample.png"}, {"wb.png"},
                  "WhiteBalance with the bluish reference red 160, green 180, blue 200 made grey: "
                  "blue falls by 24 and red rises by 16 everywhere, so the picture warms up.");
  // The sample itself has no cast AutoWhiteBalance would act on (it copies it): it is given one
  // first, blue raised by 23 and red lowered by 17 (a warm reference made grey).
  if (demo.run({"wb", in, d + "autowb-input.png", "--ref", "120,100,80"}) != 0) return false;
  // This must follow the wb step above, because it reads the autowb-input.png that step wrote.
  // That file, not the sample, is shown as the input.
  if (demo.run({"autowb", d + "autowb-input.png", d + "autowb.png"}) != 0) return false;
  demo.add_figure("autowb", {"autowb-input.png"}, {"autowb.png"},
                  "AutoWhiteBalance of the sample given a cold cast (left): its near-white pixels "
                  "show the cast, so each channel is shifted to make the channel means grey (grey "
                  "world). Over the sample as it is, with no clear cast, it returns a copy.");
  return true;
}
QORIMG_DEMO({"tone", 400, demo_tone});

}  // namespace
}  // namespace qorimg
