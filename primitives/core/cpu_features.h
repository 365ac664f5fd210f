// Processor features and the choice of variant index.
#pragma once

#include <cstdint>

namespace qor {

// Feature mask bits that decide the variant.
enum FeatureBit : int {
  kFeatureSse3 = 3,
  kFeatureSsse3 = 4,
  kFeatureMovbe = 5,
  kFeatureSse41 = 6,
  kFeatureAvx = 8,
  kFeatureAvxEnabled = 9,  // the operating system saves YMM state
  kFeatureAvx2 = 15,       // AVX2 with FMA, BMI1 and BMI2
};

// Raw processor identification: what CPUID leaves 0, 1 and 7 and XGETBV report.
struct CpuIdentity {
  uint32_t max_leaf = 0;
  uint32_t leaf1_ecx = 0;
  uint32_t leaf7_ebx = 0;
  uint64_t xcr0 = 0;  // meaningful only when leaf 1 reports OSXSAVE
};

// Named features, for tests and for `qorimg info`.
struct CpuFeatures {
  bool sse3 = false, ssse3 = false, movbe = false, sse41 = false, avx = false, avx_enabled = false,
       avx2 = false;
};

uint64_t feature_mask_from(const CpuIdentity& cpu);
uint64_t feature_mask_from(const CpuFeatures& features);
CpuFeatures features_from(uint64_t mask);
// The variant index for a feature mask: the first rule that holds.
int select_variant(uint64_t mask);
// A person's name for a variant index ("AVX2"; "NEON" on 64-bit ARM), "unknown" outside the
// levels of this architecture.
const char* variant_name(int index);
// The level the library takes at load on this processor: the selection rules on x86, NEON on
// 64-bit ARM (every such processor has it).
int processor_level();
// This processor's identity, read through the OS layer.
CpuIdentity read_cpu_identity();
// This processor's feature mask, computed once and cached.
uint64_t cpu_feature_mask();

// Fixes the process-wide variant index at `index`, a level this processor runs: tests and
// benchmarks compare the levels through the exports with it.
void set_variant_index(int index) noexcept;

}  // namespace qor

extern "C" {
// Computes the feature mask and fixes the process-wide variant index; result unused.
int ippSelectVariant();
}
