// qorimg demo: runs every registered demo step over the sample picture and writes
// out/demo/index.html with inputs and outputs side by side.
#include <sys/stat.h>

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
};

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

std::string find_sample() {
  const std::vector<std::string> candidates = {
      "cli/demo/sample.jpg", std::string(QOR_SOURCE_DIR) + "/cli/demo/sample.jpg"};
  for (const std::string& path : candidates)
    if (std::filesystem::exists(path)) return path;
  return "";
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
  const std::string sample = find_sample();
  if (sample.empty()) return fail("the sample picture cli/demo/sample.jpg is missing");
  std::error_code error;
  std::filesystem::create_directories(out_dir, error);
  if (error) return fail("cannot create '" + out_dir + "': " + error.message());

  std::vector<Figure> figures;
  DemoContext demo;
  demo.sample = sample;
  demo.out_dir = out_dir;
  demo.add_figure = [&figures](const std::string& title, const std::vector<std::string>& inputs,
                               const std::vector<std::string>& outputs, const std::string& note) {
    figures.push_back({title, inputs, outputs, note});
  };
  demo.run = [](const std::vector<std::string>& argv) {
    std::string line = "  qorimg";
    for (const std::string& a : argv)
      line += " " + a;
    std::printf("%s\n", line.c_str());
    return run_command(argv);
  };
  demo.zoom = [&demo](const std::string& file) -> std::string {
    const std::size_t dot = file.find_last_of('.');
    const std::string crop = file.substr(0, dot) + "-crop.png";
    const std::string zoomed = file.substr(0, dot) + "-zoom.png";
    // The sample is read from its own file, so that a step run alone (--only) finds it.
    const std::string source = file == "sample.png" ? demo.sample : demo.out_dir + "/" + file;
    // Grass blades a few pixels wide along the bottom edge and the hills' outline above them.
    if (demo.run({"crop", source, demo.out_dir + "/" + crop, "--rect", "140,0,140,105"}) != 0 ||
        demo.run({"scale", demo.out_dir + "/" + crop, demo.out_dir + "/" + zoomed, "--fx", "3",
                  "--fy", "3"}) != 0)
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
          "</style></head><body>\n<h1>QORImaging demo</h1>\n"
          "<p>Every command of <code>qorimg</code> run over the sample picture.</p>\n";
  for (const Figure& figure : figures) {
    html << "<figure><h2>" << escape_html(figure.title) << "</h2><div class=\"row\">";
    for (const std::string& in : figure.inputs)
      html << "<div class=\"cell\"><img src=\"" << escape_html(in)
           << "\"><br>input: " << escape_html(in) << "</div>";
    for (const std::string& out : figure.outputs)
      html << "<div class=\"cell\"><img src=\"" << escape_html(out)
           << "\"><br>output: " << escape_html(out) << "</div>";
    html << "</div><figcaption>" << escape_html(figure.note) << "</figcaption></figure>\n";
  }
  html << "</body></html>\n";
  html.close();
  if (!html) return fail("cannot write '" + page + "': " + std::strerror(errno));
  std::printf("demo: %zu figures written; open %s\n", figures.size(),
              std::filesystem::absolute(page).string().c_str());
  return failed == 0 ? 0 : 1;
}

QORIMG_COMMAND(
    {"demo", "demo [--out DIR] [--only STEP[,STEP...]]",
     "run every command over the sample picture; writes out/demo/index.html",
     "Runs each command of qorimg over the bundled sample picture (cli/demo/sample.jpg)\n"
     "and writes the inputs and results with a page showing them side by side to\n"
     "out/demo/index.html (or DIR/index.html). --only runs the named steps alone.",
     cmd_demo, demo_more_help});

}  // namespace
}  // namespace qorimg
