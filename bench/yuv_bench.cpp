// YV12 frames: 1920 x 1080 resized to 1280 x 720 (mode 0, linear) and turned by a quarter, through
// the exports and per kernel level of ZQ_Image, against OpenCV's linear resize and rotate of the
// three planes and against memcpy of the frame; prints the ratios and each level against the
// reference after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "platform/image/plane_kernels.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Image.h"

#ifdef QOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kOutWidth = 1280, kOutHeight = 720;

// One buffer holds a Y plane of w * h bytes and then V and U planes of (w / 2) * (h / 2) bytes
// each. For 1920 x 1080 that is 2073600 + 2 * 518400 = 3110400 bytes. Each plane's stride equals
// its width.
struct Yv12 {
  int width, height;
  std::vector<uint8_t> bytes;  // Y, then V, then U, packed
  Yv12(int w, int h)
      : width(w), height(h), bytes(std::size_t(w) * h + 2 * std::size_t(w / 2) * (h / 2)) {}
  uint8_t* y() { return bytes.data(); }
  uint8_t* v() { return y() + std::size_t(width) * height; }
  uint8_t* u() { return v() + std::size_t(width / 2) * (height / 2); }
  // The empty braces zero every field of the descriptor. Only the size and a region of interest
  // covering the whole frame are set.
  YuvFrameDesc desc() const {
    YuvFrameDesc d{};
    d.width = width;
    d.height = height;
    d.roi = {0, 0, width, height};
    return d;
  }
};

struct Frames {
  // turned swaps width and height to hold the quarter turn: 1080 x 1920 luma and 540 x 960 chroma.
  // copy is only the target of the memcpy.
  Yv12 src{kWidth, kHeight}, small{kOutWidth, kOutHeight}, turned{kHeight, kWidth},
      copy{kWidth, kHeight};
  Frames() {
    // Random bytes from a fixed seed fill all three planes, so every run starts from the same
    // frame.
    std::mt19937 rng(1);
    for (uint8_t& b : src.bytes)
      b = static_cast<uint8_t>(rng());
  }
};

Frames& frames() {
  static Frames f;
  return f;
}

// Every benchmark reports the source frame's 3110400 bytes, even when the output is smaller.
// Throughput figures therefore compare on the same input size.
void set_bytes(benchmark::State& state) {
  bench::set_bytes(state, frames().src.bytes.size());
}

void BM_Memcpy(benchmark::State& state) {
  Frames& f = frames();
  for (auto _ : state) {
    std::memcpy(f.copy.bytes.data(), f.src.bytes.data(), f.src.bytes.size());
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_ResizeExport(benchmark::State& state) {
  Frames& f = frames();
  const YuvFrameDesc s = f.src.desc(), d = f.small.desc();
  for (auto _ : state) {
    // The strides passed are the plane widths, in Y, V, U order, matching the packed layout: 1920,
    // 960, 960 in and 1280, 640, 640 out.
    YUVImageResizeYV12(&s, f.src.y(), f.src.v(), f.src.u(), kWidth, kWidth / 2, kWidth / 2, &d,
                       f.small.y(), f.small.v(), f.small.u(), kOutWidth, kOutWidth / 2,
                       kOutWidth / 2, 0, 0, nullptr, 0, nullptr, 0);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_ResizeLevel(benchmark::State& state) {
  const int level = bench::level_or_skip(state);
  if (level < 0) return;
  Frames& f = frames();
  const ZQRect luma{0, 0, kWidth, kHeight}, chroma{0, 0, kWidth / 2, kHeight / 2};
  // The factors are 1280 / 1920 = 720 / 1080 ≈ 0.667. The chroma planes use the same factors,
  // because 960 -> 640 and 540 -> 360 scale alike.
  const double fx = double(kOutWidth) / kWidth, fy = double(kOutHeight) / kHeight;
  for (auto _ : state) {
    ZQImagePlaneResizeAt(level, f.src.y(), {kWidth, kHeight}, kWidth, &luma, f.small.y(), kOutWidth,
                         {kOutWidth, kOutHeight}, fx, fy, ZQ_INTERP_LINEAR);
    // The planes are independent, so the U and V calls differ only in their pointers.
    ZQImagePlaneResizeAt(level, f.src.u(), {kWidth / 2, kHeight / 2}, kWidth / 2, &chroma,
                         f.small.u(), kOutWidth / 2, {kOutWidth / 2, kOutHeight / 2}, fx, fy,
                         ZQ_INTERP_LINEAR);
    ZQImagePlaneResizeAt(level, f.src.v(), {kWidth / 2, kHeight / 2}, kWidth / 2, &chroma,
                         f.small.v(), kOutWidth / 2, {kOutWidth / 2, kOutHeight / 2}, fx, fy,
                         ZQ_INTERP_LINEAR);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_RotateExport(benchmark::State& state) {
  Frames& f = frames();
  const YuvFrameDesc s = f.src.desc(), d = f.turned.desc();
  for (auto _ : state) {
    YUVImageRotateYV12(&s, f.src.y(), f.src.v(), f.src.u(), 0, 0, 0, &d, f.turned.y(), f.turned.v(),
                       f.turned.u(), 0, 0, 0, 0, 90);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_RotateLevel(benchmark::State& state) {
  const int level = bench::level_or_skip(state);
  if (level < 0) return;
  Frames& f = frames();
  const ZQRect luma{0, 0, kWidth, kHeight}, chroma{0, 0, kWidth / 2, kHeight / 2};
  // The output regions swap the dimensions, and the destination stride is the new width: 1080 for
  // luma and 540 for chroma.
  const ZQRect luma_out{0, 0, kHeight, kWidth}, chroma_out{0, 0, kHeight / 2, kWidth / 2};
  for (auto _ : state) {
    // The argument after the angle's 0 follows the plane's width: 1919 for luma, 959 for chroma.
    ZQImagePlaneRotateAt(level, f.src.y(), {kWidth, kHeight}, kWidth, &luma, f.turned.y(), kHeight,
                         &luma_out, 90, 0, kWidth - 1, ZQ_INTERP_LINEAR);
    ZQImagePlaneRotateAt(level, f.src.u(), {kWidth / 2, kHeight / 2}, kWidth / 2, &chroma,
                         f.turned.u(), kHeight / 2, &chroma_out, 90, 0, kWidth / 2 - 1,
                         ZQ_INTERP_LINEAR);
    ZQImagePlaneRotateAt(level, f.src.v(), {kWidth / 2, kHeight / 2}, kWidth / 2, &chroma,
                         f.turned.v(), kHeight / 2, &chroma_out, 90, 0, kWidth / 2 - 1,
                         ZQ_INTERP_LINEAR);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

#ifdef QOR_HAVE_OPENCV
struct CvPlanes {
  cv::Mat y, u, v;
};
// The Mats are built with no step, so each row is read as its plane width. That matches the packed
// Yv12 layout, and the accessors keep V and U apart.
CvPlanes wrap(Yv12& f) {
  return {cv::Mat(f.height, f.width, CV_8UC1, f.y()),
          cv::Mat(f.height / 2, f.width / 2, CV_8UC1, f.u()),
          cv::Mat(f.height / 2, f.width / 2, CV_8UC1, f.v())};
}

void BM_OpenCvResize(benchmark::State& state) {
  Frames& f = frames();
  // The output Mats already have the requested size and type, so cv::resize writes straight into
  // f.small's buffer rather than allocating a new one.
  CvPlanes in = wrap(f.src), out = wrap(f.small);
  for (auto _ : state) {
    cv::resize(in.y, out.y, out.y.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(in.u, out.u, out.u.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(in.v, out.v, out.v.size(), 0, 0, cv::INTER_LINEAR);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void BM_OpenCvRotate(benchmark::State& state) {
  Frames& f = frames();
  // The turned Mats are 1920 rows by 1080 columns, which is the rotated size, so cv::rotate fills
  // f.turned in place.
  CvPlanes in = wrap(f.src), out = wrap(f.turned);
  for (auto _ : state) {
    cv::rotate(in.y, out.y, cv::ROTATE_90_COUNTERCLOCKWISE);
    cv::rotate(in.u, out.u, cv::ROTATE_90_COUNTERCLOCKWISE);
    cv::rotate(in.v, out.v, cv::ROTATE_90_COUNTERCLOCKWISE);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK(BM_OpenCvResize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvRotate)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeLevel)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateLevel)->Apply(bench::each_level)->Unit(benchmark::kMillisecond);

// Each figure against memcpy of the frame and against OpenCV, then each level's kernels against
// the reference.
void report(const bench::LeastTimeReporter& times) {
  times.print_against("BM_Memcpy");
  for (const char* what : {"Resize", "Rotate"}) {
    // Builds "BM_OpenCvResize" against "BM_ResizeExport", and likewise for Rotate. The line prints
    // only when both times are positive, so a build without OpenCV prints no ratios.
    const double peer = times.time(std::string("BM_OpenCv").append(what));
    const double ours = times.time(std::string("BM_").append(what).append("Export"));
    if (peer > 0 && ours > 0) std::printf("%s export / OpenCV: %.2f\n", what, ours / peer);
  }
  times.print_levels(
      {{"resize YV12", "BM_ResizeLevel/", ""}, {"rotate YV12", "BM_RotateLevel/", ""}});
}

}  // namespace

int main(int argc, char** argv) {
  return bench::run(argc, argv, report);
}
