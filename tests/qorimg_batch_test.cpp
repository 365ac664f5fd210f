// qorimg over many files: names kept in --out-dir, a damaged file reported and skipped while the
// rest go on, the exit status counting failures, the progress bar on a terminal and nothing on a
// pipe, and Ctrl-C leaving no half-written file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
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
    EXPECT_NE(result.output.find(std::string(damaged) + "': not a picture file we read"),
              std::string::npos)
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

// Regression_Issue24: a mistake in the command's arguments is reported once, in one line with
// exit status 1, before any input is read or the output folder made; a folder that cannot be
// written is reported once.
TEST(QorimgBatch, ArgumentsAreCheckedOnceBeforeAnyFile) {
  testkit::TempDir dir;
  make_inputs(dir.file("in"), 3, 0);
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"blur " + dir.file("in") + " abc", "bad radius 'abc': expected an integer"},
      {"blur " + dir.file("in") + " 2 --bogus", "unknown option '--bogus'"},
      {"rotate " + dir.file("in") + " --angle x", "bad angle 'x': expected a number"},
      {"smooth " + dir.file("in") + " --strength 200", "strength must be 0 to 100"},
      {"morph " + dir.file("in") + " --op opne", "unknown op 'opne'"},
      {"warp " + dir.file("in") + " --quad 0,0,9,0,9,9,0,9 --size 9x", "bad size '9x'"},
      {"frame " + dir.file("in") + " --colour red --margin 2", "bad colour 'red'"},
      {"fit " + dir.file("in") + " --box 1x1 --format png", "box sides must be"},
  };
  for (const auto& c : cases) {
    const Result result = run_qorimg(c.arguments + " --out-dir " + dir.file("out"));
    EXPECT_EQ(result.exit_code, 1) << c.arguments << " printed: " << result.output;
    EXPECT_EQ(result.output.rfind("qorimg: " + c.message, 0), 0u)
        << c.arguments << " printed: " << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    EXPECT_FALSE(fs::exists(dir.file("out"))) << c.arguments;
  }
  // A folder no file can be made in, even by the superuser.
  if (fs::is_directory("/proc")) {
    const Result result = run_qorimg("gray " + dir.file("in") + " --out-dir /proc");
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_EQ(result.output.rfind("qorimg: cannot write into the folder '/proc': ", 0), 0u)
        << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
}

// Regression_Issue24/25: an output folder that holds the inputs, however it is spelled, is refused
// before anything is written; the inputs keep their bytes.
TEST(QorimgBatch, OutputOverItsOwnInputsIsRefusedInEverySpelling) {
  testkit::TempDir dir;
  make_inputs(dir.file("in"), 2, 0);
  fs::create_directory_symlink(dir.file("in"), dir.file("link"));
  fs::create_directories(dir.file("other"));
  fs::create_hard_link(dir.file("in/a.jpg"), dir.file("other/a.jpg"));
  const std::string kept = [&] {
    std::ifstream in(dir.file("in/a.jpg"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const struct {
    std::string inputs;
    std::string out_dir;
  } cases[] = {
      {"in", "in"},
      {"in", "in/."},
      {"in", "./in/"},
      {"in", "in/../in"},
      {"in", "link"},
      {"link", "in"},
      {"in/a.jpg in/b.jpg", "in"},
      {"./in/b.jpg", "in"},
      {"in/b.jpg in/a.jpg", "other"},  // other/a.jpg is in/a.jpg under a second name
  };
  for (const auto& c : cases) {
    // Relative names, from the folder of the test.
    const Result result =
        testkit::run_command("cd '" + dir.path() + "' && '" + QOR_QORIMG_FILE + "' blur " +
                             c.inputs + " 3 --out-dir " + c.out_dir + " 2>&1");
    const std::string label = c.inputs + " --out-dir " + c.out_dir;
    EXPECT_EQ(result.exit_code, 1) << label << " printed: " << result.output;
    EXPECT_NE(result.output.find("' is one of the inputs: choose another --out-dir"),
              std::string::npos)
        << label << " printed: " << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
  for (const char* name : {"in/a.jpg", "in/b.jpg"}) {
    std::ifstream in(dir.file(name), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept) << name;
  }
  EXPECT_EQ(names_in(dir.file("in")), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(names_in(dir.file("other")), std::vector<std::string>{"a.jpg"});
  // An existing output that is another file is replaced as before.
  const Result apart = run_qorimg("blur " + dir.file("in") + " 3 --out-dir " + dir.file("out"));
  ASSERT_EQ(apart.exit_code, 0) << apart.output;
  const Result again = run_qorimg("blur " + dir.file("in") + " 3 --out-dir " + dir.file("out"));
  EXPECT_EQ(again.exit_code, 0) << again.output;
}

// Regression_Issue25: an output name qorimg made that is taken by a FIFO (which would hold the run
// for ever), a device or a folder is reported and that file skipped; the others are written.
TEST(QorimgBatch, OutputThatIsNotARegularFileIsSkipped) {
  testkit::TempDir dir;
  make_inputs(dir.file("in"), 4, 0);
  fs::create_directories(dir.file("out/c.jpg"));
  ASSERT_EQ(mkfifo(dir.file("out/b.jpg").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir.file("out/d.jpg"));
  std::future<Result> running = std::async(std::launch::async, [&] {
    return run_qorimg("gray " + dir.file("in") + " --out-dir " + dir.file("out"));
  });
  if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    const int reader = open(dir.file("out/b.jpg").c_str(), O_RDONLY | O_NONBLOCK);
    ADD_FAILURE() << "the batch waited on the FIFO";
    running.wait();
    if (reader >= 0) close(reader);
  }
  const Result result = running.get();
  EXPECT_EQ(result.exit_code, 3) << result.output;
  for (const char* line :
       {"/out/b.jpg': it is not a regular file; skipped", "/out/c.jpg': it is a folder; skipped",
        "/out/d.jpg': it is not a regular file; skipped", "qorimg: 3 of 4 files failed"})
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
  EXPECT_EQ(width_of(dir.file("out/a.jpg")), 100);
  EXPECT_EQ(fs::symlink_status(dir.file("out/b.jpg")).type(), fs::file_type::fifo);
  EXPECT_EQ(fs::symlink_status(dir.file("out/d.jpg")).type(), fs::file_type::symlink);
  // A pipe the user names as the single output is written through, as asked.
  ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
  const Result named = testkit::run_command(
      "cd '" + dir.path() + "' && { cat pipe.png > got.png & '" + QOR_QORIMG_FILE + "' convert '" +
      dir.file("in/a.jpg") + "' pipe.png; status=$?; wait; exit $status; } 2>&1");
  EXPECT_EQ(named.exit_code, 0) << named.output;
  EXPECT_EQ(width_of(dir.file("got.png")), 100);
}

// Regression_Issue25: in a folder, a name that is not valid UTF-8 is refused in one line and
// skipped; it is no collision with the valid name it once turned into.
TEST(QorimgBatch, NameThatIsNotUtf8IsSkippedWithoutAFalseCollision) {
  testkit::TempDir dir;
  fs::create_directories(dir.file("in"));
  fs::copy_file(kPhoto, dir.file("in/caf\xC3\xA9.jpg"));
  fs::copy_file(kPhoto, dir.file("in/caf\xC3).jpg"));
  const Result result = run_qorimg("gray " + dir.file("in") + " --out-dir " + dir.file("out"));
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_NE(result.output.find("cannot open '" + dir.file("in/caf\\xC3).jpg") +
                               "': the name is not valid UTF-8"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("qorimg: 1 of 2 files failed"), std::string::npos) << result.output;
  EXPECT_EQ(names_in(dir.file("out")), std::vector<std::string>{"caf\xC3\xA9.jpg"});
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
