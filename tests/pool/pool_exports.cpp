// The table of banded exports shared by the pool's tests.
#include "tests/pool/pool_exports.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace pool_exports {
namespace {

// Appends width, height and bit count as three native ints (12 bytes) before the pixels, so
// outputs that differ only in size or depth still compare unequal. A null image gives an empty
// vector, and an image without bits gives only those 12 bytes. For 61 x 45 at 32 bits the result
// is 12 + pitch × 45 bytes.
std::vector<uint8_t> bytes_of(void* image) {
  std::vector<uint8_t> bytes;
  if (image == nullptr) return bytes;
  const int header[] = {ImageGetWidth(image), ImageGetHeight(image), ImageGetBitCount(image)};
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(header),
               reinterpret_cast<const uint8_t*>(header + 3));
  const auto* bits = static_cast<const uint8_t*>(ImageGetBits(image));
  if (bits != nullptr)
    bytes.insert(bytes.end(), bits,
                 bits + static_cast<std::size_t>(ImageGetPitch(image)) * ImageGetHeight(image));
  return bytes;
}

// An image object owned by the case.
struct Object {
  Object() : image(ImageCreate()) {}
  // Takes ownership of an object made elsewhere, which may be null; the destructor skips null.
  explicit Object(void* made) : image(made) {}
  ~Object() {
    if (image != nullptr) ImageDestroy(image);
  }
  // Copying is deleted so that each object reaches ImageDestroy exactly once.
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  void* image;
};

// A copy of src (the in-place exports write their source).
void* copy_of(void* src) {
  // The copy is always allocated at 32 bits, but the byte count below comes from src's pitch, so
  // src must be 32 bits for the copy's buffer to hold it. The caller owns the returned object.
  void* copy = ImageCreate();
  ImageAllocate(copy, ImageGetWidth(src), ImageGetHeight(src), 32);
  const std::size_t bytes = static_cast<std::size_t>(ImageGetPitch(src)) * ImageGetHeight(src);
  // Zero bytes, as for an object without bits, skips copy_n, so no null pointer reaches it.
  if (bytes > 0)
    std::copy_n(static_cast<const uint8_t*>(ImageGetBits(src)), bytes,
                static_cast<uint8_t*>(ImageGetBits(copy)));
  return copy;
}

// The result code is cast to uint8_t and appended as the last byte, so 1 becomes 0x01 and -1
// becomes 0xFF.
std::vector<uint8_t> with_result(int result, std::vector<uint8_t> bytes) {
  bytes.push_back(static_cast<uint8_t>(result));
  return bytes;
}

// dst starts at the source's size; body(dst, src).
Case image_case(std::string name, std::function<int(void*, void*)> body) {
  // body is captured by value so the Case outlives the argument. dst is an Object, so it is
  // destroyed only after its bytes are taken.
  return {std::move(name), [body](void* src) {
            Object dst;
            ImageAllocate(dst.image, ImageGetWidth(src), ImageGetHeight(src), 32);
            return with_result(body(dst.image, src), bytes_of(dst.image));
          }};
}
// The export makes a new object from src.
Case made_case(std::string name, std::function<void*(void*)> body) {
  // No result code is appended. A null return gives empty bytes, and Object then skips
  // ImageDestroy.
  return {std::move(name), [body](void* src) {
            Object made(body(src));
            return bytes_of(made.image);
          }};
}
// The export changes a copy of src in place.
Case in_place_case(std::string name, std::function<int(void*)> body) {
  // The export works on a copy so the shared source stays unchanged for the cases after this one.
  return {std::move(name), [body](void* src) {
            Object image(copy_of(src));
            return with_result(body(image.image), bytes_of(image.image));
          }};
}

std::vector<uint8_t> planes_of(
    int width, int height,
    const std::function<int(uint8_t*, int, uint8_t*, int, uint8_t*, int)>& body) {
  // Chroma planes are half size, rounded up: 61 x 45 gives 31 x 23.
  const int chroma_width = (width + 1) / 2, chroma_height = (height + 1) / 2;
  // Each plane is one byte longer than its pixels and prefilled with 0x5A, so a pixel left
  // unwritten, or a write into the extra byte, changes the compared bytes.
  std::vector<uint8_t> y(static_cast<std::size_t>(width) * height + 1, 0x5A);
  std::vector<uint8_t> u(static_cast<std::size_t>(chroma_width) * chroma_height + 1, 0x5A);
  std::vector<uint8_t> v(u.size(), 0x5A);
  // Strides equal plane widths, so the planes have no padding.
  const int result = body(y.data(), width, u.data(), chroma_width, v.data(), chroma_width);
  // The output is Y, then U, then V, with the result byte last.
  y.insert(y.end(), u.begin(), u.end());
  y.insert(y.end(), v.begin(), v.end());
  return with_result(result, std::move(y));
}

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, since the stream iterator then equals the
  // end iterator at once.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::u16string wide(const std::string& text) {
  // Each byte becomes one char16_t unit, which keeps ASCII text as it is.
  return {text.begin(), text.end()};
}

// ResizeImageToFile of the source saved as a PNG or a JPEG (the latter decoded in strips).
Case file_case(const std::string& temporary_folder, const char* mime, const char* extension) {
  // The lambda captures by copy, so the folder, mime type and extension outlive this call.
  return {std::string("ResizeImageToFile ") + extension, [=](void* s) {
            // Names of this process's own: test programs run at once, a fork child beside its
            // parent.
            const std::string stem =
                temporary_folder + "/qor_pool_" + std::to_string(static_cast<long>(getpid()));
            const std::string source = stem + "_source." + extension;
            const std::string result = stem + "_result.png";
            // The save's result is not checked; its failure shows through ResizeImageToFile's
            // result and the bytes read back.
            ImageSave(s, reinterpret_cast<const QORWCHAR*>(wide(source).c_str()),
                      reinterpret_cast<const QORWCHAR*>(wide(mime).c_str()));
            const bool done =
                ResizeImageToFile(reinterpret_cast<const QORWCHAR*>(wide(source).c_str()),
                                  reinterpret_cast<const QORWCHAR*>(wide(result).c_str()), 301, 97);
            // done is true or false, so the result byte is 1 or 0.
            std::vector<uint8_t> bytes = with_result(done, file_bytes(result));
            // Both files are removed after reading, so the next case or run starts without them.
            std::remove(source.c_str());
            std::remove(result.c_str());
            return bytes;
          }};
}

}  // namespace

// A fresh list is built on each call. Callers compare runs by index into it, so the order must
// come only from this code.
std::vector<Case> cases(const std::string& temporary_folder) {
  // These static arrays can be named inside captureless lambdas and are shared read-only by every
  // call.
  static const double kQuad[4][2] = {{3, 2}, {40, 7}, {35, 30}, {1, 25}};
  static const double kSourceQuad[4][2] = {{0, 0}, {20, 1}, {22, 18}, {2, 15}};
  static const double kPerspective[4][2] = {{3, 2}, {45, 9}, {30, 33}, {5, 21}};
  static const int kReference[3] = {200, 180, 190};
  static const int kFrameColour[4] = {10, 200, 30, 180};
  std::vector<Case> list = {
      // Filters
      image_case("BlurImage", [](void* d, void* s) { return BlurImage(d, s, 3); }),
      image_case("BlurImageEx", [](void* d, void* s) { return BlurImageEx(d, s, 2); }),
      image_case("FilterSharpen 1", [](void* d, void* s) { return FilterSharpen(d, s, 1); }),
      image_case("FilterSharpen 3", [](void* d, void* s) { return FilterSharpen(d, s, 3); }),
      // Morphology
      image_case("DilateImage", [](void* d, void* s) { return DilateImage(d, s, 2); }),
      in_place_case("DilateImageI", [](void* i) { return DilateImageI(i, 2); }),
      image_case("ErodeImage", [](void* d, void* s) { return ErodeImage(d, s, 2); }),
      // Colour
      image_case("RGBToHLS", [](void* d, void* s) { return RGBToHLS(d, s); }),
      image_case("HLSToRGB", [](void* d, void* s) { return HLSToRGB(d, s); }),
      image_case("RGBToHSV", [](void* d, void* s) { return RGBToHSV(d, s); }),
      image_case("HSVToRGB", [](void* d, void* s) { return HSVToRGB(d, s); }),
      made_case("RGBToGray", [](void* s) { return RGBToGray(s); }),
      {"RGB32ToGrayEx",
       [](void* s) {
         const int width = ImageGetWidth(s), height = ImageGetHeight(s);
         // One byte per pixel, prefilled with 0x5A so that unwritten bytes show. The source's bits
         // go in with width and height only, no pitch.
         std::vector<uint8_t> grey(static_cast<std::size_t>(width) * height, 0x5A);
         const int result = RGB32ToGrayEx(grey.data(), static_cast<const uint8_t*>(ImageGetBits(s)),
                                          width, height);
         return with_result(result, grey);
       }},
      {"RGBToYUV420",
       [](void* s) {
         return planes_of(ImageGetWidth(s), ImageGetHeight(s),
                          [s](uint8_t* y, int ys, uint8_t* u, int us, uint8_t* v, int vs) {
                            return RGBToYUV420(y, ys, u, us, v, vs, s);
                          });
       }},
      {"YUV420ToRGB",
       [](void* s) {
         // The source's bytes as planes.
         const int width = ImageGetWidth(s), height = ImageGetHeight(s);
         // The three plane pointers are the source buffer at offsets 0, 1 and 2, so the planes
         // overlap. For width 61 the strides are 61, 31 and 31.
         const auto* bits = static_cast<const uint8_t*>(ImageGetBits(s));
         const int chroma_width = (width + 1) / 2;
         Object dst;
         ImageAllocate(dst.image, width, height, 32);
         const int result = YUV420ToRGB(dst.image, bits, width, bits + 1, chroma_width, bits + 2,
                                        chroma_width);
         return with_result(result, bytes_of(dst.image));
       }},
      // Tone
      image_case("GammaCorrect", [](void* d, void* s) { return GammaCorrect(d, s); }),
      image_case("HistEqualization", [](void* d, void* s) { return HistEqualization(d, s); }),
      image_case("HistogramStretch", [](void* d, void* s) { return HistogramStretch(d, s); }),
      image_case("WhiteBalance", [](void* d, void* s) { return WhiteBalance(d, s, kReference); }),
      image_case("AutoWhiteBalance", [](void* d, void* s) { return AutoWhiteBalance(d, s); }),
      // Geometry
      image_case("ippResize stretch",
                 [](void* d, void* s) {
                   // The destination is re-allocated to 517 x 301, which replaces the source-sized
                   // allocation image_case made.
                   ImageAllocate(d, 517, 301, 32);
                   return ippResize(s, d, 0);
                 }),
      image_case("ippResize letter-box",
                 [](void* d, void* s) {
                   // A 97 x 203 target, read with the mode argument 1 where the stretch case
                   // passes 0.
                   ImageAllocate(d, 97, 203, 32);
                   return ippResize(s, d, 1);
                 }),
      made_case("ippResizeScale", [](void* s) { return ippResizeScale(s, 1.7, 0.6); }),
      image_case("ImageGeometry",
                 [](void* d, void* s) { return ImageGeometry(d, s, 17.0, 3, -2, 0.8, 1.1); }),
      image_case("ImageWarpAffineQuad",
                 [](void* d, void* s) { return ImageWarpAffineQuad(d, s, kQuad); }),
      image_case("ImageWarpAffineQuadEx",
                 [](void* d, void* s) { return ImageWarpAffineQuadEx(d, s, kQuad, kSourceQuad); }),
      image_case("ImageWarpPerspectQuad",
                 [](void* d, void* s) { return ImageWarpPerspectQuad(d, s, kPerspective); }),
      made_case("ippRotate 30", [](void* s) { return ippRotate(s, 30.0); }),
      made_case("ippRotate 90", [](void* s) { return ippRotate(s, 90.0); }),
      made_case("ippCropRect", [](void* s) { return ippCropRect(s, 0, 0, 200, 2000); }),
      image_case("MakeBorder",
                 [](void* d, void* s) {
                   // The destination is made 7 wider and 5 taller than the source before
                   // MakeBorder runs.
                   ImageAllocate(d, ImageGetWidth(s) + 7, ImageGetHeight(s) + 5, 32);
                   return MakeBorder(d, s, -1, -1, 2, 3);
                 }),
      // Compositing and bitmap utilities
      {"ImageAlphaComp",
       [](void* s) {
         // Background and overlay are separate copies, so the export never gets one object twice
         // and the source is untouched. Only the background's bytes are kept.
         Object background(copy_of(s));
         Object overlay(copy_of(s));
         const int result = ImageAlphaComp(background.image, overlay.image, 3, 2);
         return with_result(result, bytes_of(background.image));
       }},
      image_case("HarfMergeImage", [](void* d, void* s) { return HarfMergeImage(d, s, s); }),
      image_case("MakeImageFrame",
                 [](void* d, void* s) { return MakeImageFrame(d, s, kFrameColour, 3); }),
      in_place_case("DIChangeAlphaWithValue",
                    [](void* i) {
                      // The export's return value is not used. The case reports 1, so the result
                      // byte is constant.
                      DIChangeAlphaWithValue(static_cast<uint8_t*>(ImageGetBits(i)),
                                             ImageGetHeader(i), 77);
                      return 1;
                    }),
      image_case("DIMakeBlackOnTransPixel",
                 [](void* d, void* s) {
                   DIMakeBlackOnTransPixel(d, s);
                   return 1;
                 }),
      {"ConvertImgTo32B",
       [](void* s) {
         // Builds a 24-bit image from the first 3 × width bytes of each source row, using each
         // image's own pitch. Pixel boundaries therefore shift: for width 2, a 24-bit row holds
         // source bytes 0 to 5, which are all four bytes of the first pixel and two of the second.
         const int width = ImageGetWidth(s), height = ImageGetHeight(s);
         Object rgb;
         ImageAllocate(rgb.image, width, height, 24);
         const auto* from = static_cast<const uint8_t*>(ImageGetBits(s));
         auto* to = static_cast<uint8_t*>(ImageGetBits(rgb.image));
         for (int y = 0; y < height; ++y)
           for (int x = 0; x < 3 * width; ++x)
             to[static_cast<std::size_t>(y) * ImageGetPitch(rgb.image) + x] =
                 from[static_cast<std::size_t>(y) * ImageGetPitch(s) + x];
         Object made(ConvertImgTo32B(rgb.image));
         return bytes_of(made.image);
       }},
  };
  // The two file cases come after the fixed list, one saving a PNG and one a JPEG.
  list.push_back(file_case(temporary_folder, "image/png", "png"));
  list.push_back(file_case(temporary_folder, "image/jpeg", "jpg"));
  // Modes 0 to 5 with n of 1 and 3 give 12 SmoothImage cases.
  for (int mode = 0; mode <= 5; ++mode)
    for (int n : {1, 3})
      list.push_back(
          image_case("SmoothImage " + std::to_string(mode) + " " + std::to_string(n),
                     [mode, n](void* d, void* s) { return SmoothImage(d, s, mode, n); }));
  for (int operation = 0; operation <= 4; ++operation)
    list.push_back(
        image_case("MorphImage " + std::to_string(operation),
                   [operation](void* d, void* s) { return MorphImage(d, s, operation); }));
  // The same image as source and destination.
  for (int operation = 0; operation <= 4; ++operation)
    list.push_back(in_place_case("MorphImage in place " + std::to_string(operation),
                                 [operation](void* i) { return MorphImage(i, i, operation); }));
  // Source and destination are the same object here.
  list.push_back(in_place_case("ImageGeometry in place",
                               [](void* i) { return ImageGeometry(i, i, 17.0, 3, -2, 0.8, 1.1); }));
  list.push_back(
      in_place_case("SmoothImage 5 in place", [](void* i) { return SmoothImage(i, i, 5, 2); }));
  list.push_back(in_place_case("RGBToHSV in place", [](void* i) { return RGBToHSV(i, i); }));
  list.push_back(
      in_place_case("ippMirrorEx in place", [](void* i) { return ippMirrorEx(i, i, 2); }));
  // Each mode 0 to 2 gets both the export that makes a new object and the one that writes into a
  // destination.
  for (int mode = 0; mode <= 2; ++mode) {
    list.push_back(made_case("ippMirror " + std::to_string(mode),
                             [mode](void* s) { return ippMirror(s, mode); }));
    list.push_back(image_case("ippMirrorEx " + std::to_string(mode),
                              [mode](void* d, void* s) { return ippMirrorEx(d, s, mode); }));
  }
  // Operations 0, 3, 6 and 9 give four cases.
  for (int operation = 0; operation <= 11; operation += 3)
    list.push_back({"ImageAlphaCompEx " + std::to_string(operation), [operation](void* s) {
                      Object background(copy_of(s));
                      // The background is a copy, but the overlay is the shared source itself.
                      const int result = ImageAlphaCompEx(background.image, s, -2, 1, operation);
                      return with_result(result, bytes_of(background.image));
                    }});
  return list;
}

}  // namespace pool_exports
