// Processor variants: every primitive has a table of seven kernels, one per processor class,
// and its entry point calls the one at the index chosen once at load.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

namespace qor {

enum VariantLevel : int {
  kGeneric = 0,     // any x86-64 (SSE2)
  kSse3 = 1,        // + SSE3
  kSsse3 = 2,       // + SSSE3
  kSsse3Movbe = 3,  // + MOVBE: always the kSsse3 routine
  kSse41 = 4,       // + SSE4.1
  kAvx = 5,         // + AVX with OS state: runs the SSE4.1 routines
  kAvx2 = 6,        // + AVX2, FMA, BMI1, BMI2
  // 64-bit ARM: level 0 runs the reference, every level above it the NEON kernels.
  kNeon = 1,
  // WebAssembly: likewise with the SIMD128 kernels.
  kWasm = 1,
};
inline constexpr int kVariantCount = 7;

// The instruction sets each level guarantees, as function attributes. A kernel carries the
// attribute of the level it is registered at, never a wider one.
#define QOR_SSE3 __attribute__((target("sse3")))
#define QOR_SSSE3 __attribute__((target("ssse3")))
#define QOR_SSE41 __attribute__((target("sse4.1")))
#define QOR_AVX2 __attribute__((target("avx2,bmi,bmi2,fma")))

template <typename Kernel>
using VariantTable = std::array<Kernel*, kVariantCount>;

// A family's kernels for every level: one record of kernel pointers per level, chosen once per
// call (`family_kernels(kTable)`) and passed down to everything the call runs.
template <typename Family>
using FamilyTable = std::array<Family, kVariantCount>;

template <typename Family>
struct FamilyEntry {
  int level;
  Family kernels;
};

// Starts every entry at the reference, then lets each faster set take its level and every level
// above it. Levels must ascend, and kSsse3Movbe is never a level of its own (it always runs the
// kSsse3 routines), nor is kAvx (the SSE4.1 ones); both are rejected at compile time when the
// table is constexpr.
template <typename Family>
constexpr FamilyTable<Family> make_family_table(
    Family reference, std::initializer_list<FamilyEntry<Family>> faster = {}) {
  FamilyTable<Family> table{};
  for (auto& entry : table)
    entry = reference;
  int previous = kGeneric;
  for (const FamilyEntry<Family>& entry : faster) {
    if (entry.level <= previous || entry.level >= kVariantCount)
      throw "variant levels must ascend and lie in 1..6";
    if (entry.level == kSsse3Movbe) throw "kSsse3Movbe shares the kSsse3 routine";
    if (entry.level == kAvx) throw "AVX without AVX2 runs the SSE4.1 routine";
    for (int level = entry.level; level < kVariantCount; ++level)
      table[level] = entry.kernels;
    previous = entry.level;
  }
  return table;
}

// The same for a table of one kernel.
template <typename Kernel>
using VariantEntry = FamilyEntry<Kernel*>;
template <typename Kernel>
constexpr VariantTable<Kernel> make_variant_table(
    Kernel* reference, std::initializer_list<VariantEntry<Kernel>> faster = {}) {
  return make_family_table<Kernel*>(reference, faster);
}

// Vector kernels are written once with Google Highway and compiled once per target, each copy
// in its own namespace: N_SSSE3 (levels 2-3), N_SSE4 (4-5), N_AVX2 (6). A family declares its
// per-target kernels or kernel sets with QOR_DECLARE_PER_TARGET and lists them in its table with
// QOR_FAMILY_LEVELS (a family of kernels) or QOR_VECTOR_LEVELS (a table of one kernel), e.g.
//   QOR_DECLARE_PER_TARGET(Rows3Kernel sharpen_row_8u_c4)
//   #define QOR_FILTER_KERNELS(ns) FilterKernels{ns::sharpen_row_8u_c4, ref::median_vert_8u_c4}
//   inline constexpr FamilyTable<FilterKernels> kFilterKernels =
//       make_family_table(QOR_FILTER_KERNELS(ref), {QOR_FAMILY_LEVELS(QOR_FILTER_KERNELS)});
// On 64-bit ARM the one target is N_NEON, at kNeon and above; on WebAssembly N_WASM, at kWasm
// and above.
// clang-format off
#if defined(__aarch64__)
#define QOR_DECLARE_PER_TARGET(declaration) \
  namespace N_NEON { declaration; }
#define QOR_VECTOR_LEVELS(name) {::qor::kNeon, &N_NEON::name}
#define QOR_FAMILY_LEVELS(SET) {::qor::kNeon, SET(N_NEON)}
#elif defined(__wasm__)
#define QOR_DECLARE_PER_TARGET(declaration) \
  namespace N_WASM { declaration; }
#define QOR_VECTOR_LEVELS(name) {::qor::kWasm, &N_WASM::name}
#define QOR_FAMILY_LEVELS(SET) {::qor::kWasm, SET(N_WASM)}
#else
#define QOR_DECLARE_PER_TARGET(declaration) \
  namespace N_SSSE3 { declaration; }        \
  namespace N_SSE4 { declaration; }         \
  namespace N_AVX2 { declaration; }
#define QOR_VECTOR_LEVELS(name) \
  {::qor::kSsse3, &N_SSSE3::name}, {::qor::kSse41, &N_SSE4::name}, {::qor::kAvx2, &N_AVX2::name}
// The per-target rows of a family table; SET(ns) builds the family record from namespace ns.
#define QOR_FAMILY_LEVELS(SET) \
  {::qor::kSsse3, SET(N_SSSE3)}, {::qor::kSse41, SET(N_SSE4)}, {::qor::kAvx2, SET(N_AVX2)}
#endif
// clang-format on

// x86 processors: CPUID levels and the hand-written SSE2 kernels of level 1 exist only there.
#if defined(__x86_64__) || defined(__i386__)
#define QOR_X86 1
#else
#define QOR_X86 0
#endif

// The process-wide variant index (0 until the library's load selects it).
int variant_index() noexcept;

// The family's kernels at the current index.
template <typename Family>
inline const Family& family_kernels(const FamilyTable<Family>& table) {
  return table[variant_index()];
}

// Calls the table's kernel at the current index.
template <typename Kernel, typename... Args>
inline auto dispatch(const VariantTable<Kernel>& table, Args&&... args) {
  return table[variant_index()](std::forward<Args>(args)...);
}

}  // namespace qor
