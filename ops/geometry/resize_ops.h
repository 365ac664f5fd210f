// The two internal resize operations behind ippResize (stretch and letter-box); the exports
// ippResize and ippResizeScale are declared in the public header.
#pragma once

namespace qor {

// Stretches src over the whole of dst; 1 on success, 0 on failure (logged as the rules say).
int resize_ex(void* src, void* dst) noexcept;
// Scales src uniformly to fit dst and centres it; the bars keep their bytes. 1 or 0.
int resize_letter_box(void* src, void* dst) noexcept;

}  // namespace qor
