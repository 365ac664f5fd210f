// YV12 exports: the geometry each plane is handed (compared with direct plane calls), the fit
// factor of mode 1, quarter turns that move every sample, and bad frames that must neither
// crash nor touch memory outside the planes the descriptors state.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Image.h"

namespace {

// One plane, exactly rows x pitch bytes (so the sanitizer sees any access past it).
struct Plane {
  int width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> bytes;
  uint8_t* data() { return bytes.empty() ? nullptr : bytes.data(); }
  uint8_t at(int x, int y) const { return bytes[static_cast<std::size_t>(y) * pitch + x]; }
};

Plane make_plane(std::mt19937& rng, int width, int height, int padding) {
  Plane p{width, height, width + padding, {}};
  p.bytes.resize(static_cast<std::size_t>(height) * p.pitch);
  for (uint8_t& b : p.bytes)
    b = static_cast<uint8_t>(rng());
  return p;
}

struct Frame {
  YuvFrameDesc desc{};
  Plane y, v, u;
};

Frame make_frame(std::mt19937& rng, int width, int height, ZQRect roi, int padding = 0) {
  Frame f;
  f.desc.width = width;
  f.desc.height = height;
  f.desc.step = -12345;  // never read
  f.desc.roi = roi;
  f.y = make_plane(rng, width, height, padding);
  f.v = make_plane(rng, width / 2, height / 2, padding);
  f.u = make_plane(rng, width / 2, height / 2, padding);
  return f;
}

int resize(Frame& src, Frame& dst, int mode, int angle) {
  return YUVImageResizeYV12(&src.desc, src.y.data(), src.v.data(), src.u.data(), src.y.pitch,
                            src.v.pitch, src.u.pitch, &dst.desc, dst.y.data(), dst.v.data(),
                            dst.u.data(), dst.y.pitch, dst.v.pitch, dst.u.pitch, mode, angle,
                            nullptr, 0, nullptr, 0);
}

int rotate(Frame& src, Frame& dst, int mode, int angle) {
  return YUVImageRotateYV12(&src.desc, src.y.data(), src.v.data(), src.u.data(), 1, 2, 3, &dst.desc,
                            dst.y.data(), dst.v.data(), dst.u.data(), 4, 5, 6, mode, angle);
}

// The plane the export should produce: one direct PlaneResize with the stated geometry.
Plane expected_resize(const Plane& src, ZQRect src_roi, const Plane& dst, ZQRect dst_roi, double fx,
                      double fy, int code) {
  Plane want = dst;
  PlaneResize(src.bytes.data(), {src.width, src.height}, src.pitch, &src_roi,
              want.bytes.data() + static_cast<std::size_t>(dst_roi.y) * dst.pitch + dst_roi.x,
              dst.pitch, {dst_roi.width, dst_roi.height}, fx, fy, code);
  return want;
}

TEST(YUVImageResizeYV12, EachPlaneGetsItsGeometry) {
  struct Case {
    int sw, sh;
    ZQRect src_roi;
    int dw, dh;
    ZQRect dst_roi;
    int mode, angle, code;
    ZQRect src_chroma, dst_chroma;  // the halved regions
    double fit;                     // mode 1's extra factor for luma
    double chroma_fit;
  };
  // clang-format off
  const Case cases[] = {
      // 1920 x 1080 to 1280 x 720: chroma 960 x 540 to 640 x 360, both at 2/3.
      {1920, 1080, {0, 0, 1920, 1080}, 1280, 720, {0, 0, 1280, 720}, 0, 0, ZQ_INTERP_LINEAR,
       {0, 0, 960, 540}, {0, 0, 640, 360}, 1, 1},
      // Odd luma sizes: chroma 359 x 240; mode 2 is linear too.
      {719, 481, {0, 0, 719, 481}, 400, 300, {0, 0, 400, 300}, 2, 0, ZQ_INTERP_LINEAR,
       {0, 0, 359, 240}, {0, 0, 200, 150}, 1, 1},
      // Cubic, regions inside both frames, positions halved with truncation.
      {97, 61, {5, 3, 80, 50}, 90, 70, {7, 9, 41, 33}, 3, 0, ZQ_INTERP_CUBIC,
       {2, 1, 40, 25}, {3, 4, 20, 16}, 1, 1},
      // Mode 1 with a quarter-turn angle: factors times 36/64 (0.5625), top-left part written.
      {64, 36, {0, 0, 64, 36}, 64, 36, {0, 0, 64, 36}, 1, 90, ZQ_INTERP_NEAREST,
       {0, 0, 32, 18}, {0, 0, 32, 18}, 0.5625, 0.5625},
      // ... and with a multiple of 180 the factors stay.
      {64, 36, {0, 0, 64, 36}, 64, 36, {0, 0, 64, 36}, 1, -180, ZQ_INTERP_NEAREST,
       {0, 0, 32, 18}, {0, 0, 32, 18}, 1, 1},
      // A 2 x 2 region is processed (chroma 1 x 1).
      {16, 16, {0, 0, 16, 16}, 8, 8, {3, 3, 2, 2}, 0, 0, ZQ_INTERP_LINEAR,
       {0, 0, 8, 8}, {1, 1, 1, 1}, 1, 1},
  };
  // clang-format on
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    Frame src = make_frame(rng, c.sw, c.sh, c.src_roi, 3);
    Frame dst = make_frame(rng, c.dw, c.dh, c.dst_roi, 5);
    const Plane want_y = expected_resize(src.y, c.src_roi, dst.y, c.dst_roi,
                                         c.fit * c.dst_roi.width / c.src_roi.width,
                                         c.fit * c.dst_roi.height / c.src_roi.height, c.code);
    const double fx = c.chroma_fit * c.dst_chroma.width / c.src_chroma.width;
    const double fy = c.chroma_fit * c.dst_chroma.height / c.src_chroma.height;
    const Plane want_v = expected_resize(src.v, c.src_chroma, dst.v, c.dst_chroma, fx, fy, c.code);
    const Plane want_u = expected_resize(src.u, c.src_chroma, dst.u, c.dst_chroma, fx, fy, c.code);
    ASSERT_EQ(resize(src, dst, c.mode, c.angle), 1);
    EXPECT_EQ(dst.y.bytes, want_y.bytes) << c.sw << "x" << c.sh << " mode " << c.mode;
    EXPECT_EQ(dst.v.bytes, want_v.bytes) << c.sw << "x" << c.sh << " mode " << c.mode;
    EXPECT_EQ(dst.u.bytes, want_u.bytes) << c.sw << "x" << c.sh << " mode " << c.mode;
  }
}

TEST(YUVImageResizeYV12, ModeOneFitsTheTurnedPictureTopLeft) {
  std::mt19937 rng(3);
  Frame src = make_frame(rng, 64, 36, {0, 0, 64, 36});
  Frame dst = make_frame(rng, 64, 36, {0, 0, 64, 36});
  const Plane before = dst.y;
  ASSERT_EQ(resize(src, dst, 1, 270), 1);
  // 64 x 36 at 0.5625 is 36 x 20.25 samples: 36 columns and 20 rows written, nearest samples.
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 64; ++x) {
      if (x < 36 && y < 20)
        ASSERT_EQ(dst.y.at(x, y), src.y.at(static_cast<int>((x + 0.5) / 0.5625),
                                           static_cast<int>((y + 0.5) / 0.5625)));
      else
        ASSERT_EQ(dst.y.at(x, y), before.at(x, y)) << x << "," << y;
    }
}

TEST(YUVImageResizeYV12, ExtraPlaneOnlyWhenFullyGiven) {
  std::mt19937 rng(5);
  Frame src = make_frame(rng, 40, 30, {0, 0, 40, 30});
  Frame dst = make_frame(rng, 20, 16, {0, 0, 20, 16});
  Plane extra_src = make_plane(rng, 40, 30, 2), extra_dst = make_plane(rng, 20, 16, 1);
  const Plane want = expected_resize(extra_src, src.desc.roi, extra_dst, dst.desc.roi, 0.5,
                                     16.0 / 30, ZQ_INTERP_LINEAR);
  const Plane before = extra_dst;
  struct Case {
    int src_pitch, dst_pitch;
    bool null_dst;
    bool resized;
  };
  const Case cases[] = {
      {0, 21, false, false}, {42, -21, false, false}, {42, 21, true, false}, {42, 21, false, true}};
  for (const Case& c : cases) {
    extra_dst = before;
    ASSERT_EQ(YUVImageResizeYV12(&src.desc, src.y.data(), src.v.data(), src.u.data(), src.y.pitch,
                                 src.v.pitch, src.u.pitch, &dst.desc, dst.y.data(), dst.v.data(),
                                 dst.u.data(), dst.y.pitch, dst.v.pitch, dst.u.pitch, 0, 0,
                                 extra_src.data(), c.src_pitch,
                                 c.null_dst ? nullptr : extra_dst.data(), c.dst_pitch),
              1);
    EXPECT_EQ(extra_dst.bytes, c.resized ? want.bytes : before.bytes) << c.src_pitch;
  }
}

TEST(YUVImageResizeYV12, RefusalsAndNoOpsWriteNothing) {
  struct Case {
    ZQRect dst_roi;
    int mode;
    int want;
  };
  // clang-format off
  const Case cases[] = {
      {{0, 0, 1, 20}, 0, 0},    // a region one sample wide is refused
      {{0, 0, 20, 1}, 0, 0},
      {{0, 0, -4, 20}, 0, 0},
      {{0, 0, 20, 20}, 4, 1},   // unknown modes select nothing
      {{0, 0, 20, 20}, -1, 1},
  };
  // clang-format on
  std::mt19937 rng(9);
  for (const Case& c : cases) {
    Frame src = make_frame(rng, 24, 24, {0, 0, 24, 24});
    Frame dst = make_frame(rng, 24, 24, c.dst_roi);
    const Frame before = dst;
    EXPECT_EQ(resize(src, dst, c.mode, 0), c.want);
    EXPECT_EQ(dst.y.bytes, before.y.bytes);
    EXPECT_EQ(dst.v.bytes, before.v.bytes);
    EXPECT_EQ(dst.u.bytes, before.u.bytes);
  }
  Frame frame = make_frame(rng, 8, 8, {0, 0, 8, 8});
  EXPECT_EQ(YUVImageResizeYV12(nullptr, frame.y.data(), frame.v.data(), frame.u.data(), 8, 4, 4,
                               &frame.desc, frame.y.data(), frame.v.data(), frame.u.data(), 8, 4, 4,
                               0, 0, nullptr, 0, nullptr, 0),
            0);
  EXPECT_EQ(rotate(frame, frame, 0, 90) + YUVImageRotateYV12(&frame.desc, nullptr, nullptr, nullptr,
                                                             0, 0, 0, nullptr, nullptr, nullptr,
                                                             nullptr, 0, 0, 0, 0, 90),
            1);
}

TEST(YUVImageResizeYV12, BadFramesStayInsideThePlanes) {
  // Each case runs on planes sized exactly by the descriptors; the sanitizer build proves no
  // access outside them. The result is 1 whatever the planes could take.
  struct Case {
    ZQRect src_roi, dst_roi;
    int src_pitch_delta, dst_pitch_delta;
    bool null_planes;
  };
  // clang-format off
  const Case cases[] = {
      {{0, 0, 30, 20}, {10, 8, 40, 40}, 0, 0, false},    // destination region past the plane
      {{0, 0, 30, 20}, {-2, 0, 10, 10}, 0, 0, false},    // ... and before it
      {{0, 0, 30, 20}, {30, 0, 10, 10}, 0, 0, false},    // ... starting beyond it
      {{25, 15, 40, 40}, {0, 0, 20, 12}, 0, 0, false},   // source region past the plane
      {{31, 0, 4, 4}, {0, 0, 20, 12}, 0, 0, false},      // ... wholly outside
      {{-1, -1, 10, 10}, {0, 0, 20, 12}, 0, 0, false},
      {{0, 0, 0, 20}, {0, 0, 20, 12}, 0, 0, false},      // no source width: no factor
      {{0, 0, 1, 1}, {0, 0, 20, 12}, 0, 0, false},       // chroma region of 0 x 0
      {{0, 0, 30, 20}, {0, 0, 20, 12}, -60, -60, false}, // negative pitches
      {{0, 0, 30, 20}, {0, 0, 20, 12}, 0, 0, true},      // null planes
  };
  // clang-format on
  std::mt19937 rng(13);
  for (const Case& c : cases) {
    for (int mode = 0; mode <= 3; ++mode) {
      Frame src = make_frame(rng, 30, 20, c.src_roi);
      Frame dst = make_frame(rng, 30, 20, c.dst_roi);
      const int sp = c.src_pitch_delta, dp = c.dst_pitch_delta;
      EXPECT_EQ(
          YUVImageResizeYV12(&src.desc, c.null_planes ? nullptr : src.y.data(),
                             c.null_planes ? nullptr : src.v.data(), src.u.data(), src.y.pitch + sp,
                             src.v.pitch + sp, src.u.pitch + sp, &dst.desc, dst.y.data(),
                             dst.v.data(), c.null_planes ? nullptr : dst.u.data(), dst.y.pitch + dp,
                             dst.v.pitch + dp, dst.u.pitch + dp, mode, 90, nullptr, 0, nullptr, 0),
          1);
    }
  }
}

TEST(YUVImageRotateYV12, Regression_QuarterTurnsMoveEverySample) {
  // The destination frame is the source turned: a W x H frame gives H x W. Every destination
  // sample is written, from the source sample the turn puts there.
  std::mt19937 rng(17);
  for (int angle : {90, 270}) {
    for (int mode : {0, 1, 3}) {
      for (const auto& [w, h] : {std::pair{38, 22}, std::pair{719, 481}, std::pair{64, 36}}) {
        Frame src = make_frame(rng, w, h, {0, 0, w, h});
        Frame dst = make_frame(rng, h, w, {0, 0, h, w});
        ASSERT_EQ(rotate(src, dst, mode, angle), 1);
        for (auto [plane, from] :
             {std::pair{&dst.y, &src.y}, std::pair{&dst.v, &src.v}, std::pair{&dst.u, &src.u}}) {
          // Chroma of the turned frame: (h / 2) x (w / 2), e.g. 240 x 359 for 719 x 481.
          ASSERT_EQ(plane->width, from->height);
          ASSERT_EQ(plane->height, from->width);
          Plane want = *plane;
          for (int y = 0; y < plane->height; ++y)
            for (int x = 0; x < plane->width; ++x) {
              const int sx = angle == 90 ? from->width - 1 - y : y;
              const int sy = angle == 90 ? x : from->height - 1 - x;
              want.bytes[static_cast<std::size_t>(y) * want.pitch + x] = from->at(sx, sy);
            }
          ASSERT_EQ(plane->bytes, want.bytes) << "angle " << angle << ", " << w << "x" << h
                                              << ", plane " << plane->width << "x" << plane->height;
        }
      }
    }
  }
}

TEST(YUVImageRotateYV12, RefusalsAndOtherAnglesWriteNothing) {
  struct Case {
    ZQRect dst_roi;
    int angle;
    int want;
  };
  const Case cases[] = {{{0, 0, 22, 38}, 180, 1}, {{0, 0, 22, 38}, -90, 1},
                        {{0, 0, 22, 38}, 450, 1}, {{0, 0, 22, 38}, 0, 1},
                        {{0, 0, 1, 38}, 90, 0},   {{0, 0, 22, 1}, 270, 0}};
  std::mt19937 rng(19);
  for (const Case& c : cases) {
    Frame src = make_frame(rng, 38, 22, {0, 0, 38, 22});
    Frame dst = make_frame(rng, 22, 38, c.dst_roi);
    const Frame before = dst;
    EXPECT_EQ(rotate(src, dst, 0, c.angle), c.want) << c.angle;
    EXPECT_EQ(dst.y.bytes, before.y.bytes) << c.angle;
    EXPECT_EQ(dst.v.bytes, before.v.bytes) << c.angle;
    EXPECT_EQ(dst.u.bytes, before.u.bytes) << c.angle;
  }
}

TEST(YUVImageRotateYV12, BadFramesStayInsideThePlanes) {
  // Packed planes sized by the descriptors; luma rows are read at the region's width, so a
  // region wider than the frame leaves luma alone instead of reading past the plane.
  struct Case {
    int sw, sh;
    ZQRect src_roi;
    int dw, dh;
    bool luma_written;
  };
  // clang-format off
  const Case cases[] = {
      {30, 20, {0, 0, 40, 20}, 20, 30, false},
      {30, 20, {0, 0, 0, 20}, 20, 30, false},
      {30, 20, {0, 0, 30, 50}, 20, 30, true},   // rows clipped to the frame
      {30, 20, {25, 15, 30, 20}, 20, 30, true},  // a corner of the frame
      {30, 20, {31, 0, 30, 20}, 20, 30, false},
      {30, 20, {0, 0, 30, 20}, 8, 6, true},      // a smaller destination takes what lands
      {30, 20, {0, 0, 30, 20}, 50, 40, true},    // a larger one
      {3, 3, {0, 0, 3, 3}, 3, 3, true},          // chroma 1 x 1
  };
  // clang-format on
  std::mt19937 rng(23);
  for (const Case& c : cases) {
    for (int angle : {90, 270}) {
      Frame src = make_frame(rng, c.sw, c.sh, c.src_roi);
      Frame dst = make_frame(rng, c.dw, c.dh, {0, 0, c.dw, c.dh});
      const Plane before = dst.y;
      EXPECT_EQ(rotate(src, dst, 0, angle), 1);
      EXPECT_EQ(dst.y.bytes != before.bytes, c.luma_written) << c.src_roi.width << " " << angle;
    }
  }
}

}  // namespace
