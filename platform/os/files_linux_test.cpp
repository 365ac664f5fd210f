// Files made beside a destination and moved over it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/os.h"
#include "tests/testkit/testkit.h"

namespace qor::os {
namespace {

// Reads the whole file; a file that cannot be opened gives an empty string, since the stream then
// yields no characters.
std::string text_of(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two calls with one target must give two different names, both in the target's folder and both
// empty files, because each call retries only on a name that already exists.
TEST(FilesBeside, NewPrivateNamesInTheTargetsFolderAndAOneStepReplace) {
  testkit::TempDir dir;
  const std::u16string target = testkit::wide(dir.file("out.png"));
  std::u16string first, second;
  ASSERT_TRUE(create_file_beside(target, &first));
  ASSERT_TRUE(create_file_beside(target, &second));
  EXPECT_NE(first, second);
  const std::filesystem::path made(utf16_to_utf8(first));
  EXPECT_EQ(made.parent_path(), std::filesystem::path(dir.path()));
  EXPECT_EQ(std::filesystem::file_size(made), 0u);
  // The permissions of any new file of the user (the umask applied to 0666).
  const mode_t mask = umask(0);
  // The umask can only be read by replacing it, so this puts back the value that umask(0) returned
  // before the mode is compared.
  umask(mask);
  struct stat status;
  ASSERT_EQ(stat(made.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask);

  // The target holds "old" and the made file "new", so after the rename the target's text shows
  // which file won, and the made name must be gone.
  std::ofstream(dir.file("out.png")) << "old";
  std::ofstream(made) << "new";
  EXPECT_TRUE(replace_file(first, target));
  EXPECT_EQ(text_of(dir.file("out.png")), "new");
  EXPECT_FALSE(std::filesystem::exists(made));

  // A missing folder fails at open with an error other than EEXIST, so no retry; a target ending
  // in '/' is refused before any open; a missing source leaves the target's text unchanged.
  EXPECT_FALSE(create_file_beside(testkit::wide(dir.file("missing/out.png")), &first));
  EXPECT_FALSE(create_file_beside(testkit::wide(dir.path() + "/"), &first));
  EXPECT_FALSE(replace_file(testkit::wide(dir.file("missing")), target));
  EXPECT_EQ(text_of(dir.file("out.png")), "new");
}

}  // namespace
}  // namespace qor::os
