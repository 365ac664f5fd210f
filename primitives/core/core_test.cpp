// Status texts, variant selection on invented processors, aligned allocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "primitives/core/cpu_features.h"
#include "primitives/core/memory.h"
#include "primitives/core/status.h"
#include "primitives/core/variants.h"

namespace qor {
namespace {

// Known codes give their name and message. -2 is the one text that includes the code number.
// Unlisted codes, positive or negative, fall back to the unknown-code text.
TEST(StatusText, KnownCodesUnknownCodesAndTheFallback) {
  struct Case {
    IppStatus code;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
    {0, "ippStsNoErr: No errors."},
    {-6, "ippStsSizeErr: Incorrect value for data size."},
    {-2, "ippStsErr: Unknown/unspecified error, -2."},
    {-58, "ippStsQuadErr: The quadrangle is nonconvex or degenerates into triangle, line, or point"},
    {29, "ippStsWrongIntersectROI: ROI has no intersection with the source or destination ROI. No operation."},
    {35, "ippStsDoubleSize: Width or height of image is odd."},
    {-50, "ippStsAlphaTypeErr: Illegal type of image compositing operation."},
    {52, "ippStsUnknownStatusCodeErr: Unknown status code."},
    {-1000000, "ippStsUnknownStatusCodeErr: Unknown status code."},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_STREQ(ippStatusToText(c.code), c.text) << c.code;
}

// Flags left out of the designated initialisers are false. The cases show that a higher flag is
// enough without the lower ones, that MOVBE matters only between SSSE3 and SSE4.1, and that AVX
// counts only when avx_enabled is also set.
TEST(VariantSelection, RulesOnInventedProcessors) {
  struct Case {
    CpuFeatures features;
    int want;
    const char* why;
  };
  // clang-format off
  const Case cases[] = {
    {{}, kGeneric, "nothing beyond SSE2"},
    {{.sse3 = true}, kSse3, "SSE3 only"},
    {{.sse3 = true, .ssse3 = true}, kSsse3, "SSSE3 without MOVBE"},
    {{.sse3 = true, .ssse3 = true, .movbe = true}, kSsse3Movbe, "SSSE3 and MOVBE without SSE4.1"},
    {{.ssse3 = true, .movbe = true, .sse41 = true}, kSse41, "SSE4.1 whatever MOVBE says"},
    {{.ssse3 = true, .sse41 = true}, kSse41, "SSE4.1 without MOVBE"},
    {{.sse41 = true, .avx = true}, kSse41, "AVX the OS has not enabled"},
    {{.sse41 = true, .avx = true, .avx2 = true}, kSse41, "AVX2 but no OS state"},
    {{.sse41 = true, .avx = true, .avx_enabled = true}, kAvx, "AVX with OS state, no AVX2"},
    {{.sse41 = true, .avx = true, .avx_enabled = true, .avx2 = true}, kAvx2, "AVX2 usable"},
    {{.movbe = true}, kGeneric, "MOVBE alone decides nothing"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(select_variant(feature_mask_from(c.features)), c.want) << c.why;
}

// Builds the feature mask from raw CPUID and XCR0 words, then removes one condition at a time to
// find the level it gates.
TEST(VariantSelection, FeatureMaskFromCpuidWords) {
  CpuIdentity cpu;
  cpu.max_leaf = 7;
  cpu.leaf1_ecx = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 27) | (1u << 28) | (1u << 12);
  cpu.leaf7_ebx = (1u << 5) | (1u << 3) | (1u << 8);
  cpu.xcr0 = 0x7;
  // With every bit set, the highest level, kAvx2, is chosen.
  EXPECT_EQ(select_variant(feature_mask_from(cpu)), kAvx2);
  cpu.xcr0 = 0x3;  // YMM state not enabled
  EXPECT_EQ(select_variant(feature_mask_from(cpu)), kSse41);
  cpu.xcr0 = 0x7;
  cpu.leaf1_ecx &= ~(1u << 27);  // no OSXSAVE: XGETBV is not to be trusted
  EXPECT_EQ(select_variant(feature_mask_from(cpu)), kSse41);
  cpu.leaf1_ecx |= 1u << 27;
  cpu.max_leaf = 6;  // leaf 7 not reported: AVX2 unknown
  // With leaf 7 not counted, the AVX level is still reachable but AVX2 is not.
  EXPECT_EQ(select_variant(feature_mask_from(cpu)), kAvx);
  cpu.max_leaf = 7;
  cpu.leaf1_ecx &= ~(1u << 12);  // AVX2 without FMA
  EXPECT_EQ(select_variant(feature_mask_from(cpu)), kAvx);
}

// The feature mask is the same on every call. After ippSelectVariant, the cached index equals the
// selection made from that mask, or kNeon on AArch64.
TEST(VariantSelection, IndexIsFixedOnceAndCached) {
  EXPECT_EQ(cpu_feature_mask(), cpu_feature_mask());
  ippSelectVariant();
#if defined(__aarch64__)
  EXPECT_EQ(variant_index(), kNeon);
#else
  EXPECT_EQ(variant_index(), select_variant(cpu_feature_mask()));
#endif
}

// The three empty functions are told apart by their addresses in the table.
void reference_kernel(int*) {}
void sse41_kernel(int*) {}
void avx2_kernel(int*) {}

TEST(VariantTable, FasterKernelsTakeTheirLevelAndAbove) {
  using Kernel = void(int*);
  // Each level takes the kernel of the highest listed level at or below it, and levels below
  // kSse41 take the reference. kAvx sits between kSse41 and kAvx2, so it gets sse41_kernel.
  constexpr VariantTable<Kernel> table =
      make_variant_table<Kernel>(reference_kernel, {{kSse41, sse41_kernel}, {kAvx2, avx2_kernel}});
  // The table is constexpr, so this equality is checked at compile time.
  static_assert(table[kSsse3] == table[kSsse3Movbe]);
  EXPECT_EQ(table[kGeneric], &reference_kernel);
  EXPECT_EQ(table[kSsse3Movbe], &reference_kernel);
  EXPECT_EQ(table[kSse41], &sse41_kernel);
  EXPECT_EQ(table[kAvx], &sse41_kernel);
  EXPECT_EQ(table[kAvx2], &avx2_kernel);
}

// The block is 64-byte aligned, and the raw allocation pointer is stored in the pointer-sized
// bytes just before it. That puts the block 8 bytes (room for the pointer) plus up to 63 bytes of
// alignment padding into the allocation, hence the range 8 to 71.
TEST(AlignedAllocation, BlockLiesEightTo71BytesIntoItsAllocation) {
  for (int size : {1, 7, 64, 1000, 1 << 20}) {
    auto* block = static_cast<uint8_t*>(ippMallocAligned(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    uint8_t* raw = nullptr;
    // memcpy reads the stored pointer's bytes without casting the byte pointer.
    std::memcpy(&raw, block - sizeof(void*), sizeof(void*));
    EXPECT_GE(block - raw, 8);
    EXPECT_LE(block - raw, 71);
    std::memset(block, 0xAB, size);  // the whole size is usable (ASan checks)
    ippFreeAligned(block);
  }
  // A zero or negative size gives null, and freeing null does nothing.
  EXPECT_EQ(ippMallocAligned(0), nullptr);
  EXPECT_EQ(ippMallocAligned(-5), nullptr);
  ippFreeAligned(nullptr);
}

// The step is the row's byte count rounded up to a multiple of 64. For example, 17 pixels x 4
// channels = 68 bytes gives 128, and 65 one-channel pixels give 128.
TEST(ImageBuffers, StepRuleAndRefusals) {
  struct Case {
    int width, height, channels, step;
  };
  const Case cases[] = {{1, 1, 4, 64}, {16, 2, 4, 64}, {17, 3, 4, 128},
                        {1, 1, 1, 64}, {64, 1, 1, 64}, {65, 2, 1, 128}};
  for (const Case& c : cases) {
    int step = -1;
    uint8_t* image = c.channels == 4 ? ippiMalloc_8u_C4(c.width, c.height, &step)
                                     : ippiMalloc_8u_C1(c.width, c.height, &step);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(step, c.step) << c.width << " px, " << c.channels << " channels";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image) % 64, 0u);
    std::memset(image, 0, static_cast<std::size_t>(step) * c.height);
    ippiFree(image);
  }
  int step = 99;
  // A refused request returns null and sets the step to 0.
  EXPECT_EQ(ippiMalloc_8u_C4(0, 5, &step), nullptr);
  EXPECT_EQ(step, 0);
  step = 99;
  EXPECT_EQ(ippiMalloc_8u_C1(5, -1, &step), nullptr);
  EXPECT_EQ(step, 0);
  // A null step pointer is also refused.
  EXPECT_EQ(ippiMalloc_8u_C4(5, 5, nullptr), nullptr);
  step = 99;
  EXPECT_EQ(ippiMalloc_8u_C4(1 << 30, 1 << 10, &step), nullptr);  // bytes beyond 32 bits
  ippiFree(nullptr);
}

}  // namespace
}  // namespace qor
