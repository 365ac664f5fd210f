// ResizeImageToFile for a JPEG without the whole picture in memory: the platform's shared codec
// (the one behind the image library's ImageLoad and ImageSave) decodes strips of rows straight to
// BGRA, the resampler's row stream filters each row into its ring and gives each output row as
// soon as the rows it reads are in, and the PNG is encoded row by row. The file, the result and
// the log lines are those of fit_whole_picture: the same decoder settings and checks, the same
// resampler plan, the same encoder steps, and ippResize's report of a large work buffer once every
// row has decoded (where ippResize would have run).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "file/file_ops.h"
#include "ops/geometry/resize_ops.h"
#include "platform/codec/codec.h"
#include "platform/os/os.h"
#include "primitives/core/pool.h"
#include "primitives/resize/resize.h"
#include "primitives/resize/resize_stream.h"

namespace qor {
namespace {

// Rows decoded per call, and filtered together (in bands on the pool when it is on): a strip of a
// 6000-pixel source is 384 KiB, which stays in cache while the row stream filters it.
constexpr int kStripRows = 16;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Flushes and closes the finished file; true when every byte reached it.
bool close_written(std::unique_ptr<std::FILE, FileCloser> file) {
  bool ok = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
  ok = std::fclose(file.release()) == 0 && ok;
  return ok;
}

// The signature the image library tells a JPEG by; the file is rewound.
bool starts_as_jpeg(std::FILE* file) {
  uint8_t magic[3] = {};
  const std::size_t got = std::fread(magic, 1, sizeof magic, file);
  return std::fseek(file, 0, SEEK_SET) == 0 && got == 3 && magic[0] == 0xFF && magic[1] == 0xD8 &&
         magic[2] == 0xFF;
}

}  // namespace

StripFit fit_in_strips(const QORWCHAR* source, const QORWCHAR* destination, int max_width,
                       int max_height) {
  if (source == nullptr || destination == nullptr) return StripFit::kNotHandled;
  const std::unique_ptr<std::FILE, FileCloser> in(os::open_regular_file(source));
  if (!in) return StripFit::kNotHandled;
  // What ImageLoad reads another way (CMYK and YCCK, which it converts) or not at all.
  codec::JpegReader rows;
  if (!starts_as_jpeg(in.get()) || !rows.open(in.get(), codec::JpegReader::Sources::kDirectBgra))
    return StripFit::kNotHandled;
  const int width = rows.width(), height = rows.height();

  // Failures the whole-picture path meets after decoding, without a log line: the same result.
  FitSize fit;
  if (!fit_to_box(width, height, max_width, max_height, &fit)) return StripFit::kFailed;
  if (std::int64_t{4} * fit.width * fit.height > 0x7FFFFFFF) return StripFit::kFailed;  // no bitmap
  // A work-buffer query that fails is reported by ippResize: left to it.
  int size = 0;
  if (ippiResizeGetBufferSize({0, 0, width, height}, {0, 0, fit.width, fit.height}, 4,
                              kAntialiasedLinear, &size) != ippStsNoErr ||
      size <= 0)
    return StripFit::kNotHandled;
  resize::RowStream stream;
  if (!stream.plan(family_kernels(kResizeKernels), {width, height}, {fit.width, fit.height},
                   kAntialiasedLinear, kStripRows))
    return StripFit::kNotHandled;

  // A destination that cannot take the file is also left to the whole-picture path, whose
  // failure comes after ippResize's report.
  PartialFile file(destination);
  if (file.path() == nullptr) return StripFit::kNotHandled;
  std::unique_ptr<std::FILE, FileCloser> out(os::open_file(file.path(), QOR_WIDE("wbe")));
  if (!out) return StripFit::kNotHandled;
  // ImageSave drops the alpha channel when every pixel is opaque, as every decoded JPEG pixel is.
  codec::PngWriter png;
  if (!png.open(out.get(), fit.width, fit.height, stream.keeps_opaque()))
    return StripFit::kNotHandled;

  // Two strips: the next decodes while the current one is filtered and its output rows encoded,
  // as two bands on the pool when it is on (neither touches the host's libraries), one after the
  // other when it is off.
  const int row_bytes = 4 * width;
  std::vector<uint8_t> strips[2];
  for (std::vector<uint8_t>& strip : strips)
    strip.resize(static_cast<std::size_t>(row_bytes) * kStripRows);
  const auto strip_rows = [height](int top) {
    return std::max(0, std::min(kStripRows, height - top));
  };
  // A damaged stream fails as the whole-picture load does, before any resize.
  if (!rows.read(strips[0].data(), row_bytes, strip_rows(0))) return StripFit::kFailed;
  bool written = true;
  for (int top = 0, current = 0; top < height; top += kStripRows, current ^= 1) {
    const int next = strip_rows(top + kStripRows);
    bool decoded = true;
    run_bands(2, next > 0 && pool_threads() > 1 ? 2 : 1, [&](int, int first, int end) {
      for (int task = first; task < end; ++task) {
        if (task == 0 && next > 0) decoded = rows.read(strips[current ^ 1].data(), row_bytes, next);
        // After a failed write the rest is still decoded: the load's result decides the report.
        if (task == 1 && written)
          written = stream.push(strips[current].data(), row_bytes, strip_rows(top),
                                [&](const uint8_t* row) { return png.write(row); });
      }
    });
    if (!decoded) return StripFit::kFailed;
  }
  report_large_work_buffer(size, {width, height}, {fit.width, fit.height});
  if (!written || !png.finish() || !close_written(std::move(out))) return StripFit::kFailed;
  return file.commit() ? StripFit::kWritten : StripFit::kFailed;
}

}  // namespace qor
