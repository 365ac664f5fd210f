// qorimg exif, size and fit: every field by name (and valid JSON text), the thumbnail written,
// sizes read back, the worker run beside qorimg, and one clear line for each bad input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "tests/qorimg_run.h"
#include "tests/testkit/testkit.h"

namespace {

using Result = testkit::ProgramResult;
using testkit::run_qorimg;

// A one-argument function, so std::async in the hostile-path test below can be handed it by name.
Result run(const std::string& arguments) {
  return run_qorimg(arguments);
}

// The photo is 100 x 68 pixels and has an EXIF block with a thumbnail, which is what the exif,
// size and fit checks below rely on.
const std::string kPhoto = std::string(QOR_TESTDATA_DIR) + "/exif-real/Canon_40D.jpg";

TEST(QorimgFile, ExifPrintsEveryFieldAndWritesTheThumbnail) {
  testkit::TempDir dir;
  const Result text = run("exif '" + kPhoto + "' --thumbnail '" + dir.file("thumb.png") + "'");
  ASSERT_EQ(text.exit_code, 0) << text.output;
  // Each field name is padded to 24 characters before its value, so a change to that column width
  // fails every entry here.
  for (const char* line : {"make                    Canon", "model                   Canon EOS 40D",
                           "dateTimeOriginal        2008-05-30 15:56:01",
                           "exposureTime            1/160", "fNumber                 7.1",
                           "isoSpeed                100", "thumbnail               68 x 46"})
    EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
  // Regression_Issue24: fields the photo leaves at 0 or empty show only with --all.
  const Result all = run("exif '" + kPhoto + "' --all");
  // The trailing newline makes each value end there, so "brightness 0" cannot match a longer
  // value, and the comment line must have an empty value.
  for (const char* line : {"subjectDistance         0\n", "brightness              0\n",
                           "comment                 \n"}) {
    // The plain run must lack these lines and the --all run must have them, so both sides of the
    // rule are checked.
    EXPECT_EQ(text.output.find(line), std::string::npos) << line << "\n" << text.output;
    EXPECT_NE(all.output.find(line), std::string::npos) << line << "\n" << all.output;
  }
  // Reading the thumbnail back shows that --thumbnail wrote a real picture of the 68 x 46 the
  // listing reported.
  const Result size = run("size '" + dir.file("thumb.png") + "'");
  EXPECT_EQ(size.exit_code, 0);
  EXPECT_NE(size.output.find(": 68 x 46"), std::string::npos) << size.output;

  // Without --all, the JSON form still carries the zero brightness and the empty comment, and it
  // gives the exposure as the decimal 0.00625 (1/160).
  const Result json = run("exif '" + kPhoto + "' --json");
  ASSERT_EQ(json.exit_code, 0) << json.output;
  for (const char* field :
       {"\"exifVersion\": \"0221\"", "\"width\": 100", "\"focalLength\": 135",
        "\"exposureTime\": 0.00625", "\"brightness\": 0", "\"focalPlaneXResolution\": 4438.356",
        "\"comment\": \"\"", "\"thumbnail\": {\"width\": 68, \"height\": 46}"})
    EXPECT_NE(json.output.find(field), std::string::npos) << field << "\n" << json.output;
}

TEST(QorimgFile, FitInProcessAndThroughTheWorker) {
  testkit::TempDir dir;
  // Quiet on success; the line with --verbose only.
  const Result fit = run("fit '" + kPhoto + "' '" + dir.file("a.png") + "' --box 50x50");
  EXPECT_EQ(fit.exit_code, 0) << fit.output;
  EXPECT_EQ(fit.output, "");
  // fit keeps the aspect ratio inside the box: 100 x 68 in 50x50 gives 50 x 34, and in 30x300 it
  // gives 30 x 20, so the width is the limit both times.
  EXPECT_NE(run("size '" + dir.file("a.png") + "'").output.find(": 50 x 34"), std::string::npos);
  // --out-of-process hands the job to the worker program, and only --verbose makes the line naming
  // it appear.
  const Result worker = run("fit '" + kPhoto + "' '" + dir.file("b.png") +
                            "' --box 30x300 --out-of-process --verbose");
  EXPECT_EQ(worker.exit_code, 0) << worker.output;
  EXPECT_NE(worker.output.find("b.png: 30 x 20 PNG (by DarorOvuv.exe)"), std::string::npos)
      << worker.output;
}

TEST(QorimgFile, BadInputGivesOneClearLineAndANonZeroExit) {
  testkit::TempDir dir;
  const std::string junk = dir.file("junk.jpg");
  std::ofstream(junk) << "not an image";
  std::ofstream(dir.file("kept.png")) << "kept";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"exif", "exif takes FILE"},
      {"exif '" + dir.file("missing.jpg") + "'", "cannot open"},
      {"exif '" + junk + "'", "has no readable EXIF block"},
      {"size '" + junk + "'", "cannot read the size"},
      {"fit '" + kPhoto + "' '" + dir.file("x.png") + "'", "fit takes IN OUT.png --box WxH"},
      {"fit '" + kPhoto + "' '" + dir.file("x.png") + "' --box 1x100", "box sides must be"},
      {"fit '" + junk + "' '" + dir.file("kept.png") + "' --box 50x50", "cannot decode"},
      {"fit '" + junk + "' '" + dir.file("kept.png") + "' --box 50x50 --out-of-process",
       "DarorOvuv.exe did not write"},
      // Regression_Issue16: output names are checked before any work.
      {"fit '" + kPhoto + "' '" + dir.file("x.gif") + "' --box 50x50",
       "fit writes .png files only; '" + dir.file("x.gif") + "' is not one"},
      {"fit '" + kPhoto + "' '" + dir.file("x.jpg") + "' --box 50x50", "writes .png files only"},
      {"exif '" + kPhoto + "' --thumbnail '" + dir.file("t.gif") + "'",
       "cannot write '" + dir.file("t.gif") + "': name it .png, .jpg, .bmp or .tif"},
  };
  for (const auto& c : cases) {
    const Result result = run(c.arguments);
    EXPECT_NE(result.exit_code, 0) << c.arguments;
    EXPECT_NE(result.output.find(c.message), std::string::npos)
        << c.arguments << " printed: " << result.output;
    // The worker's own message comes first when it fails.
    if (c.message.find("DarorOvuv") == std::string::npos) {
      // The first newline being the last character means the output is a single line.
      EXPECT_EQ(result.output.find('\n'), result.output.size() - 1)
          << c.arguments << " printed more than one line: " << result.output;
    }
  }
  // kept.png was the output of both fit-on-junk cases, so an existing output must keep its bytes
  // when decoding fails.
  std::ifstream kept(dir.file("kept.png"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
  // None of these outputs may be created, whether the case failed on a bad name or on a missing or
  // bad --box.
  for (const char* name : {"x.png", "x.gif", "x.jpg", "t.gif"})
    EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
}

// Paths the file system refuses to look at (a symbolic link loop, a name longer than a file name
// may be) and a FIFO without a writer: every command says why in one line and exits with 1,
// never with an uncaught exception (134) and never waiting for a writer.
TEST(QorimgFile, Regression_Issue15_HostilePathsGiveOneLineAndExitOne) {
  testkit::TempDir dir;
  const std::string loop = dir.file("loop.jpg"), fifo = dir.file("pipe.bmp");
  // A link that points at itself makes any open fail with a loop error rather than a missing-file
  // error.
  std::filesystem::create_symlink(loop, loop);
  // 300 characters plus ".jpg" is longer than one name component may be on common Linux file
  // systems, so the system refuses the name itself.
  const std::string long_name = dir.file(std::string(300, 'n') + ".jpg");
  // Nothing ever writes to this FIFO, so a plain open of it for reading blocks, and the timeout
  // below catches that.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Quoted for the shell; appended rather than concatenated from literals (GCC 12 warns about
  // the latter in an initializer list).
  const auto quoted = [](const std::string& path) {
    return std::string(1, '\'').append(path).append("'");
  };
  const std::string out = quoted(dir.file("out.png"));
  // Each hostile path is tried as the input of every command and, in the second fit line, as the
  // output.
  for (const std::string& path : {loop, long_name, fifo}) {
    const std::string in = quoted(path);
    std::vector<std::string> command_lines;
    command_lines.push_back(std::string("exif ").append(in));
    command_lines.push_back(std::string("size ").append(in));
    command_lines.push_back(
        std::string("fit ").append(in).append(" ").append(out).append(" --box 8x8"));
    command_lines.push_back(
        std::string("fit ").append(quoted(kPhoto)).append(" ").append(in).append(" --box 8x8"));
    command_lines.push_back(std::string("to32 ").append(in).append(" ").append(out));
    command_lines.push_back(std::string("convert ").append(in).append(" ").append(out));
    for (const std::string& arguments : command_lines) {
      // Running on another thread lets the test stop waiting after 10 seconds instead of hanging
      // along with the command.
      std::future<Result> running = std::async(std::launch::async, run, arguments);
      if (running.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A non-blocking writer-side open releases a reader stuck in open, so running.get() below
        // returns rather than hanging the test.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // unblocks the reader
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << arguments << " waited for a writer";
      }
      const Result result = running.get();
      EXPECT_EQ(result.exit_code, 1) << arguments << " printed: " << result.output;
      // rfind from position 0 can only match at the start, so this checks that the output begins
      // with "qorimg: ".
      EXPECT_EQ(result.output.rfind("qorimg: ", 0), 0u) << arguments << ": " << result.output;
      EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1)
          << arguments << " printed: " << result.output;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.png")));
  // The FIFO must still be a FIFO, so no command replaced it with a regular file when it was named
  // as fit's output.
  EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
}

}  // namespace
