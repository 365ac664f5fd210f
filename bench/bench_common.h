// Pieces every benchmark program shares: which variants this processor runs, and a reporter
// that keeps each benchmark's least CPU time for the ratio tables printed after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "tests/testkit/testkit.h"

namespace bench {

// True when this processor can run the variant index.
inline bool variant_runnable(int variant) {
  for (int v : testkit::runnable_variants())
    if (v == variant) return true;
  return false;
}

// Keeps the least CPU time of each benchmark over its repetitions: other work on a shared
// machine only ever adds time. Times are in each benchmark's own unit.
class LeastTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.str();
      const double t = run.GetAdjustedCPUTime();
      const auto it = times_.find(name);
      if (it == times_.end() || t < it->second) times_[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The least time of a benchmark, 0 when it did not run.
  double time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

 protected:
  std::map<std::string, double> times_;
};

}  // namespace bench
