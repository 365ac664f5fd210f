// The row-at-a-time resampler against the whole-image one: the same bytes for every row, at
// every level, for reductions and enlargements of awkward sizes; the opacity it predicts; and
// the plans it leaves to the whole-image resampler.
#include "primitives/resize/resize_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/core/pool.h"
#include "primitives/resize/resize.h"
#include "tests/testkit/testkit.h"

namespace qor::resize {
namespace {

constexpr uint32_t kAaLinear = ippInterpAntialias | ippInterpLinear;

// The whole source resized onto the whole destination, as ippResize calls the resampler.
std::vector<uint8_t> whole_image(const ResizeKernels& kernels, const testkit::Image& src,
                                 IppiSize dst, uint32_t code) {
  const IppiRect src_rect{0, 0, src.width, src.height}, dst_rect{0, 0, dst.width, dst.height};
  int size = 0;
  EXPECT_GE(ippiResizeGetBufferSize(src_rect, dst_rect, 4, code, &size), 0);
  std::vector<uint8_t> buffer(size), out(std::size_t{4} * dst.width * dst.height, 0xA5);
  EXPECT_EQ(resize_scale_shift_8u_c4(
                kernels, src.origin(), src.size(), src.step, src_rect, out.data(), 4 * dst.width,
                dst_rect, static_cast<double>(dst.width) / src.width,
                static_cast<double>(dst.height) / src.height, 0, 0, code, buffer.data()),
            ippStsNoErr);
  return out;
}

// The same through the stream, rows pushed from the last memory row down in batches of 1 to
// `batch` rows; each output row must come out once, in order, and all of them by the last source
// row.
std::vector<uint8_t> streamed(const ResizeKernels& kernels, const testkit::Image& src, IppiSize dst,
                              uint32_t code, int batch = 1) {
  RowStream stream;
  EXPECT_TRUE(stream.plan(kernels, src.size(), dst, code, batch));
  std::vector<uint8_t> out(std::size_t{4} * dst.width * dst.height, 0xA5);
  int next = dst.height - 1;
  const auto write = [&](const uint8_t* row) {
    if (next < 0) return false;
    std::memcpy(out.data() + std::size_t{4} * dst.width * next--, row, std::size_t{4} * dst.width);
    return true;
  };
  // Memory rows run upwards, the source's last first: a batch's rows lie at a negative step.
  std::mt19937 sizes(static_cast<unsigned>(src.width * 131 + src.height));
  for (int q = src.height - 1; q >= 0;) {
    const int count = std::min(testkit::uniform(sizes, 1, batch), q + 1);
    EXPECT_TRUE(stream.push(src.at(0, q), -std::ptrdiff_t{src.step}, count, write));
    q -= count;
  }
  EXPECT_EQ(next, -1) << "rows left unwritten";
  EXPECT_FALSE(stream.push(src.at(0, 0), src.step, 1, write)) << "a row past the last";
  return out;
}

TEST(ResizeRowStream, EveryLevelGivesTheWholeImageBytes) {
  const uint32_t codes[] = {kAaLinear, ippInterpLinear};
  testkit::expect_every_level_matches(
      240,
      [&](std::mt19937& rng) {
        const IppiSize src{testkit::uniform(rng, 1, 70), testkit::uniform(rng, 1, 70)};
        // Mostly reductions (the file path's case), also enlargements and unit factors.
        const IppiSize dst{testkit::uniform(rng, 1, 90), testkit::uniform(rng, 1, 90)};
        const uint32_t code = codes[testkit::uniform(rng, 0, 1)];
        return std::make_tuple(testkit::random_image(rng, src, 0), dst, code,
                               testkit::uniform(rng, 1, 16));
      },
      [](const auto& c, int level) {
        const auto& [src, dst, code, batch] = c;
        const ResizeKernels& kernels = kResizeKernels[level];
        std::vector<uint8_t> want = whole_image(kernels, src, dst, code);
        std::vector<uint8_t> got = streamed(kernels, src, dst, code, batch);
        EXPECT_EQ(testkit::first_difference(got, want), -1)
            << src.width << "x" << src.height << " -> " << dst.width << "x" << dst.height
            << " code " << std::hex << code << std::dec << ", batches up to " << batch;
        return got;
      });
}

// Also in batches of 16 rows filtered in bands of a row or two on a pool of three threads.
TEST(ResizeRowStream, LargeReductionGivesTheWholeImageBytes) {
  std::mt19937 rng(7);
  const testkit::Image src = testkit::random_image(rng, {601, 403}, 0);
  const ResizeKernels& kernels = family_kernels(kResizeKernels);
  for (const IppiSize dst : {IppiSize{100, 66}, IppiSize{98, 402}, IppiSize{2, 2}}) {
    const std::vector<uint8_t> want = whole_image(kernels, src, dst, kAaLinear);
    EXPECT_EQ(streamed(kernels, src, dst, kAaLinear), want) << dst.width << "x" << dst.height;
    configure_pool(3);
    set_min_band_work(0);
    EXPECT_EQ(streamed(kernels, src, dst, kAaLinear, 16), want)
        << dst.width << "x" << dst.height << " on the pool";
    configure_pool(1);
    set_min_band_work(kMinBandWork);
  }
}

TEST(ResizeRowStream, KeepsOpaqueTellsWhetherEveryOutputAlphaIs255) {
  const ResizeKernels& kernels = family_kernels(kResizeKernels);
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const IppiSize src_size{testkit::uniform(rng, 1, 50), testkit::uniform(rng, 1, 50)};
    const IppiSize dst{testkit::uniform(rng, 1, 60), testkit::uniform(rng, 1, 60)};
    testkit::Image src = testkit::random_image(rng, src_size, 0);
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x)
        src.at(x, y)[3] = 255;
    const std::vector<uint8_t> out = whole_image(kernels, src, dst, kAaLinear);
    bool opaque = true;
    for (std::size_t i = 3; i < out.size(); i += 4)
      opaque = opaque && out[i] == 255;
    RowStream stream;
    ASSERT_TRUE(stream.plan(kernels, src_size, dst, kAaLinear));
    EXPECT_EQ(stream.keeps_opaque(), opaque) << "seed " << seed;
  }
}

TEST(ResizeRowStream, LeavesOtherPlansToTheWholeImageResampler) {
  const ResizeKernels& kernels = family_kernels(kResizeKernels);
  const struct {
    IppiSize src, dst;
    uint32_t code;
    const char* what;
  } cases[] = {
      {{40, 30}, {10, 8}, ippInterpNearest, "nearest"},
      {{40, 30}, {10, 8}, ippInterpAntialias | ippInterpCubic, "cubic"},
      {{40, 30}, {10, 8}, ippInterpLanczos, "Lanczos"},
      {{40, 30}, {10, 8}, ippInterpSuper, "super-sampling"},
      {{40, 30}, {10, 8}, ippInterpLinear | ippInterpEdgeSmooth, "an edge flag"},
      {{40, 30}, {10, 8}, 3, "an invalid mode"},
      {{0, 30}, {10, 8}, kAaLinear, "an empty source"},
      {{40, 30}, {10, 0}, kAaLinear, "an empty destination"},
      // 2^31 bytes of work buffer or more: the resampler refuses it.
      {{40, 70000}, {40000, 10}, kAaLinear, "a buffer the query refuses"},
  };
  for (const auto& c : cases) {
    RowStream stream;
    EXPECT_FALSE(stream.plan(kernels, c.src, c.dst, c.code)) << c.what;
  }
}

}  // namespace
}  // namespace qor::resize
