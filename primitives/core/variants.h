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

template <typename Kernel>
struct VariantEntry {
  int level;
  Kernel* kernel;
};

// Starts every entry at the reference, then lets each faster kernel take its level and every
// level above it. Levels must ascend, and kSsse3Movbe is never a level of its own (it always
// runs the kSsse3 routine); both are rejected at compile time when the table is constexpr.
template <typename Kernel>
constexpr VariantTable<Kernel> make_variant_table(
    Kernel* reference, std::initializer_list<VariantEntry<Kernel>> faster = {}) {
  VariantTable<Kernel> table{};
  for (auto& entry : table)
    entry = reference;
  int previous = kGeneric;
  for (const VariantEntry<Kernel>& entry : faster) {
    if (entry.level <= previous || entry.level >= kVariantCount)
      throw "variant levels must ascend and lie in 1..6";
    if (entry.level == kSsse3Movbe) throw "kSsse3Movbe shares the kSsse3 routine";
    if (entry.level == kAvx) throw "AVX without AVX2 runs the SSE4.1 routine";
    for (int level = entry.level; level < kVariantCount; ++level)
      table[level] = entry.kernel;
    previous = entry.level;
  }
  return table;
}

// Vector kernels are written once with Google Highway and compiled once per target, each copy
// in its own namespace: N_SSSE3 (levels 2-3), N_SSE4 (4-5), N_AVX2 (6). A family declares its
// per-target kernels or kernel sets with QOR_DECLARE_PER_TARGET and lists them in its table with
// QOR_VECTOR_LEVELS, e.g.
//   QOR_DECLARE_PER_TARGET(extern const FilterKernels kFilterKernels)
//   make_variant_table<const FilterKernels>(&kFilterReference, {QOR_VECTOR_LEVELS(kFilterKernels)})
// clang-format off
#define QOR_DECLARE_PER_TARGET(declaration) \
  namespace N_SSSE3 { declaration; }        \
  namespace N_SSE4 { declaration; }         \
  namespace N_AVX2 { declaration; }
#define QOR_VECTOR_LEVELS(name) \
  {kSsse3, &N_SSSE3::name}, {kSse41, &N_SSE4::name}, {kAvx2, &N_AVX2::name}
// clang-format on

// The process-wide variant index (0 until the library's load selects it).
int variant_index() noexcept;

// Calls the table's kernel at the current index.
template <typename Kernel, typename... Args>
inline auto dispatch(const VariantTable<Kernel>& table, Args&&... args) {
  return table[variant_index()](std::forward<Args>(args)...);
}

}  // namespace qor
