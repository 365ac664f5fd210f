// qorimg over many files: names kept in --out-dir, a damaged file reported and skipped while the
// rest go on, the exit status counting failures, the progress bar on a terminal and nothing on a
// pipe, and Ctrl-C leaving no half-written file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/qorimg_run.h"
#include "tests/testkit/testkit.h"

extern char** environ;

namespace {

using Result = testkit::ProgramResult;
using testkit::run_qorimg;
namespace fs = std::filesystem;

const std::string kPhoto = std::string(QOR_TESTDATA_DIR) + "/exif-real/Canon_40D.jpg";
const std::string kSample = std::string(QOR_TESTDATA_DIR) + "/../../cli/demo/sample.jpg";

// The names in a folder, hidden ones included.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int width_of(const std::string& path) {
  testkit::Bitmap image;
  return ImageLoad(image.get(), testkit::wide(path).c_str()) == 1 ? image.width() : -1;
}

// Copies of the photo as a.jpg, b.jpg, ..., and `damaged` files of junk named bad-N.png.
void make_inputs(const std::string& folder, int good, int damaged) {
  fs::create_directories(folder);
  for (int i = 0; i < good; ++i)
    fs::copy_file(kPhoto, folder + "/" + std::string(1, static_cast<char>('a' + i)) + ".jpg");
  for (int i = 0; i < damaged; ++i)
    std::ofstream(folder + "/bad-" + std::to_string(i) + ".png") << "not a picture";
}

TEST(QorimgBatch, FilesAndFoldersIntoOneFolderWithDamagedOnesSkipped) {
  testkit::TempDir dir;
  make_inputs(dir.file("in"), 3, 2);
  std::ofstream(dir.file("in/notes.txt")) << "not a picture file name: left alone";
  fs::create_directories(dir.file("in/nested"));
  fs::copy_file(kPhoto, dir.file("loose.jpg"));
  // blur's RADIUS follows the inputs; the folder's files come in name order.
  const Result result = run_qorimg("blur " + dir.file("in") + " " + dir.file("loose.jpg") +
                                   " 2 --out-dir " + dir.file("out") + " --format png --jobs 2");
  EXPECT_EQ(result.exit_code, 2) << result.output;  // two files failed
  for (const char* damaged : {"bad-0.png", "bad-1.png"})
    EXPECT_NE(result.output.find(std::string(damaged) + "': not a PNG"), std::string::npos)
        << result.output;
  EXPECT_NE(result.output.find("qorimg: 2 of 6 files failed"), std::string::npos);
  EXPECT_EQ(result.output.find('\r'), std::string::npos) << "a pipe gets no progress bar";
  EXPECT_EQ(result.output.find("files/s"), std::string::npos);
  EXPECT_EQ(names_in(dir.file("out")),
            (std::vector<std::string>{"a.png", "b.png", "c.png", "loose.png"}));
  for (const char* name : {"a.png", "loose.png"})
    EXPECT_EQ(width_of(dir.file("out/") + name), 104) << name;  // 100 + 2 x 2

  // Without --format each output keeps its input's extension; all well: status 0, silence.
  const Result same = run_qorimg("rotate " + dir.file("loose.jpg") + " --out-dir " +
                                 dir.file("kept") + " --angle 90 --quality 80");
  EXPECT_EQ(same.exit_code, 0) << same.output;
  EXPECT_EQ(same.output, "");
  EXPECT_EQ(names_in(dir.file("kept")), std::vector<std::string>{"loose.jpg"});
  EXPECT_EQ(width_of(dir.file("kept/loose.jpg")), 68);
}

TEST(QorimgBatch, OutputNamesAreSettledBeforeAnyWork) {
  testkit::TempDir dir;
  make_inputs(dir.file("in"), 1, 0);
  fs::copy_file(kPhoto, dir.file("in/a.png"));  // a.jpg and a.png would both give a.png
  std::ofstream(dir.file("in/x.gif")) << "GIF89a";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"gray " + dir.file("in/a.jpg") + " " + dir.file("in/a.png") + " --format png",
       "two inputs would both be written to '" + dir.file("out/a.png") + "'"},
      // GIF is read, not written: the output needs another format.
      {"gray " + dir.file("in") + "", "cannot write '" + dir.file("out/x.gif") + "'"},
      {"fit " + dir.file("in/a.jpg") + " --box 20x20 --format jpg", "fit writes .png files"},
      {"gray --format jpg", "gray with --out-dir takes IN..."},
      {"blur " + dir.file("in/a.jpg"), "blur with --out-dir takes IN..."},
      {"gray " + dir.file("in/nothing-here"), "cannot open"},
  };
  for (const auto& c : cases) {
    const Result result = run_qorimg(c.arguments + " --out-dir " + dir.file("out"));
    EXPECT_NE(result.exit_code, 0) << c.arguments;
    EXPECT_NE(result.output.find(c.message), std::string::npos)
        << c.arguments << " printed: " << result.output;
  }
  EXPECT_TRUE(!fs::exists(dir.file("out")) || fs::is_empty(dir.file("out")));
}

// The progress bar is for a terminal: qorimg's standard error on a pseudo-terminal.
TEST(QorimgBatch, ProgressBarOnATerminal) {
  testkit::TempDir dir;
  make_inputs(dir.file("in"), 3, 0);
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string side = ptsname(terminal);
  // Held open here too, so that what qorimg wrote stays readable after it ends.
  const int held = open(side.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);
  const std::string command = std::string("'") + QOR_QORIMG_FILE + "' gray " + dir.file("in") +
                              " --out-dir " + dir.file("out") + " --jobs 1 2>'" + side + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  fcntl(terminal, F_SETFL, O_NONBLOCK);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<std::size_t>(n));
  close(held);
  close(terminal);
  EXPECT_NE(shown.find("\r\x1b[K[------------------------] 0/3"), std::string::npos) << shown;
  // The last state stays: all done, a rate, nothing left.
  EXPECT_NE(shown.find("[########################] 3/3  "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" files/s  0:00 left"), std::string::npos) << shown;
  EXPECT_EQ(names_in(dir.file("out")), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

// Ctrl-C in the middle of a batch: qorimg ends at once with status 130; every output present is
// whole, and no temporary file is left.
TEST(QorimgBatch, InterruptLeavesNoHalfWrittenFile) {
  testkit::TempDir dir;
  fs::create_directories(dir.file("in"));
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i)
    fs::copy_file(kSample, dir.file("in/" + std::to_string(i) + ".jpg"));
  const std::vector<std::string> words = {
      QOR_QORIMG_FILE, "blur",     dir.file("in"), "40",     "--out-dir",
      dir.file("out"), "--format", "png",          "--jobs", "2"};
  std::vector<char*> argv;
  for (const std::string& word : words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Interrupted once the first result is in place, while others are being written.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(dir.file("out/0.png")) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(kill(child, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);

  const std::vector<std::string> left = names_in(dir.file("out"));
  EXPECT_GE(left.size(), 1u);
  EXPECT_LT(left.size(), static_cast<std::size_t>(kFiles)) << "the batch ran to its end";
  for (const std::string& name : left) {
    EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    EXPECT_EQ(width_of(dir.file("out/") + name), 880) << name;  // 800 + 2 x 40, whole
  }
}

}  // namespace
