// Every export that splits its work into bands, as a table: each case runs one export on a copy
// of a source image and returns the bytes it produced (pixels, planes, result code), so that runs
// under different thread counts can be compared byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pool_exports {

struct Case {
  std::string name;
  std::function<std::vector<uint8_t>(void* src)> run;
};

// The cases; temporary_folder holds the files of the file-path resize.
std::vector<Case> cases(const std::string& temporary_folder);

}  // namespace pool_exports
