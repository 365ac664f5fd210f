// Commands of the colour exports: HLS and HSV both ways, grey, and planar YUV 4:2:0 files.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {
namespace {

// The HLS exports keep the destination's alpha: they convert into an opaque black image.
int convert_with(const std::vector<std::string>& args, const char* name,
                 int (*operation)(void*, void*), const char* export_name) {
  // Passed by address to run_in_out as the destination's starting pixel. Per the comment above,
  // the HLS exports keep this alpha, so their outputs come out opaque. The pointer is valid only
  // for the length of this call.
  const uint32_t opaque_black = 0xFF000000u;
  return run_in_out(args, name, operation, export_name, &opaque_black);
}

int cmd_hls(const std::vector<std::string>& args) {
  // The four colour commands differ only in their name and export. hsv gets the same opaque black
  // start, although its help text says its export sets alpha to 255 itself.
  return convert_with(args, "hls", RGBToHLS, "RGBToHLS");
}
int cmd_hls_back(const std::vector<std::string>& args) {
  return convert_with(args, "hls-back", HLSToRGB, "HLSToRGB");
}
int cmd_hsv(const std::vector<std::string>& args) {
  return convert_with(args, "hsv", RGBToHSV, "RGBToHSV");
}
int cmd_hsv_back(const std::vector<std::string>& args) {
  return convert_with(args, "hsv-back", HSVToRGB, "HSVToRGB");
}

int cmd_gray(const std::vector<std::string>& args) {
  if (args.size() != 2) return fail("gray takes IN OUT; try 'qorimg gray --help'");
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  // RGBToGray returns a new image, or null on failure, instead of writing into src; only that new
  // image is saved.
  ImageHandle grey(RGBToGray(src.get()));
  if (!grey) return fail_call("RGBToGray failed", "");
  return save_image(grey.get(), args[1]) ? 0 : 1;
}

// Chroma planes of a W x H picture: one sample per 2 x 2 block, an odd last row or column
// rounding up (it stays neutral: the library converts whole blocks only).
int chroma_width(int width) {
  // Rounds up: width 5 gives 3 chroma columns, width 4 gives 2, and width 1 gives 1.
  return (width + 1) / 2;
}
int chroma_height(int height) {
  return (height + 1) / 2;
}

int cmd_yuv420(const std::vector<std::string>& args) {
  if (args.size() != 2) return fail("yuv420 takes IN OUT.yuv; try 'qorimg yuv420 --help'");
  ImageHandle src(load_image(args[0]));
  if (!src) return 1;
  const int width = ImageGetWidth(src.get()), height = ImageGetHeight(src.get());
  const int cw = chroma_width(width), ch = chroma_height(height);
  // Y starts at 16 and U and V at 128. An odd last row or column that the export leaves
  // unconverted therefore holds these values in the file.
  std::vector<uint8_t> y(static_cast<std::size_t>(width) * height, 16);
  std::vector<uint8_t> u(static_cast<std::size_t>(cw) * ch, 128), v = u;
  // The strides are the plane widths: width bytes per Y row and cw bytes per U and V row. The
  // planes are packed with no padding.
  if (!RGBToYUV420(y.data(), width, u.data(), cw, v.data(), cw, src.get()))
    return fail_call("RGBToYUV420 failed", "");
  // The file is the three planes back to back. For 5 x 3 that is 15 Y bytes, then 6 U bytes and 6
  // V bytes, 27 in all.
  std::vector<uint8_t> planes = y;
  planes.insert(planes.end(), u.begin(), u.end());
  planes.insert(planes.end(), v.begin(), v.end());
  if (!write_file(args[1], planes.data(), planes.size())) return 1;
  std::printf("%s: %dx%d planar 4:2:0 (Y %dx%d, then U and V %dx%d)\n", args[1].c_str(), width,
              height, width, height, cw, ch);
  return 0;
}

int cmd_yuv420_back(const std::vector<std::string>& args) {
  if (args.size() != 3)
    return fail("yuv420-back takes IN.yuv WxH OUT; try 'qorimg yuv420-back --help'");
  int width = 0, height = 0;
  if (!parse_size(args[1], "size", &width, &height)) return 1;
  // A size outside 1 to 32768 on either side is refused before the file is opened.
  if (width < 1 || height < 1 || width > 32768 || height > 32768)
    return fail("size must be 1x1 to 32768x32768");
  std::ifstream in(args[0], std::ios::binary);
  if (!in) return fail("cannot read '" + args[0] + "': " + std::strerror(errno));
  // Reads the whole file. It has no header, so only its length is checked below.
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  const int cw = chroma_width(width), ch = chroma_height(height);
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  const std::size_t chroma = static_cast<std::size_t>(cw) * ch;
  // The length must match exactly: 640x480 needs 307200 + 2 * 76800 = 460800 bytes. A longer or
  // shorter file is refused, and both counts are shown.
  if (data.size() != luma + 2 * chroma)
    return fail("'" + args[0] + "' holds " + std::to_string(data.size()) + " bytes; " + args[1] +
                " 4:2:0 needs " + std::to_string(luma + 2 * chroma));
  ImageHandle dst;
  // The destination is 32-bit and starts opaque black, the same start the other colour commands
  // give their exports.
  ImageAllocate(dst.get(), width, height, 32);
  ImageFill(dst.get(), 0xFF000000u);
  // U starts luma bytes into the data and V chroma bytes after that, the order cmd_yuv420 writes.
  if (!YUV420ToRGB(dst.get(), data.data(), width, data.data() + luma, cw,
                   data.data() + luma + chroma, cw))
    return fail_call("YUV420ToRGB failed", "");
  return save_image(dst.get(), args[2]) ? 0 : 1;
}

QORIMG_COMMAND({"hls", "hls IN OUT", "blue-green-red to hue-lightness-saturation (RGBToHLS)",
                "Writes hue, lightness and saturation into bytes 0, 1, 2 of each pixel, which an\n"
                "image viewer shows as blue, green and red.",
                cmd_hls});
QORIMG_COMMAND({"hls-back", "hls-back IN OUT", "hue-lightness-saturation to colour (HLSToRGB)",
                "Reads hue, lightness, saturation from bytes 0, 1, 2 and writes red into byte 0:\n"
                "after 'hls', red and blue come back exchanged.",
                cmd_hls_back});
QORIMG_COMMAND({"hsv", "hsv IN OUT", "colour to hue-saturation-value (RGBToHSV)",
                "Reads byte 0 as red and writes hue, saturation and value into bytes 0, 1, 2;\n"
                "alpha becomes 255.",
                cmd_hsv});
QORIMG_COMMAND({"hsv-back", "hsv-back IN OUT", "hue-saturation-value to colour (HSVToRGB)",
                "The inverse of 'hsv': hue, saturation, value to bytes 0, 1, 2 (red first).",
                cmd_hsv_back});
QORIMG_COMMAND({"gray", "gray IN OUT", "grey picture (RGBToGray)",
                "Weights 0.299, 0.587, 0.114 on bytes 0, 1, 2 (blue, green, red as stored).",
                cmd_gray});
QORIMG_COMMAND({"yuv420", "yuv420 IN OUT.yuv", "planar YUV 4:2:0 file (RGBToYUV420)",
                "Writes the Y plane (W x H), then U and V ((W+1)/2 x (H+1)/2), top row first.\n"
                "An odd last row or column is not converted (Y 16, U and V 128 there).",
                cmd_yuv420});
QORIMG_COMMAND({"yuv420-back", "yuv420-back IN.yuv WxH OUT",
                "planar YUV 4:2:0 file to a picture (YUV420ToRGB)",
                "Reads a file laid out as 'yuv420' writes it and converts it to an opaque picture.",
                cmd_yuv420_back});

bool demo_colour(DemoContext& demo) {
  // Works from the sample.png that demo_convert writes into the same folder.
  const std::string in = demo.out_dir + "/sample.png";
  const std::string d = demo.out_dir + "/";
  // Any run with a non-zero status stops the demo before its figure is added.
  if (demo.run({"hls", in, d + "hls.png"}) != 0) return false;
  if (demo.run({"hls-back", d + "hls.png", d + "hls-back.png"}) != 0) return false;
  demo.add_figure("hls, hls-back", {"sample.png"}, {"hls.png", "hls-back.png"},
                  "RGBToHLS (hue, lightness, saturation in bytes 0, 1, 2), then HLSToRGB: the "
                  "round trip exchanges red and blue.");
  if (demo.run({"hsv", in, d + "hsv.png"}) != 0) return false;
  if (demo.run({"hsv-back", d + "hsv.png", d + "hsv-back.png"}) != 0) return false;
  demo.add_figure("hsv, hsv-back", {"sample.png"}, {"hsv.png", "hsv-back.png"},
                  "RGBToHSV then HSVToRGB: the round trip restores the picture up to rounding.");
  if (demo.run({"gray", in, d + "gray.png"}) != 0) return false;
  demo.add_figure("gray", {"sample.png"}, {"gray.png"},
                  "RGBToGray: 0.299 falls on byte 0 (blue), so blue areas come out lighter.");
  if (demo.run({"yuv420", in, d + "sample.yuv"}) != 0) return false;
  ImageHandle sample(load_image(in));
  if (!sample) return false;
  // The WxH argument is taken from the sample itself, so yuv420-back reads sample.yuv at the size
  // it was written at. A wrong size would fail the length check.
  const std::string size = std::to_string(ImageGetWidth(sample.get())) + "x" +
                           std::to_string(ImageGetHeight(sample.get()));
  if (demo.run({"yuv420-back", d + "sample.yuv", size, d + "yuv420-back.png"}) != 0) return false;
  demo.add_figure("yuv420, yuv420-back", {"sample.png"}, {"yuv420-back.png"},
                  "RGBToYUV420 to sample.yuv (planar 4:2:0), then YUV420ToRGB back.");
  return true;
}
QORIMG_DEMO({"colour", 300, demo_colour});

}  // namespace
}  // namespace qorimg
