// Aligned allocation: 72 bytes of slack give a 64-byte boundary 8 to 71 bytes into the block,
// with the raw address kept in the 8 bytes before it.
#include "primitives/core/memory.h"

#include <cstdlib>
#include <cstring>

#include "primitives/core/variants.h"

namespace qor {
namespace {

using ImageMallocKernel = uint8_t*(int width, int height, int* step);

// The step in a 64-bit product, so that a width near INT_MAX cannot wrap.
uint8_t* image_malloc(int width, int height, int* step, int bytes_per_pixel) {
  if (step == nullptr) return nullptr;
  if (width < 1 || height < 1) {
    *step = 0;
    return nullptr;
  }
  const int64_t row = (int64_t{width} * bytes_per_pixel + 63) & ~int64_t{63};
  if (row > INT32_MAX || row * height > INT32_MAX) {
    *step = 0;
    return nullptr;
  }
  *step = static_cast<int>(row);
  return static_cast<uint8_t*>(ippMallocAligned(static_cast<int>(row * height)));
}

namespace ref {
uint8_t* image_malloc_c4(int width, int height, int* step) {
  return image_malloc(width, height, step, 4);
}
uint8_t* image_malloc_c1(int width, int height, int* step) {
  return image_malloc(width, height, step, 1);
}
}  // namespace ref

constexpr VariantTable<ImageMallocKernel> kMallocC4Variants =
    make_variant_table<ImageMallocKernel>(ref::image_malloc_c4);
constexpr VariantTable<ImageMallocKernel> kMallocC1Variants =
    make_variant_table<ImageMallocKernel>(ref::image_malloc_c1);

}  // namespace
}  // namespace qor

extern "C" void* ippMallocAligned(int size) {
  if (size < 1) return nullptr;
  // size + 72 in size_t: no signed overflow near INT_MAX.
  auto* raw = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(size) + 72));
  if (raw == nullptr) return nullptr;
  const auto address = (reinterpret_cast<uintptr_t>(raw) + 71) & ~uintptr_t{63};
  auto* block = reinterpret_cast<uint8_t*>(address);
  std::memcpy(block - sizeof(void*), &raw, sizeof(void*));
  return block;
}

extern "C" void ippFreeAligned(void* block) {
  if (block == nullptr) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<uint8_t*>(block) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

extern "C" uint8_t* ippiMalloc_8u_C4(int width, int height, int* step) {
  return qor::dispatch(qor::kMallocC4Variants, width, height, step);
}

extern "C" uint8_t* ippiMalloc_8u_C1(int width, int height, int* step) {
  return qor::dispatch(qor::kMallocC1Variants, width, height, step);
}

extern "C" void ippiFree(void* image) {
  ippFreeAligned(image);
}
