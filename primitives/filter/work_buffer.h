// A work block of the filter primitives: ippMallocAligned memory freed with the scope.
#pragma once

#include <cstdint>

#include "primitives/core/memory.h"

namespace qor {

class WorkBuffer {
 public:
  // Null (and the primitive reports ippStsMemAllocErr) for sizes beyond what one block can hold.
  explicit WorkBuffer(int64_t bytes)
      : data_(bytes > 0 && bytes <= INT32_MAX ? ippMallocAligned(static_cast<int>(bytes))
                                              : nullptr) {}
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  ~WorkBuffer() { ippFreeAligned(data_); }
  explicit operator bool() const { return data_ != nullptr; }
  template <typename T = uint8_t>
  T* as() const {
    return static_cast<T*>(data_);
  }

 private:
  void* data_;
};

}  // namespace qor
