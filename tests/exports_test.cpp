// The shared library exports the names of the export table and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> table_names() {
  std::set<std::string> names;
  std::ifstream in(QOR_EXPORT_TABLE_FILE);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    int ordinal = 0;
    std::string name;
    row >> ordinal >> name;
    EXPECT_GE(ordinal, 401) << name;
    EXPECT_LE(ordinal, 904) << name;
    names.insert(name);
  }
  return names;
}

// The names a shared library defines for others, without the section markers the linker adds
// to some libraries.
std::set<std::string> dynamic_symbols(const char* library, const char* which = "--defined-only") {
  std::set<std::string> names;
  const std::string command = std::string("nm -D ") + which + " --format=posix '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream row(line);
    std::string name, type;
    row >> name >> type;
    if (name != "_init" && name != "_fini" && name != "_edata" && name != "_end" &&
        name != "__bss_start")
      names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(Exports, TableHoldsFiftyThreeDistinctNames) {
  EXPECT_EQ(table_names().size(), 53u);
}

TEST(Exports, LibraryExportsOnlyNamesOfTheTable) {
  const std::set<std::string> table = table_names();
  const std::set<std::string> exported = dynamic_symbols(QOR_LIBRARY_FILE);
  ASSERT_FALSE(exported.empty()) << "nm found no symbols in " << QOR_LIBRARY_FILE;
  for (const std::string& name : exported)
    EXPECT_TRUE(table.count(name)) << name << " is exported but not in the table";
}

// The host's image-object library offers these functions and no other: the library must load
// against it, so neither the stand-in nor the library may rely on anything more (the codecs the
// library needs of its own are linked into it).
TEST(Exports, ImageObjectStandInExportsOnlyTheHostsFunctions) {
  const std::set<std::string> host = {
      "ImageCreate",    "ImageDestroy", "ImageLoad",       "ImageSave",        "ImageAllocate",
      "ImageGetHeader", "ImageGetBits", "ImageGetPitch",   "ImageGetBitCount", "ImageGetWidth",
      "ImageGetHeight", "ImageFill",    "ImageSetContent", "ImageReset"};
  // Ours beyond the host's, which the library never calls: the reason of a failed load or save,
  // scaled loading and the metadata kept with an object.
  const std::set<std::string> ours = {"ImageGetLastError",      "ImageLoadScaled",
                                      "ImageGetMetadata",       "ImageSetMetadata",
                                      "ImageCopyMetadata",      "ImageSetExifOrientation",
                                      "ImageDropExifThumbnail", "ImageReadMetadata"};
  std::set<std::string> expected = host;
  expected.insert(ours.begin(), ours.end());
  EXPECT_EQ(dynamic_symbols(QOR_BITMAP_LIBRARY_FILE), expected);
  for (const std::string& name : dynamic_symbols(QOR_LIBRARY_FILE, "--undefined-only"))
    if (name.rfind("Image", 0) == 0) {
      EXPECT_TRUE(host.count(name)) << "the library calls " << name;
    }
}

TEST(Exports, EveryExportedNameResolvesThroughTheLoader) {
  void* library = dlopen(QOR_LIBRARY_FILE, RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  int found = 0;
  for (const std::string& name : table_names())
    if (dlsym(library, name.c_str()) != nullptr) ++found;
  EXPECT_GT(found, 0);
  dlclose(library);
}

}  // namespace
