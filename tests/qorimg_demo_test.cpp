// qorimg demo: its pictures found from the program's own folder wherever it lies, and a page
// whose figures name their real inputs and list command lines that run as printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/qorimg_run.h"
#include "tests/testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::run_command;
using testkit::run_qorimg;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Figure {
  std::string heading;
  std::vector<std::string> images;  // every picture shown
  std::vector<std::string> inputs;  // the input labels
  std::vector<std::string> commands;
  std::string caption;
};

std::string unescape(std::string text) {
  for (const auto& [entity, plain] : {std::pair<std::string, std::string>{"&quot;", "\""},
                                      {"&lt;", "<"},
                                      {"&gt;", ">"},
                                      {"&amp;", "&"}})
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, entity.size(), plain);
  return text;
}

std::vector<Figure> figures_of(const std::string& page) {
  std::vector<Figure> figures;
  const std::regex figure_re("<figure>([\\s\\S]*?)</figure>");
  for (std::sregex_iterator it(page.begin(), page.end(), figure_re), end; it != end; ++it) {
    const std::string body = (*it)[1];
    Figure figure;
    std::smatch m;
    if (std::regex_search(body, m, std::regex("<h2>(.*?)</h2>"))) figure.heading = unescape(m[1]);
    const std::regex img_re("<img src=\"([^\"]*)\">");
    for (std::sregex_iterator i(body.begin(), body.end(), img_re), e; i != e; ++i)
      figure.images.push_back(unescape((*i)[1]));
    const std::regex input_re("input: ([^<]*)<");
    for (std::sregex_iterator i(body.begin(), body.end(), input_re), e; i != e; ++i)
      figure.inputs.push_back(unescape((*i)[1]));
    if (std::regex_search(body, m, std::regex("<pre>([\\s\\S]*?)</pre>"))) {
      const std::string listing = unescape(m[1]);
      for (std::size_t start = 0, nl; (nl = listing.find('\n', start)) != std::string::npos;
           start = nl + 1)
        figure.commands.push_back(listing.substr(start, nl - start));
    }
    if (std::regex_search(body, m, std::regex("<figcaption>([\\s\\S]*?)</figcaption>")))
      figure.caption = unescape(m[1]);
    figures.push_back(figure);
  }
  return figures;
}

const Figure* find_figure(const std::vector<Figure>& figures, const std::string& heading) {
  for (const Figure& figure : figures)
    if (figure.heading == heading) return &figure;
  return nullptr;
}

TEST(QorimgDemo, Regression_Issue24_FiguresNameTheirInputsAndCommandsRunAsPrinted) {
  testkit::TempDir dir;
  const auto demo = run_qorimg("demo --out " + dir.path() + " --only convert,geometry,yv12");
  ASSERT_EQ(demo.exit_code, 0) << demo.output;
  const std::string page = read_bytes(dir.file("index.html"));
  EXPECT_NE(page.find("are the library's defined behaviour"), std::string::npos);
  const std::vector<Figure> figures = figures_of(page);
  ASSERT_GE(figures.size(), 8u);
  for (const Figure& figure : figures) {
    EXPECT_EQ(figure.heading.rfind("qorimg ", 0), 0u) << figure.heading;
    EXPECT_FALSE(figure.commands.empty()) << figure.heading;
    for (const std::string& image : figure.images)
      EXPECT_TRUE(fs::is_regular_file(dir.file(image))) << figure.heading << ": " << image;
  }
  // convert reads the JPEG sample and writes its PNG copy: two files, each named for what it is.
  const Figure* convert = find_figure(figures, "qorimg convert");
  ASSERT_NE(convert, nullptr);
  EXPECT_EQ(convert->inputs, std::vector<std::string>{"sample.jpg"});
  EXPECT_EQ(convert->commands, std::vector<std::string>{"qorimg convert sample.jpg sample.png"});
  // Both turning directions are said, and they are the ones the pictures show.
  const Figure* rotate = find_figure(figures, "qorimg rotate");
  const Figure* yv12 = find_figure(figures, "qorimg yv12-rotate, qorimg from-yv12");
  ASSERT_NE(rotate, nullptr);
  ASSERT_NE(yv12, nullptr);
  EXPECT_NE(rotate->caption.find("90 degrees clockwise"), std::string::npos) << rotate->caption;
  EXPECT_NE(yv12->caption.find("counter-clockwise"), std::string::npos) << yv12->caption;

  // Each command line of these figures, run as printed in the demo's folder, writes the same
  // bytes as the demo did.
  for (const Figure* figure : {convert, rotate, find_figure(figures, "qorimg crop")}) {
    ASSERT_NE(figure, nullptr);
    for (const std::string& command : figure->commands) {
      // "qorimg CMD IN OUT ...": the fourth word is the output.
      std::istringstream words(command);
      std::string name;
      for (int i = 0; i < 4; ++i)
        words >> name;
      const std::string before = read_bytes(dir.file(name));
      ASSERT_FALSE(before.empty()) << command;
      fs::remove(dir.file(name));
      const auto again = run_command("cd '" + dir.path() + "' && '" + QOR_QORIMG_FILE + "'" +
                                     command.substr(6) + " 2>&1");
      ASSERT_EQ(again.exit_code, 0) << command << ": " << again.output;
      EXPECT_EQ(read_bytes(dir.file(name)), before) << command;
    }
  }
}

TEST(QorimgDemo, Regression_Issue24_PicturesFoundBesideTheProgramWhereverItLies) {
  // A copy of qorimg in a folder of its own, with the build's libraries at ../lib as installed.
  testkit::TempDir dir;
  const fs::path root(dir.path());
  const fs::path program = fs::path(QOR_QORIMG_FILE);
  fs::create_directories(root / "bin");
  fs::copy_file(program, root / "bin/qorimg");
  fs::create_directory_symlink(fs::absolute(program.parent_path() / "../lib"), root / "lib");
  const std::string qorimg = (root / "bin/qorimg").string();
  const std::string work = (root / "work").string();
  fs::create_directories(work);

  // No share/qorimaging beside it: one line naming what is missing and where it was looked for.
  auto demo =
      run_command("cd '" + work + "' && '" + qorimg + "' demo --out out --only convert 2>&1");
  EXPECT_EQ(demo.exit_code, 1);
  EXPECT_NE(demo.output.find("the demo picture sample.jpg is missing from '" +
                             (root / "share/qorimaging").string() + "'"),
            std::string::npos)
      << demo.output;
  EXPECT_FALSE(fs::exists(fs::path(work) / "out"));

  // With the pictures in place the demo runs from any folder.
  const fs::path pictures = program.parent_path() / "../share/qorimaging";
  fs::create_directories(root / "share/qorimaging");
  for (const char* name : {"sample.jpg", "overlay.png", "exif-photo.jpg"})
    fs::copy_file(pictures / name, root / "share/qorimaging" / name);
  demo = run_command("cd '" + work + "' && '" + qorimg +
                     "' demo --out out --only convert,compose,exif 2>&1");
  ASSERT_EQ(demo.exit_code, 0) << demo.output;
  for (const char* name : {"index.html", "sample.png", "compose.png", "exif-thumbnail.png"})
    EXPECT_GT(fs::file_size(fs::path(work) / "out" / name), 0u) << name;
}

}  // namespace
