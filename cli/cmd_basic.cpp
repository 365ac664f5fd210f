// Commands of the library frame: info and convert.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "primitives/core/cpu_features.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qorimg {
namespace {

// Exactly one argument is accepted; more or fewer fail with a hint to the help. The decoded image
// is described first, then the processor the library's variant choice was made on.
int cmd_info(const std::vector<std::string>& args) {
  if (args.size() != 1) return fail("info takes one FILE; try 'qorimg info --help'");
  // A null handle means the load failed; this command adds no message of its own before returning
  // 1.
  ImageHandle image(load_image(args[0]));
  if (!image) return 1;
  std::printf("%s: %d x %d, %d bits per pixel\n", args[0].c_str(), ImageGetWidth(image.get()),
              ImageGetHeight(image.get()), ImageGetBitCount(image.get()));
  // The same rules the library applies at load, on this processor.
  const int index = qor::processor_level();
#if defined(__aarch64__)
  // On 64-bit ARM no features are queried: a fixed line is printed, and only the variant index
  // below differs.
  std::printf("processor: 64-bit ARM (NEON)\n");
#else
  // Elsewhere the raw feature mask is turned into named flags, and each one is printed as 0 or 1.
  const qor::CpuFeatures f = qor::features_from(qor::cpu_feature_mask());
  std::printf("processor: sse3=%d ssse3=%d movbe=%d sse4.1=%d avx=%d avx-os=%d avx2+fma+bmi=%d\n",
              f.sse3, f.ssse3, f.movbe, f.sse41, f.avx, f.avx_enabled, f.avx2);
#endif
  // The index comes from processor_level, and variant_name gives its printable name.
  std::printf("variant index: %d (%s)\n", index, qor::variant_name(index));
  return 0;
}

int cmd_convert(const std::vector<std::string>& args) {
  if (args.size() != 2) return fail("convert takes IN and OUT; try 'qorimg convert --help'");
  ImageHandle image(load_image(args[0]));
  if (!image) return 1;
  // The output format follows OUT's extension inside save_image; a false result becomes exit
  // status 1.
  return save_image(image.get(), args[1]) ? 0 : 1;
}

QORIMG_COMMAND({"info", "info FILE", "size and depth of an image file; the processor's variant",
                "Prints the image's width, height and bits per pixel as decoded, then the\n"
                "processor features the library looked at and the variant index it chose.",
                cmd_info});
QORIMG_COMMAND({"convert", "convert IN OUT",
                "re-encode an image (PNG, JPEG, BMP or TIFF by extension)",
                "Decodes IN (PNG, JPEG, BMP, TIFF or GIF) and writes it to OUT in the format of\n"
                "OUT's extension: PNG, JPEG, BMP or TIFF (GIF is read, not written).",
                cmd_convert});

// Writes sample.png into the demo folder from the demo's sample. The colour demo reads that file,
// so a failed run here returns false before any figure is added.
bool demo_convert(DemoContext& demo) {
  if (demo.run({"convert", demo.sample, demo.out_dir + "/sample.png"}) != 0) return false;
  demo.add_figure("convert", {"sample.jpg"}, {"sample.png"},
                  "The sample, decoded and re-encoded as PNG.");
  return true;
}
QORIMG_DEMO({"convert", 0, demo_convert});

}  // namespace
}  // namespace qorimg
