// CPUID and XGETBV through the compiler's intrinsics. Other processors have neither: they
// report nothing, and the level is chosen without them.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/os/os.h"

namespace qor::os {

#if defined(__x86_64__) || defined(__i386__)
CpuidRegisters cpuid(uint32_t leaf, uint32_t subleaf) {
  CpuidRegisters r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

uint64_t xgetbv0() {
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}
#else
CpuidRegisters cpuid(uint32_t, uint32_t) {
  return {};
}
uint64_t xgetbv0() {
  return 0;
}
#endif

}  // namespace qor::os
