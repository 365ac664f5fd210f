// Planar YUV commands: resize and rotate raw YV12 files (Y, then V, then U, packed rows), and
// conversions between pictures and YV12 (full-range BT.601) to make and view such files.
#include <algorithm>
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

// This is 32768, the largest side parse_frame_size accepts for a frame.
constexpr int kMaxSide = 1 << 15;

// A packed YV12 frame: chroma planes of (width / 2) x (height / 2), as the exports halve.
struct Yv12 {
  // Width and height are in luma samples. bytes holds the Y, V and U planes back to back with no
  // row padding.
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  // Integer halving drops a last odd row or column, so a 5x3 frame has 2x1 chroma planes.
  int chroma_width() const { return width / 2; }
  int chroma_height() const { return height / 2; }
  std::size_t luma_bytes() const { return std::size_t(width) * height; }
  std::size_t chroma_bytes() const { return std::size_t(chroma_width()) * chroma_height(); }
  uint8_t* y() { return bytes.data(); }
  // V starts right after Y and U right after V, the YV12 order. Both offsets assume bytes already
  // holds all three planes.
  uint8_t* v() { return bytes.data() + luma_bytes(); }
  uint8_t* u() { return bytes.data() + luma_bytes() + chroma_bytes(); }
  // step equals width because rows are packed, and the roi covers the whole frame. d.data points
  // into bytes, so the descriptor holds only while the vector is not reallocated.
  YuvFrameDesc desc() {
    YuvFrameDesc d{};
    d.data = bytes.data();
    d.width = width;
    d.height = height;
    d.step = width;
    d.roi = {0, 0, width, height};
    return d;
  }
};

// A black frame (luma 0, chroma at its neutral 128).
Yv12 make_frame(int width, int height) {
  Yv12 f;
  f.width = width;
  f.height = height;
  // Every byte starts at 128 and the luma part is then zeroed. A 4x3 frame gets 12 luma bytes of 0
  // and 2 + 2 chroma bytes of 128, 16 bytes in all.
  f.bytes.assign(f.luma_bytes() + 2 * f.chroma_bytes(), 128);
  std::fill(f.bytes.begin(), f.bytes.begin() + f.luma_bytes(), 0);
  return f;
}

bool parse_frame_size(const std::string& text, const char* what, int* width, int* height) {
  if (!parse_size(text, what, width, height)) return false;
  // Each side must be at least 2, so each chroma plane has at least one sample.
  if (*width < 2 || *height < 2 || *width > kMaxSide || *height > kMaxSide) {
    fail(std::string(what) + " must be 2x2 to " + std::to_string(kMaxSide) + "x" +
         std::to_string(kMaxSide));
    return false;
  }
  return true;
}

bool read_frame(const std::string& path, int width, int height, Yv12* frame) {
  *frame = make_frame(width, height);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fail("cannot open '" + path + "': " + std::strerror(errno));
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // Any other length, shorter or longer, is refused, so files holding part of a frame or several
  // frames fail.
  if (bytes.size() != frame->bytes.size()) {
    fail("'" + path + "' holds " + std::to_string(bytes.size()) + " bytes; a " +
         std::to_string(width) + "x" + std::to_string(height) + " YV12 frame has " +
         std::to_string(frame->bytes.size()));
    return false;
  }
  // On success the file's bytes replace the black frame whole. On a failure above, frame is left
  // black.
  frame->bytes = std::move(bytes);
  return true;
}

bool write_frame(const std::string& path, const Yv12& frame) {
  return write_file(path, frame.bytes.data(), frame.bytes.size());
}

uint8_t clamp_byte(double v) {
  // Adding 0.5 before the clamp makes the truncating cast round to nearest: 127.6 gives 128, -3
  // gives 0 and 300 gives 255.
  return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

// Picture rows are stored bottom-up in the image object; these return top-down row y.
uint8_t* picture_row(void* image, int y) {
  // Row y, counted from the top, is stored at row height - 1 - y, so with height 10, y = 0 is
  // stored row 9.
  return static_cast<uint8_t*>(ImageGetBits(image)) +
         static_cast<std::ptrdiff_t>(ImageGetHeight(image) - 1 - y) * ImageGetPitch(image);
}

Yv12 to_yv12(void* image) {
  Yv12 f = make_frame(ImageGetWidth(image), ImageGetHeight(image));
  for (int y = 0; y < f.height; ++y) {
    // Each pixel is 4 bytes in blue, green, red, alpha order, so p[2] is red; alpha is not read.
    const uint8_t* p = picture_row(image, y);
    for (int x = 0; x < f.width; ++x, p += 4)
      f.y()[std::size_t(y) * f.width + x] = clamp_byte(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]);
  }
  // Chroma of each 2 x 2 block, from the block's mean colour.
  for (int cy = 0; cy < f.chroma_height(); ++cy)
    for (int cx = 0; cx < f.chroma_width(); ++cx) {
      double b = 0, g = 0, r = 0;
      for (int dy = 0; dy < 2; ++dy) {
        // 8 * cx is the byte offset of column 2cx at 4 bytes a pixel, and p[4] to p[6] are its
        // right neighbour. A last odd row or column is left out of every block.
        const uint8_t* p = picture_row(image, 2 * cy + dy) + 8 * cx;
        b += p[0] + p[4];
        g += p[1] + p[5];
        r += p[2] + p[6];
      }
      // Averaging comes before conversion, so the chroma is that of the block's mean colour.
      b /= 4, g /= 4, r /= 4;
      const std::size_t i = std::size_t(cy) * f.chroma_width() + cx;
      // The coefficients of each line sum to zero, so a grey block (r = g = b) gives exactly 128
      // for both U and V.
      f.u()[i] = clamp_byte(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
      f.v()[i] = clamp_byte(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
    }
  return f;
}

bool save_yv12_picture(Yv12& f, const std::string& path) {
  ImageHandle image;
  if (!image || !ImageAllocate(image.get(), f.width, f.height, 32))
    return fail("cannot make a " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                " picture") == 0;
  for (int y = 0; y < f.height; ++y) {
    uint8_t* p = picture_row(image.get(), y);
    // A last odd row or column shares the chroma before it; a frame without chroma is grey.
    const int cy = std::min(y / 2, f.chroma_height() - 1);
    for (int x = 0; x < f.width; ++x, p += 4) {
      const int cx = std::min(x / 2, f.chroma_width() - 1);
      // Luma is read for each pixel, while cb and cr are shared by the 2 x 2 block and centred on
      // zero by subtracting 128.
      const double luma = f.y()[std::size_t(y) * f.width + x];
      double cb = 0, cr = 0;
      if (cx >= 0 && cy >= 0) {
        cb = f.u()[std::size_t(cy) * f.chroma_width() + cx] - 128.0;
        cr = f.v()[std::size_t(cy) * f.chroma_width() + cx] - 128.0;
      }
      // These are the inverse of to_yv12's full-range BT.601 formulas, and every output pixel is
      // opaque (alpha 255).
      p[0] = clamp_byte(luma + 1.772 * cb);
      p[1] = clamp_byte(luma - 0.344136 * cb - 0.714136 * cr);
      p[2] = clamp_byte(luma + 1.402 * cr);
      p[3] = 255;
    }
  }
  return save_image(image.get(), path);
}

// Options after the positional arguments: --mode M, --angle A.
bool parse_options(const std::vector<std::string>& args, std::size_t from, int* mode, int* angle,
                   bool* has_angle) {
  // Each recognised option consumes its value; an option in last place without a value, or any
  // other word, fails. A repeated option keeps its last value.
  for (std::size_t i = from; i < args.size(); ++i) {
    if ((args[i] == "--mode" || args[i] == "--angle") && i + 1 < args.size()) {
      const bool is_mode = args[i] == "--mode";
      if (!parse_int(args[i + 1], is_mode ? "mode" : "angle", is_mode ? mode : angle)) return false;
      // has_angle lets callers tell "--angle 0" from no angle, since both leave angle at 0.
      if (!is_mode) *has_angle = true;
      ++i;
    } else {
      fail("unknown argument '" + args[i] + "'");
      return false;
    }
  }
  return true;
}

int cmd_to_yv12(const std::vector<std::string>& args) {
  if (args.size() != 2) return fail("to-yv12 takes IN and OUT.yuv; try 'qorimg to-yv12 --help'");
  ImageHandle image(load_image(args[0]));
  if (!image) return 1;
  // The 2x2 minimum guarantees each chroma plane has at least one sample.
  if (ImageGetWidth(image.get()) < 2 || ImageGetHeight(image.get()) < 2)
    return fail("the picture must be at least 2x2");
  const Yv12 frame = to_yv12(image.get());
  if (!write_frame(args[1], frame)) return 1;
  // The size is printed because the raw file carries none, and from-yv12 needs it to read the file
  // back.
  std::printf("%s: %dx%d YV12\n", args[1].c_str(), frame.width, frame.height);
  return 0;
}

int cmd_from_yv12(const std::vector<std::string>& args) {
  if (args.size() != 3)
    return fail("from-yv12 takes IN.yuv WxH OUT; try 'qorimg from-yv12 --help'");
  int w = 0, h = 0;
  Yv12 frame;
  // The size is checked before the file is opened, and read_frame then insists on the exact byte
  // count for that size.
  if (!parse_frame_size(args[1], "size", &w, &h) || !read_frame(args[0], w, h, &frame)) return 1;
  return save_yv12_picture(frame, args[2]) ? 0 : 1;
}

int cmd_yv12_resize(const std::vector<std::string>& args) {
  // IN, the input size, OUT and the output size are positional; --mode and --angle may follow from
  // index 4.
  if (args.size() < 4)
    return fail("yv12-resize takes IN.yuv WxH OUT.yuv WxH; try 'qorimg yv12-resize --help'");
  int sw = 0, sh = 0, dw = 0, dh = 0, mode = 0, angle = 0;
  bool has_angle = false;
  if (!parse_frame_size(args[1], "input size", &sw, &sh) ||
      !parse_frame_size(args[3], "output size", &dw, &dh) ||
      !parse_options(args, 4, &mode, &angle, &has_angle))
    return 1;
  // Only the mode range is checked here; the angle goes to the library as parsed.
  if (mode < 0 || mode > 3)
    return fail("mode must be 0 or 2 (linear), 1 (nearest, fit) or 3 (cubic)");
  Yv12 src;
  if (!read_frame(args[0], sw, sh, &src)) return 1;
  // The destination starts black, so any area the resize leaves unwritten (per the help, mode 1
  // with a quarter-turn angle) stays black.
  Yv12 dst = make_frame(dw, dh);
  const YuvFrameDesc s = src.desc(), d = dst.desc();
  // The plane strides are the packed row lengths: width for Y and width / 2 for V and U, matching
  // Yv12's layout.
  if (!YUVImageResizeYV12(&s, src.y(), src.v(), src.u(), sw, sw / 2, sw / 2, &d, dst.y(), dst.v(),
                          dst.u(), dw, dw / 2, dw / 2, mode, angle, nullptr, 0, nullptr, 0))
    return fail("YUVImageResizeYV12 refused the frames");
  return write_frame(args[2], dst) ? 0 : 1;
}

int cmd_yv12_rotate(const std::vector<std::string>& args) {
  if (args.size() < 3)
    return fail(
        "yv12-rotate takes IN.yuv WxH OUT.yuv --angle 90|270; try 'qorimg yv12-rotate --help'");
  int sw = 0, sh = 0, mode = 0, angle = 0;
  bool has_angle = false;
  if (!parse_frame_size(args[1], "input size", &sw, &sh) ||
      !parse_options(args, 3, &mode, &angle, &has_angle))
    return 1;
  // has_angle rejects a missing --angle, which would otherwise reach this test as 0.
  if (!has_angle || (angle != 90 && angle != 270)) return fail("--angle must be 90 or 270");
  Yv12 src;
  if (!read_frame(args[0], sw, sh, &src)) return 1;
  // Width and height swap for a quarter turn, so a 640x480 input gives a 480x640 output.
  Yv12 dst = make_frame(sh, sw);
  const YuvFrameDesc s = src.desc(), d = dst.desc();
  if (!YUVImageRotateYV12(&s, src.y(), src.v(), src.u(), 0, 0, 0, &d, dst.y(), dst.v(), dst.u(), 0,
                          0, 0, mode, angle))
    return fail("YUVImageRotateYV12 refused the frames");
  if (!write_frame(args[2], dst)) return 1;
  std::printf("%s: %dx%d YV12\n", args[2].c_str(), dst.width, dst.height);
  return 0;
}

QORIMG_COMMAND({"to-yv12", "to-yv12 IN OUT.yuv", "convert a picture to a raw YV12 file",
                "Converts IN (PNG, JPEG, BMP, TIFF or GIF) to YV12 with full-range BT.601 and\n"
                "writes the raw planes Y, V, U to OUT.yuv; chroma planes are (W/2) x (H/2), 2 x 2\n"
                "block means.",
                cmd_to_yv12});
QORIMG_COMMAND({"from-yv12", "from-yv12 IN.yuv WxH OUT", "convert a raw YV12 file to a picture",
                "Reads a WxH YV12 frame (Y, V, U) and writes it as a picture (PNG, JPEG, BMP or\n"
                "TIFF by OUT's extension), full-range BT.601.",
                cmd_from_yv12});
QORIMG_COMMAND({"yv12-resize", "yv12-resize IN.yuv WxH OUT.yuv WxH [--mode M] [--angle A]",
                "resize a raw YV12 frame (YUVImageResizeYV12)",
                "Resizes every plane of the WxH input frame to the output size. Modes: 0 or 2\n"
                "linear (antialiased when reducing), 3 cubic, 1 nearest; with mode 1 and an\n"
                "--angle (whole degrees of a turn to come; nothing turns here) that is not a\n"
                "multiple of 180 the picture is scaled further by the output's short side over\n"
                "its long side and fills only its top-left part, so it still fits after a\n"
                "quarter turn (the rest stays black).",
                cmd_yv12_resize});
QORIMG_COMMAND({"yv12-rotate", "yv12-rotate IN.yuv WxH OUT.yuv --angle 90|270 [--mode M]",
                "turn a raw YV12 frame by a quarter (YUVImageRotateYV12)",
                "Turns every plane of the WxH input frame by 90 or 270 degrees COUNTER-clockwise\n"
                "as shown (unlike rotate and geometry, which turn clockwise); OUT.yuv is HxW.\n"
                "Quarter turns move samples exactly whatever the mode (0 or 2 linear, else\n"
                "nearest).",
                cmd_yv12_rotate});

bool demo_yv12(DemoContext& demo) {
  ImageHandle sample(load_image(demo.sample));
  if (!sample) return false;
  const int w = ImageGetWidth(sample.get()), h = ImageGetHeight(sample.get());
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const std::string turned = std::to_string(h) + "x" + std::to_string(w);
  // A 640x480 sample gives 426x320; std::max keeps each side at least 2, as parse_frame_size
  // requires.
  const int sw = std::max(2, w * 2 / 3), sh = std::max(2, h * 2 / 3);
  const std::string small = std::to_string(sw) + "x" + std::to_string(sh);
  const std::string dir = demo.out_dir + "/";
  // Order matters: to-yv12 writes yv12_sample.yuv, which every later resize and rotate step reads.
  const std::vector<std::vector<std::string>> resize_steps = {
      {"to-yv12", demo.sample, dir + "yv12_sample.yuv"},
      {"from-yv12", dir + "yv12_sample.yuv", size, dir + "yv12_sample.png"},
      {"yv12-resize", dir + "yv12_sample.yuv", size, dir + "yv12_resize.yuv", small, "--mode", "0"},
      {"from-yv12", dir + "yv12_resize.yuv", small, dir + "yv12_resize.png"},
      {"yv12-resize", dir + "yv12_sample.yuv", size, dir + "yv12_fit.yuv", size, "--mode", "1",
       "--angle", "90"},
      {"from-yv12", dir + "yv12_fit.yuv", size, dir + "yv12_fit.png"},
  };
  // from-yv12 is given the turned size (HxW), since yv12-rotate swaps the sides of its output.
  const std::vector<std::vector<std::string>> rotate_steps = {
      {"yv12-rotate", dir + "yv12_sample.yuv", size, dir + "yv12_rotate90.yuv", "--angle", "90"},
      {"from-yv12", dir + "yv12_rotate90.yuv", turned, dir + "yv12_rotate90.png"},
      {"yv12-rotate", dir + "yv12_sample.yuv", size, dir + "yv12_rotate270.yuv", "--angle", "270"},
      {"from-yv12", dir + "yv12_rotate270.yuv", turned, dir + "yv12_rotate270.png"},
  };
  for (const std::vector<std::string>& step : resize_steps)
    if (demo.run(step) != 0) return false;
  demo.add_figure("to-yv12, yv12-resize, from-yv12", {"sample.jpg"},
                  {"yv12_sample.png", "yv12_resize.png", "yv12_fit.png"},
                  "The sample as a YV12 frame (shown back as a picture), resized to 2/3 in mode 0 "
                  "(linear, antialiased), and in mode 1 with angle 90: nearest, scaled by the "
                  "short side over the long one into the top-left of a same-size frame, so that "
                  "a quarter turn still fits (YUVImageResizeYV12).");
  // The rotate steps run only after the resize figure is added, and still read the frame written
  // by the first resize step.
  for (const std::vector<std::string>& step : rotate_steps)
    if (demo.run(step) != 0) return false;
  demo.add_figure("yv12-rotate, from-yv12", {"yv12_sample.png|yv12_sample.yuv, shown as a picture"},
                  {"yv12_rotate90.png", "yv12_rotate270.png"},
                  "The YV12 frame turned by 90 and by 270 degrees counter-clockwise, plane by "
                  "plane (YUVImageRotateYV12; unlike rotate, which turns clockwise); every sample "
                  "moves exactly.");
  return true;
}
QORIMG_DEMO({"yv12", 800, demo_yv12});

}  // namespace
}  // namespace qorimg
