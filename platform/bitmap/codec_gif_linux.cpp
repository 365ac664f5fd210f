// GIF through giflib: the first frame, on the file's logical screen. The picture is the screen's
// size; the frame is placed at its offset (cut to the screen), and screen pixels outside it,
// pixels of the frame's transparent colour (graphic control extension before the frame) and
// indexes beyond the colour table are transparent black. Colours come from the frame's own table,
// else the global one; a frame without either is refused. Interlaced frames are put back in row
// order. Later frames are never decoded.
//
// Memory grows with the file's data, not with its header: GIF's LZW reads codes of w bits (w at
// most 12) each giving one string of the code table, and no string is longer than the table has
// entries (2^w), so a byte of image data gives at most 4096 / 12 * 8, under 2731 pixels. A screen
// or first frame of more pixels than 2731 times the bytes left after the frame's descriptor is
// refused before the screen is allocated.
#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <new>

#include "platform/bitmap/dib.h"

namespace zq {
namespace {

int read_input(GifFileType* gif, GifByteType* buffer, int size) {
  return static_cast<int>(
      std::fread(buffer, 1, static_cast<size_t>(size), static_cast<std::FILE*>(gif->UserData)));
}

struct CloseGif {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using Gif = std::unique_ptr<GifFileType, CloseGif>;

// Skips the rest of an extension's sub-blocks.
bool skip_extension(GifFileType* gif, GifByteType* block) {
  while (block != nullptr)
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  return true;
}

// The file rows of an interlaced frame in the order they are stored: every 8th from 0, every
// 8th from 4, every 4th from 2, every 2nd from 1.
int stored_row(int index, int height, bool interlaced) {
  if (!interlaced) return index;
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows =
        kStart[pass] < height ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (index < rows) return kStart[pass] + index * kStep[pass];
    index -= rows;
  }
  return -1;
}

bool read_frame(GifFileType* gif, int transparent, Dib& out) {
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) return failed("GIF frame without colours");
  if (frame.Width <= 0 || frame.Height <= 0) return failed("GIF frame without pixels");
  std::unique_ptr<GifPixelType[]> line(new (std::nothrow)
                                           GifPixelType[static_cast<size_t>(frame.Width)]);
  if (!line) return false;
  for (int i = 0; i < frame.Height; ++i) {
    if (DGifGetLine(gif, line.get(), frame.Width) != GIF_OK)
      return failed("truncated or damaged GIF data (frame row %d of %d)", i + 1, frame.Height);
    const int y = frame.Top + stored_row(i, frame.Height, frame.Interlace);
    if (y < 0 || y >= out.height) continue;
    uint8_t* row = out.row(out.height - 1 - y);
    for (int k = 0; k < frame.Width; ++k) {
      const int x = frame.Left + k;
      const int index = line[k];
      if (x < 0 || x >= out.width || index == transparent || index >= map->ColorCount) continue;
      const GifColorType& colour = map->Colors[index];
      row[4 * x + 0] = colour.Blue;
      row[4 * x + 1] = colour.Green;
      row[4 * x + 2] = colour.Red;
      row[4 * x + 3] = 0xFF;
    }
  }
  return true;
}

}  // namespace

constexpr int64_t kMaxPixelsPerByte = 2731;

bool decode_gif(std::FILE* file, Dib& out) noexcept {
  if (std::fseek(file, 0, SEEK_END) != 0) return failed("cannot read the GIF file");
  const int64_t file_bytes = std::ftell(file);
  if (file_bytes < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    return failed("cannot read the GIF file");
  int error = 0;
  Gif gif(DGifOpen(file, read_input, &error));
  if (!gif) return failed("damaged GIF header");
  const int width = gif->SWidth, height = gif->SHeight;
  if (width <= 0 || height <= 0) return failed("GIF screen without pixels");
  if (int64_t{width} * height > kMaxDecodedPixels)
    return failed("GIF picture too large (%d x %d)", width, height);
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return failed("truncated GIF file");
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) != GIF_OK) return failed("damaged GIF frame header");
      // giflib reads no further than it needs: what is left is at most the frame's data.
      const int64_t left = file_bytes - std::ftell(file);
      const int64_t most = kMaxPixelsPerByte * std::max<int64_t>(left, 0);
      if (int64_t{width} * height > most || int64_t{gif->Image.Width} * gif->Image.Height > most)
        return failed("GIF data too short for its size (%d x %d from %lld bytes)", width, height,
                      static_cast<long long>(left));
      if (!dib_make(out, width, height, 32)) return failed("out of memory");  // transparent black
      return read_frame(gif.get(), transparent, out);
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return failed("truncated GIF file");
      GraphicsControlBlock control;
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 &&
          DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
      if (!skip_extension(gif.get(), block)) return failed("truncated GIF file");
    } else {
      return failed("GIF without a frame");  // the trailer, or garbage, before any frame
    }
  }
}

}  // namespace zq
