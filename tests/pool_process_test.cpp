// The pool as a host process sees it, through the shared library: QOR_NUM_THREADS read when a
// call first needs it (absent and bad values start no thread; a host may set it after loading), a
// fork() child that calls in after its parent used the pool, and dlclose leaving no thread behind.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "tests/qorimg_run.h"

namespace {

// Runs a program of this build with QOR_NUM_THREADS set to value (or unset).
testkit::ProgramResult run(const std::string& program, const std::string& arguments,
                           const std::optional<std::string>& value) {
  std::string command = "env -u QOR_NUM_THREADS ";
  if (value) command += "QOR_NUM_THREADS='" + *value + "' ";
  return testkit::run_command(command + "'" + program + "' " + arguments);
}

int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

TEST(PoolProcess, ThreadsStartedByEveryBandedExportForEachSetting) {
  struct Case {
    std::optional<std::string> value;
    int workers;  // threads the calls leave running
  };
  const int cores = processors();
  const Case cases[] = {
      {std::nullopt, 0},   {"", 0},          {"abc", 0},
      {"-3", 0},           {"1", 0},         {"3", 2},
      {"auto", cores - 1}, {"0", cores - 1}, {"99999", std::min(4 * cores, 64) - 1},
  };
  for (const Case& c : cases) {
    const testkit::ProgramResult r = run(QOR_POOL_PROBE_FILE, "threads", c.value);
    const std::string label = c.value ? "'" + *c.value + "'" : "absent";
    ASSERT_EQ(r.exit_code, 0) << label << ": " << r.output;
    int before = -1, after = -1;
    ASSERT_EQ(std::sscanf(r.output.c_str(), "%d %d", &before, &after), 2) << r.output;
    EXPECT_EQ(after - before, c.workers) << label;
  }
}

// Read on first use, not at load: a host that sets the variable after loading the library and
// before its first call gets its setting, and one that set it before loading keeps it.
TEST(PoolProcess, SettingMadeAfterLoadingIsReadByTheFirstCall) {
  const struct {
    std::optional<std::string> before_load;
    const char* after_load;
    int workers;
  } cases[] = {{std::nullopt, "3", 2},
               {std::nullopt, "1", 0},
               {std::string("1"), "3", 2},
               {std::string("3"), "1", 0}};
  for (const auto& c : cases) {
    const testkit::ProgramResult r =
        run(QOR_POOL_PROBE_FILE, std::string("late ") + c.after_load, c.before_load);
    ASSERT_EQ(r.exit_code, 0) << c.after_load << ": " << r.output;
    int before = -1, after = -1;
    ASSERT_EQ(std::sscanf(r.output.c_str(), "%d %d", &before, &after), 2) << r.output;
    EXPECT_EQ(after - before, c.workers) << c.after_load;
  }
}

TEST(PoolProcess, ForkChildCallsInAfterItsParentUsedThePool) {
  const testkit::ProgramResult r = run(QOR_POOL_PROBE_FILE, "fork", std::string("3"));
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(PoolProcess, UnloadLeavesNoThreadAndReloadWorks) {
  const testkit::ProgramResult r =
      run(QOR_POOL_RELOAD_FILE, std::string("'") + QOR_LIBRARY_FILE + "'", std::string("3"));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("round 1"), std::string::npos) << r.output;
}

}  // namespace
