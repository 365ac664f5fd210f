// The Windows build decodes with the system's codecs, which give whole pictures: every source
// takes the whole-picture path.
#include "file/file_ops.h"

namespace qor {

StripFit fit_in_strips(const QORWCHAR*, const QORWCHAR*, int, int) {
  return StripFit::kNotHandled;
}

}  // namespace qor
