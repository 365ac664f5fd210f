// The same bytes on every processor level and every platform: each export runs on fixed inputs
// and a digest of everything it produced (its result, the images and planes it wrote, the EXIF
// record of real files) is compared with the committed table. The table was made once on x86-64;
// the same program runs at every level there, under Wine and on 64-bit ARM under qemu.
// A changed digest prints the new table line; it is a failure, never a table to paste blindly:
// every row holds bytes that hosts already have.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "frame/library.h"
#include "primitives/core/cpu_features.h"
#include "primitives/core/pool.h"
#include "primitives/core/variants.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "tests/testkit/testkit.h"

namespace {

// FNV-1a over everything a case produced.
class Digest {
 public:
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
      hash_ = (hash_ ^ p[i]) * 0x100000001b3ull;
  }
  void value(int64_t v) {
    for (int i = 0; i < 8; ++i) {
      const uint8_t byte = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
      bytes(&byte, 1);
    }
  }
  // The object's size, depth and pixel bytes (each row's meaningful bytes only).
  void image(void* object) {
    if (object == nullptr || ImageGetBits(object) == nullptr) {
      value(-1);
      return;
    }
    const int width = ImageGetWidth(object), height = ImageGetHeight(object);
    const int bpp = ImageGetBitCount(object), pitch = ImageGetPitch(object);
    value(width), value(height), value(bpp);
    const auto* bits = static_cast<const uint8_t*>(ImageGetBits(object));
    const std::size_t row_bytes = (static_cast<std::size_t>(width) * bpp + 7) / 8;
    for (int y = 0; y < height; ++y)
      bytes(bits + static_cast<std::size_t>(y) * pitch, row_bytes);
  }
  uint64_t get() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// A picture of smooth gradients with noise on top (so that tone and colour operations see a
// spread of values), alpha varied, from a fixed seed: the same on every platform (raw mt19937
// output only; no distribution, whose algorithm the standard leaves open).
void make_picture(testkit::Bitmap& bitmap, uint32_t seed, int width, int height) {
  std::mt19937 rng(seed);
  ImageAllocate(bitmap.get(), width, height, 32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t noise = static_cast<uint32_t>(rng());
      const uint32_t b = (x * 255 / width + (noise & 31)) & 255;
      const uint32_t g = (y * 255 / height + ((noise >> 8) & 31)) & 255;
      const uint32_t r = ((x + y) * 128 / (width + height) + ((noise >> 16) & 63)) & 255;
      const uint32_t a = (noise >> 24) < 40 ? (noise >> 24) : 255;
      bitmap.set_pixel(x, y, a << 24 | r << 16 | g << 8 | b);
    }
}

constexpr int kWidth = 67, kHeight = 41;  // odd: every vector tail runs

using Run = std::function<void(Digest&)>;
struct Case {
  std::string name;
  Run run;
};

// dst = op(dst, src) on a fresh picture, dst starting as a 32-bit image of the same size.
Case image_to_image(const std::string& name, std::function<int(void*, void*)> op,
                    uint32_t seed = 1) {
  return {name, [op, seed](Digest& d) {
            testkit::Bitmap src, dst;
            make_picture(src, seed, kWidth, kHeight);
            ImageAllocate(dst.get(), kWidth, kHeight, 32);
            d.value(op(dst.get(), src.get()));
            d.image(dst.get());
            d.image(src.get());  // in-place work must not have touched the source
          }};
}

// A new object from op(src).
Case new_image(const std::string& name, std::function<void*(void*)> op, uint32_t seed = 2) {
  return {name, [op, seed](Digest& d) {
            testkit::Bitmap src;
            make_picture(src, seed, kWidth, kHeight);
            void* made = op(src.get());
            d.image(made);
            if (made != nullptr) ImageDestroy(made);
          }};
}

std::vector<uint8_t> plane_bytes(uint32_t seed, std::size_t size) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes)
    b = static_cast<uint8_t>(rng());
  return bytes;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  const auto add = [&](Case c) { all.push_back(std::move(c)); };
  // Filters and morphology.
  for (int r : {1, 3, 9}) {
    add(image_to_image("BlurImage r" + std::to_string(r),
                       [r](void* dst, void* src) { return BlurImage(dst, src, r); }));
    add(image_to_image("BlurImageEx r" + std::to_string(r),
                       [r](void* dst, void* src) { return BlurImageEx(dst, src, r); }));
    add(image_to_image("DilateImage r" + std::to_string(r),
                       [r](void* dst, void* src) { return DilateImage(dst, src, r); }));
    add(image_to_image("ErodeImage n" + std::to_string(r),
                       [r](void* dst, void* src) { return ErodeImage(dst, src, r); }));
  }
  for (int mode = 0; mode <= 6; ++mode)
    for (int n : {1, 2, 5})
      add(image_to_image(
          "SmoothImage mode " + std::to_string(mode) + " n" + std::to_string(n),
          [mode, n](void* dst, void* src) { return SmoothImage(dst, src, mode, n); }));
  for (int n : {1, 2})
    add(image_to_image("FilterSharpen n" + std::to_string(n),
                       [n](void* dst, void* src) { return FilterSharpen(dst, src, n); }));
  for (int operation = 0; operation <= 3; ++operation)
    add(image_to_image(
        "MorphImage " + std::to_string(operation),
        [operation](void* dst, void* src) { return MorphImage(dst, src, operation); }));
  add({"DilateImageI n2", [](Digest& d) {
         testkit::Bitmap image;
         make_picture(image, 3, kWidth, kHeight);
         d.value(DilateImageI(image.get(), 2));
         d.image(image.get());
       }});
  // Colour and tone.
  add(image_to_image("RGBToHLS", RGBToHLS));
  add(image_to_image("HLSToRGB", HLSToRGB));
  add(image_to_image("RGBToHSV", RGBToHSV));
  add(image_to_image("HSVToRGB", HSVToRGB));
  add(image_to_image("GammaCorrect", GammaCorrect));
  add(image_to_image("HistEqualization", HistEqualization));
  add(image_to_image("HistogramStretch", HistogramStretch));
  add(image_to_image("AutoWhiteBalance", AutoWhiteBalance));
  add(image_to_image("WhiteBalance", [](void* dst, void* src) {
    const int reference[3] = {180, 140, 90};
    return WhiteBalance(dst, src, reference);
  }));
  add(new_image("RGBToGray", RGBToGray));
  add(new_image("ConvertImgTo32B", ConvertImgTo32B));
  add({"RGB32ToGrayEx", [](Digest& d) {
         const std::vector<uint8_t> src = plane_bytes(4, 4 * kWidth * kHeight);
         std::vector<uint8_t> gray(static_cast<std::size_t>(kWidth) * kHeight);
         d.value(RGB32ToGrayEx(gray.data(), src.data(), kWidth, kHeight));
         d.bytes(gray.data(), gray.size());
       }});
  add({"RGBToYUV420 and back", [](Digest& d) {
         constexpr int w = kWidth + 1, h = kHeight + 1;  // even
         testkit::Bitmap src, rgb, argb;
         make_picture(src, 5, w, h);
         std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
         d.value(RGBToYUV420(y.data(), w, u.data(), w / 2, v.data(), w / 2, src.get()));
         d.bytes(y.data(), y.size()), d.bytes(u.data(), u.size()), d.bytes(v.data(), v.size());
         ImageAllocate(rgb.get(), w, h, 32);
         ImageAllocate(argb.get(), w, h, 32);
         d.value(YUV420ToRGB(rgb.get(), y.data(), w, u.data(), w / 2, v.data(), w / 2));
         d.value(YUV420ToARGB(argb.get(), y.data(), w, u.data(), w / 2, v.data(), w / 2));
         d.image(rgb.get()), d.image(argb.get());
       }});
  // Resizing, warps, rotation and the rest of geometry.
  for (int mode = 0; mode <= 1; ++mode)  // fit and letter-box
    for (const auto& [w, h] : {std::pair{29, 17}, std::pair{150, 97}, std::pair{60, 44}})
      add({"ippResize mode " + std::to_string(mode) + " to " + std::to_string(w) + "x" +
               std::to_string(h),
           [mode, w = w, h = h](Digest& d) {
             testkit::Bitmap src, dst;
             make_picture(src, 6, kWidth, kHeight);
             ImageAllocate(dst.get(), w, h, 32);
             d.value(ippResize(src.get(), dst.get(), mode));
             d.image(dst.get());
           }});
  add(new_image("ippResizeScale 0.37 x 2.6",
                [](void* src) { return ippResizeScale(src, 0.37, 2.6); }));
  for (double angle : {5.0, 33.3, 90.0, 180.0, 271.5, -47.0})
    add(new_image("ippRotate " + std::to_string(angle),
                  [angle](void* src) { return ippRotate(src, angle); }));
  for (double angle : {5.0, 90.0, 123.4})
    add(image_to_image("ImageGeometry " + std::to_string(angle), [angle](void* dst, void* src) {
      return ImageGeometry(dst, src, angle, 3.5, -2.25, 0.8, 1.3);
    }));
  const double quad[4][2] = {{3, 2}, {60, 6}, {55, 39}, {1, 30}};
  const double parallelogram[4][2] = {{3, 2}, {60, 6}, {62, 40}, {5, 36}};
  const double src_quad[4][2] = {{0, 0}, {66, 0}, {66, 40}, {0, 40}};
  add(image_to_image("ImageWarpAffineQuad", [parallelogram](void* dst, void* src) {
    return ImageWarpAffineQuad(dst, src, parallelogram);
  }));
  add(image_to_image("ImageWarpAffineQuadEx", [parallelogram, src_quad](void* dst, void* src) {
    return ImageWarpAffineQuadEx(dst, src, parallelogram, src_quad);
  }));
  add(image_to_image("ImageWarpPerspectQuad", [quad](void* dst, void* src) {
    return ImageWarpPerspectQuad(dst, src, quad);
  }));
  for (int mode = 0; mode <= 2; ++mode) {
    add(new_image("ippMirror " + std::to_string(mode),
                  [mode](void* src) { return ippMirror(src, mode); }));
    add(image_to_image("ippMirrorEx " + std::to_string(mode),
                       [mode](void* dst, void* src) { return ippMirrorEx(dst, src, mode); }));
  }
  add(new_image("ippCropRect", [](void* src) { return ippCropRect(src, 5, 7, 33, 21); }));
  add(image_to_image("MakeBorder", [](void* dst, void* src) {
    ImageAllocate(dst, kWidth + 9, kHeight + 6, 32);
    return MakeBorder(dst, src, kWidth + 9, kHeight + 6, 2, 4);
  }));
  // Compositing and the bitmap utilities.
  for (int operation = 0; operation <= 11; ++operation)
    add({"ImageAlphaCompEx " + std::to_string(operation), [operation](Digest& d) {
           testkit::Bitmap background, overlay;
           make_picture(background, 7, kWidth, kHeight);
           make_picture(overlay, 8, 45, 30);
           d.value(ImageAlphaCompEx(background.get(), overlay.get(), -3, 17, operation));
           d.image(background.get());
         }});
  add({"ImageAlphaComp", [](Digest& d) {
         testkit::Bitmap background, overlay;
         make_picture(background, 7, kWidth, kHeight);
         make_picture(overlay, 8, 45, 30);
         d.value(ImageAlphaComp(background.get(), overlay.get(), 30, -4));
         d.image(background.get());
       }});
  add({"HarfMergeImage", [](Digest& d) {
         testkit::Bitmap left, right, dst;
         make_picture(left, 9, kWidth, kHeight);
         make_picture(right, 10, 30, 50);
         ImageAllocate(dst.get(), 120, 50, 32);
         d.value(HarfMergeImage(dst.get(), left.get(), right.get()));
         d.image(dst.get());
       }});
  add({"MakeImageFrame", [](Digest& d) {
         testkit::Bitmap src, dst;
         make_picture(src, 11, kWidth, kHeight);
         const int colour[4] = {10, 200, 30, 255};
         d.value(MakeImageFrame(dst.get(), src.get(), colour, 3));
         d.image(dst.get());
       }});
  add({"DIChangeAlphaWithValue and DIMakeBlackOnTransPixel", [](Digest& d) {
         testkit::Bitmap image, mask;
         make_picture(image, 12, kWidth, kHeight);
         make_picture(mask, 13, kWidth, kHeight);
         DIMakeBlackOnTransPixel(image.get(), mask.get());
         d.image(image.get());
         DIChangeAlphaWithValue(static_cast<uint8_t*>(ImageGetBits(image.get())),
                                ImageGetHeader(image.get()), 77);
         d.image(image.get());
       }});
  // YV12, through the plane library.
  for (int mode : {0, 1, 3})
    for (int angle : {0, 90, 270})
      add({"YUVImageResizeYV12 mode " + std::to_string(mode) + " angle " + std::to_string(angle),
           [mode, angle](Digest& d) {
             constexpr int sw = 66, sh = 40, dw = 50, dh = 34;
             std::vector<uint8_t> y = plane_bytes(14, sw * sh), v = plane_bytes(15, sw * sh / 4),
                                  u = plane_bytes(16, sw * sh / 4);
             std::vector<uint8_t> ty(dw * dh), tv(dw * dh / 4), tu(dw * dh / 4);
             YuvFrameDesc src{nullptr, sw, sh, 0, 0, {2, 2, 60, 36}};
             YuvFrameDesc dst{nullptr, dw, dh, 0, 0, {0, 0, dw, dh}};
             d.value(YUVImageResizeYV12(&src, y.data(), v.data(), u.data(), sw, sw / 2, sw / 2,
                                        &dst, ty.data(), tv.data(), tu.data(), dw, dw / 2, dw / 2,
                                        mode, angle, nullptr, 0, nullptr, 0));
             d.bytes(ty.data(), ty.size()), d.bytes(tv.data(), tv.size());
             d.bytes(tu.data(), tu.size());
           }});
  for (int angle : {90, 270})
    add({"YUVImageRotateYV12 " + std::to_string(angle), [angle](Digest& d) {
           constexpr int sw = 66, sh = 40;
           std::vector<uint8_t> y = plane_bytes(17, sw * sh), v = plane_bytes(18, sw * sh / 4),
                                u = plane_bytes(19, sw * sh / 4);
           std::vector<uint8_t> ty(sw * sh), tv(sw * sh / 4), tu(sw * sh / 4);
           YuvFrameDesc src{nullptr, sw, sh, 0, 0, {0, 0, sw, sh}};
           YuvFrameDesc dst{nullptr, sh, sw, 0, 0, {0, 0, sh, sw}};
           d.value(YUVImageRotateYV12(&src, y.data(), v.data(), u.data(), 0, 0, 0, &dst, ty.data(),
                                      tv.data(), tu.data(), 0, 0, 0, 0, angle));
           d.bytes(ty.data(), ty.size()), d.bytes(tv.data(), tv.size());
           d.bytes(tu.data(), tu.size());
         }});
  // The EXIF record and thumbnail of real camera files.
  for (const char* file : {"Canon_40D.jpg", "Nikon_D70.jpg", "Fujifilm_FinePix_E500.jpg"})
    add({std::string("GetExifInfo ") + file, [file](Digest& d) {
           ExifInfo info{};
           void* thumbnail = nullptr;
           const auto path = testkit::wide(std::string(QOR_TESTDATA_DIR) + "/exif-real/" + file);
           d.value(GetExifInfo(path.c_str(), &info, &thumbnail));
           d.bytes(&info, sizeof info);
           // The thumbnail's size only: its pixels are the platform's JPEG decoder's.
           d.value(thumbnail != nullptr ? ImageGetWidth(thumbnail) : -1);
           d.value(thumbnail != nullptr ? ImageGetHeight(thumbnail) : -1);
           if (thumbnail != nullptr) ImageDestroy(thumbnail);
         }});
  return all;
}

struct Want {
  const char* name;
  uint64_t digest;
};
// clang-format off
const Want kWant[] = {
#include "tests/same_bytes/same_bytes_table.inc"
};
// clang-format on

// Every case at every level this processor runs against the committed digests.
void expect_committed_digests(const std::vector<Case>& all, const char* how) {
  for (int level : testkit::runnable_variants()) {
    qor::set_variant_index(level);
    for (std::size_t i = 0; i < all.size(); ++i) {
#if defined(__EMSCRIPTEN__)
      // The WebAssembly build decodes no JPEG: the thumbnail, part of these digests, stays empty.
      if (all[i].name.rfind("GetExifInfo ", 0) == 0) continue;
#endif
      Digest digest;
      all[i].run(digest);
      EXPECT_EQ(all[i].name, kWant[i].name);
      EXPECT_EQ(digest.get(), kWant[i].digest)
          << how << ", level " << level << ": " << all[i].name << "\n  now: {\"" << all[i].name
          << "\", 0x" << std::hex << digest.get() << "ull},";
    }
  }
}

TEST(SameBytes, EveryExportAtEveryLevelMatchesTheCommittedDigests) {
  qor::process_attach();  // as the library's load does: the graphics runtime, the level
  const std::vector<Case> all = cases();
  const int loaded = qor::variant_index();
  if (all.size() != std::size(kWant)) {  // a case added or removed: the table as it now stands
    qor::set_variant_index(qor::kGeneric);
    std::string table;
    char line[32];
    for (const Case& c : all) {
      Digest digest;
      c.run(digest);
      std::snprintf(line, sizeof line, "0x%016llx", static_cast<unsigned long long>(digest.get()));
      table += "{\"" + c.name + "\", " + line + "ull},\n";
    }
    qor::set_variant_index(loaded);
    FAIL() << "the table and the cases differ in number; the reference now gives\n" << table;
  }
  expect_committed_digests(all, "one thread");
  // The worker pool on, every image split into bands however small: the same bytes.
  qor::configure_pool(3);
  qor::set_min_band_work(0);
  expect_committed_digests(all, "bands on 3 threads");
  qor::set_min_band_work(qor::kMinBandWork);
  qor::configure_pool(1);
  qor::set_variant_index(loaded);
  qor::process_detach(/*wait_for_workers=*/true);
}

}  // namespace
