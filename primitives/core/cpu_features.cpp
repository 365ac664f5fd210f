// Feature mask from CPUID/XGETBV and the variant index rules.
#include "primitives/core/cpu_features.h"

#include <atomic>
#include <iterator>

#include "platform/os/os.h"
#include "primitives/core/variants.h"

namespace qor {
namespace {

// Builds a mask with only bit n set; n must stay below 64, and the FeatureBit values in use run
// from 3 to 15.
constexpr uint64_t bit(int n) {
  return uint64_t{1} << n;
}

bool has(uint32_t word, int n) {
  return (word >> n) & 1u;
}

// Written at load, read by every primitive call afterwards.
std::atomic<int> g_variant_index{kGeneric};

}  // namespace

// Turns raw CPUID words into feature bits. kFeatureAvx records only that the processor has AVX,
// while kFeatureAvxEnabled also needs OSXSAVE (bit 27) and both XCR0 bits. For example, a leaf-1
// ECX with only bits 0 and 9 set gives bit(3) | bit(4) = 0x18.
uint64_t feature_mask_from(const CpuIdentity& cpu) {
  uint64_t mask = 0;
  const uint32_t ecx = cpu.leaf1_ecx;
  if (has(ecx, 0)) mask |= bit(kFeatureSse3);
  if (has(ecx, 9)) mask |= bit(kFeatureSsse3);
  if (has(ecx, 22)) mask |= bit(kFeatureMovbe);
  if (has(ecx, 19)) mask |= bit(kFeatureSse41);
  if (has(ecx, 28)) mask |= bit(kFeatureAvx);
  // XMM and YMM state (XCR0 bits 1 and 2) enabled by the OS, read only under OSXSAVE.
  if (has(ecx, 27) && has(ecx, 28) && (cpu.xcr0 & 0x6) == 0x6) mask |= bit(kFeatureAvxEnabled);
  // Leaf 7 exists only when leaf 0 reports a maximum of at least 7; below that, leaf7_ebx is not
  // trusted.
  if (cpu.max_leaf >= 7) {
    const uint32_t ebx = cpu.leaf7_ebx;
    // Sets the AVX2 bit only when leaf 7 reports AVX2, BMI1 and BMI2 and leaf 1 reports FMA. This
    // step does not check the OS state; select_variant does.
    if (has(ebx, 5) && has(ecx, 12) && has(ebx, 3) && has(ebx, 8)) mask |= bit(kFeatureAvx2);
  }
  return mask;
}

// Inverse of features_from for the seven named bits; features_from drops every other bit of a
// mask.
uint64_t feature_mask_from(const CpuFeatures& f) {
  return (f.sse3 ? bit(kFeatureSse3) : 0) | (f.ssse3 ? bit(kFeatureSsse3) : 0) |
         (f.movbe ? bit(kFeatureMovbe) : 0) | (f.sse41 ? bit(kFeatureSse41) : 0) |
         (f.avx ? bit(kFeatureAvx) : 0) | (f.avx_enabled ? bit(kFeatureAvxEnabled) : 0) |
         (f.avx2 ? bit(kFeatureAvx2) : 0);
}

CpuFeatures features_from(uint64_t mask) {
  CpuFeatures f;
  f.sse3 = mask & bit(kFeatureSse3);
  f.ssse3 = mask & bit(kFeatureSsse3);
  f.movbe = mask & bit(kFeatureMovbe);
  f.sse41 = mask & bit(kFeatureSse41);
  f.avx = mask & bit(kFeatureAvx);
  f.avx_enabled = mask & bit(kFeatureAvxEnabled);
  f.avx2 = mask & bit(kFeatureAvx2);
  return f;
}

// The first rule that holds wins, so order matters. The AVX levels need both kFeatureAvx and
// kFeatureAvxEnabled, so a mask with the AVX2 bit but without the OS bit falls through to kSse41
// if SSE4.1 is set. A mask of 0x18 (SSE3 and SSSE3, no MOVBE) gives kSsse3.
int select_variant(uint64_t mask) {
  const auto on = [mask](int n) { return (mask & bit(n)) != 0; };
  if (on(kFeatureAvx) && on(kFeatureAvxEnabled)) return on(kFeatureAvx2) ? kAvx2 : kAvx;
  if (on(kFeatureSse41)) return kSse41;
  if (on(kFeatureSsse3) && on(kFeatureMovbe)) return kSsse3Movbe;
  if (on(kFeatureSsse3)) return kSsse3;
  if (on(kFeatureSse3)) return kSse3;
  return kGeneric;
}

const char* variant_name(int index) {
#if defined(__aarch64__)
  static const char* const kNames[] = {"generic", "NEON"};
#elif defined(__wasm__)
  static const char* const kNames[] = {"generic", "WASM SIMD128"};
#else
  static const char* const kNames[] = {
      "generic x86-64", "SSE3", "SSSE3", "SSSE3+MOVBE", "SSE4.1", "AVX (SSE4.1 kernels)", "AVX2"};
#endif
  // Indexes only this platform's table; a negative index or one past its end gets "unknown".
  return index >= 0 && index < static_cast<int>(std::size(kNames)) ? kNames[index] : "unknown";
}

CpuIdentity read_cpu_identity() {
  CpuIdentity cpu;
  cpu.max_leaf = os::cpuid(0, 0).eax;
  if (cpu.max_leaf >= 1) cpu.leaf1_ecx = os::cpuid(1, 0).ecx;
  if (cpu.max_leaf >= 7) cpu.leaf7_ebx = os::cpuid(7, 0).ebx;
  // XGETBV is read only under OSXSAVE, since the instruction is not available without it;
  // otherwise xcr0 stays 0 and the AVX-enabled bit stays clear.
  if ((cpu.leaf1_ecx >> 27) & 1u) cpu.xcr0 = os::xgetbv0();
  return cpu;
}

uint64_t cpu_feature_mask() {
  // A function-local static is computed once, thread-safely.
  static const uint64_t mask = feature_mask_from(read_cpu_identity());
  return mask;
}

int processor_level() {
#if defined(__aarch64__)
  return kNeon;
#elif defined(__wasm__)
  return kWasm;  // the module is built for SIMD128 and loads only where it is present
#else
  return select_variant(cpu_feature_mask());
#endif
}

int variant_index() noexcept {
  // Relaxed order is used because the index is a standalone int: no other data is published
  // through it.
  return g_variant_index.load(std::memory_order_relaxed);
}

void set_variant_index(int index) noexcept {
  g_variant_index.store(index, std::memory_order_relaxed);
}

}  // namespace qor

// Stores processor_level() into the shared index, replacing any earlier set_variant_index value,
// and always returns 0.
extern "C" int ippSelectVariant() {
  qor::g_variant_index.store(qor::processor_level(), std::memory_order_relaxed);
  return 0;
}
