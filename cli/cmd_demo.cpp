// qorimg demo: runs every registered demo step over the sample picture and writes
// out/demo/index.html with inputs and outputs side by side.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"

namespace qorimg {
namespace {

struct Figure {
  std::string title;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::string note;
  std::vector<std::string> commands;  // as typed in the output folder
};

// The pictures the steps read, installed with qorimg; copied into the output folder first, so
// that every figure's command line runs as printed from there.
const char* const kDemoPictures[] = {"sample.jpg", "overlay.png", "exif-photo.jpg"};

std::string escape_html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The folder of the running program; empty when the system does not say.
std::filesystem::path program_folder() {
  std::error_code error;
#ifdef _WIN32
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return std::filesystem::path(path).parent_path();
#else
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path.parent_path();
#endif
}

// The demo pictures' folder: QOR_DEMO_DATA (share/qorimaging) relative to the program's folder,
// in the build tree as once installed; no build path is compiled in.
std::filesystem::path demo_data_folder() {
  const std::filesystem::path folder = program_folder();
  return folder.empty() ? folder : (folder / QOR_DEMO_DATA).lexically_normal();
}

// A command line as shown on the page: paths inside the output folder by their names there.
std::string shown_command(const std::vector<std::string>& argv, const std::string& out_dir) {
  std::string line = "qorimg";
  for (std::string a : argv) {
    if (a.rfind(out_dir + "/", 0) == 0) a.erase(0, out_dir.size() + 1);
    const bool plain = !a.empty() && a.find_first_of(" \t'\"#$&;|<>()*?`\\") == std::string::npos;
    line.append(plain ? " " : " '").append(a);
    if (!plain) line.push_back('\'');
  }
  return line;
}

// The names of the demo's steps, in the order they run.
std::vector<std::string> step_names() {
  std::vector<DemoStep> steps = demo_steps();
  std::stable_sort(steps.begin(), steps.end(),
                   [](const DemoStep& a, const DemoStep& b) { return a.order < b.order; });
  std::vector<std::string> names;
  for (const DemoStep& step : steps)
    names.push_back(step.name);
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

std::string demo_more_help() {
  return "Steps: " + joined(step_names()) + ".\n";
}

int cmd_demo(const std::vector<std::string>& args) {
  std::string out_dir = "out/demo";
  std::string only;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      out_dir = args[++i];
    } else if (args[i] == "--only" && i + 1 < args.size()) {
      only = args[++i];
    } else {
      return fail("unknown demo argument '" + args[i] + "'; try 'qorimg demo --help'");
    }
  }
  // --only takes one step or several, separated by commas; an unknown name runs nothing.
  std::vector<std::string> chosen;
  for (std::size_t start = 0; !only.empty();) {
    const std::size_t comma = only.find(',', start);
    chosen.push_back(only.substr(start, comma - start));
    const std::vector<std::string> names = step_names();
    if (std::find(names.begin(), names.end(), chosen.back()) == names.end())
      return fail("no demo step '" + chosen.back() + "'; the steps are " + joined(names));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const std::filesystem::path data = demo_data_folder();
  for (const char* picture : kDemoPictures)
    if (data.empty() || !std::filesystem::is_regular_file(data / picture))
      return fail("the demo picture " + std::string(picture) + " is missing from " +
                  (data.empty() ? std::string("the program's share/qorimaging folder")
                                : "'" + data.string() + "'"));
  std::error_code error;
  std::filesystem::create_directories(out_dir, error);
  if (error) return fail("cannot create '" + out_dir + "': " + error.message());
  for (const char* picture : kDemoPictures) {
    // An installed picture may be read-only: the copy is made writable so that the next demo
    // can replace it (Windows deletes no read-only file), and an earlier copy is deleted rather
    // than overwritten (mingw's copy_file, lacking inode numbers, takes any two files for the
    // same one and refuses).
    const std::filesystem::path copy = std::filesystem::path(out_dir) / picture;
    const auto make_writable = [&copy] {
      std::error_code ignored;
      std::filesystem::permissions(copy, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    };
    make_writable();
    std::filesystem::remove(copy, error);
    std::filesystem::copy_file(data / picture, copy, error);
    if (error)
      return fail("cannot copy " + std::string(picture) + " into '" + out_dir +
                  "': " + error.message());
    make_writable();
  }

  std::vector<Figure> figures;
  std::vector<std::string> commands;  // run since the last figure
  DemoContext demo;
  demo.sample = out_dir + "/sample.jpg";
  demo.out_dir = out_dir;
  demo.add_figure = [&figures, &commands](
                        const std::string& title, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& outputs, const std::string& note) {
    figures.push_back({title, inputs, outputs, note, commands});
    commands.clear();
  };
  const auto run_shown = [](const std::vector<std::string>& argv) {
    std::string line = "  qorimg";
    for (const std::string& a : argv)
      line += " " + a;
    std::printf("%s\n", line.c_str());
    return run_command(argv);
  };
  demo.run = [&commands, &out_dir, run_shown](const std::vector<std::string>& argv) {
    commands.push_back(shown_command(argv, out_dir));
    return run_shown(argv);
  };
  // The enlargements are the page's own: their commands are not listed under the figures.
  demo.zoom = [&demo, run_shown](const std::string& file) -> std::string {
    const std::size_t dot = file.find_last_of('.');
    const std::string stem = file.substr(0, dot);
    const std::string crop = demo.out_dir + "/" + stem + "-crop.png";
    const std::string zoomed = stem + "-zoom.png";
    // Grass blades a few pixels wide along the bottom edge and the hills' outline above them.
    if (run_shown({"crop", demo.out_dir + "/" + file, crop, "--rect", "140,0,140,105"}) != 0 ||
        run_shown({"scale", crop, demo.out_dir + "/" + zoomed, "--fx", "3", "--fy", "3"}) != 0)
      return "";
    return zoomed;
  };

  std::vector<DemoStep> steps = demo_steps();
  std::stable_sort(steps.begin(), steps.end(),
                   [](const DemoStep& a, const DemoStep& b) { return a.order < b.order; });
  int failed = 0;
  for (const DemoStep& step : steps) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), step.name) == chosen.end())
      continue;
    std::printf("demo: %s\n", step.name);
    if (!step.run(demo)) {
      std::fprintf(stderr, "qorimg: demo step '%s' failed\n", step.name);
      ++failed;
    }
  }

  const std::string page = out_dir + "/index.html";
  std::ofstream html(page);
  html << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>QORImaging demo</title>\n"
          "<style>body{font-family:sans-serif;background:#f4f4f4;margin:2em}"
          "figure{background:#fff;margin:0 0 2em;padding:1em;border-radius:6px}"
          ".row{display:flex;gap:1em;flex-wrap:wrap;align-items:flex-start}"
          ".cell{text-align:center;font-size:90%}"
          "img{max-width:420px;max-height:360px;background:repeating-conic-gradient(#ddd 0 "
          "25%,#fff 0 50%) 0 0/16px 16px}"
          "pre{background:#eee;padding:.5em;white-space:pre-wrap}"
          "</style></head><body>\n<h1>QORImaging demo</h1>\n"
          "<p>Every command of <code>qorimg</code> run over the sample picture "
          "(<code>sample.jpg</code>) and the overlay (<code>overlay.png</code>, with "
          "transparency). Under each figure are its command lines, which run as printed in this "
          "folder. The colour quirks shown (the HLS round trip exchanges red and blue, and grey "
          "weighs blue as others weigh red) are the library's defined behaviour, not faults of "
          "this page.</p>\n";
  for (const Figure& figure : figures) {
    // The heading in the command line's form: "qorimg hls, qorimg hls-back".
    std::string heading;
    for (std::size_t start = 0; start <= figure.title.size();) {
      std::size_t comma = figure.title.find(", ", start);
      if (comma == std::string::npos) comma = figure.title.size();
      heading +=
          (heading.empty() ? "qorimg " : ", qorimg ") + figure.title.substr(start, comma - start);
      start = comma + 2;
    }
    html << "<figure><h2>" << escape_html(heading) << "</h2><div class=\"row\">";
    // An input "FILE|LABEL" shows FILE under the label (a frame file shown as a picture).
    for (const std::string& in : figure.inputs) {
      const std::size_t bar = in.find('|');
      html << "<div class=\"cell\"><img src=\"" << escape_html(in.substr(0, bar))
           << "\"><br>input: " << escape_html(bar == std::string::npos ? in : in.substr(bar + 1))
           << "</div>";
    }
    for (const std::string& out : figure.outputs)
      html << "<div class=\"cell\"><img src=\"" << escape_html(out)
           << "\"><br>output: " << escape_html(out) << "</div>";
    html << "</div><pre>";
    for (const std::string& command : figure.commands)
      html << escape_html(command) << "\n";
    html << "</pre><figcaption>" << escape_html(figure.note) << "</figcaption></figure>\n";
  }
  html << "</body></html>\n";
  html.close();
  if (!html) return fail("cannot write '" + page + "': " + std::strerror(errno));
  std::printf("demo: %zu figures written; open %s\n", figures.size(),
              std::filesystem::absolute(page).string().c_str());
  return failed == 0 ? 0 : 1;
}

QORIMG_COMMAND({"demo", "demo [--out DIR] [--only STEP[,STEP...]]",
                "run every command over the sample picture; writes out/demo/index.html",
                "Runs each command of qorimg over the sample pictures installed with it (in\n"
                "share/qorimaging beside the program's folder) and writes the inputs and results\n"
                "with a page showing them side by side, each with its command lines, to\n"
                "out/demo/index.html (or DIR/index.html). --only runs the named steps alone.",
                cmd_demo, demo_more_help});

}  // namespace
}  // namespace qorimg
