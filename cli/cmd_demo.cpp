// qorimg demo: runs every registered demo step over the sample picture and writes
// out/demo/index.html with inputs and outputs side by side.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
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

  std::vector<DemoStep> steps = demo_steps();
  std::stable_sort(steps.begin(), steps.end(),
                   [](const DemoStep& a, const DemoStep& b) { return a.order < b.order; });
  int failed = 0;
  for (const DemoStep& step : steps) {
    if (!only.empty() && only != step.name) continue;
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
  if (!html) return fail("cannot write '" + page + "'");
  std::printf("demo: %zu figures written; open %s\n", figures.size(),
              std::filesystem::absolute(page).string().c_str());
  return failed == 0 ? 0 : 1;
}

QORIMG_COMMAND(
    {"demo", "demo [--out DIR] [--only STEP]",
     "run every command over the sample picture; writes out/demo/index.html",
     "Runs each command of qorimg over the bundled sample picture (cli/demo/sample.jpg)\n"
     "and writes the inputs and results with a page showing them side by side to\n"
     "out/demo/index.html (or DIR/index.html). --only runs one step by name.",
     cmd_demo});

}  // namespace
}  // namespace qorimg
