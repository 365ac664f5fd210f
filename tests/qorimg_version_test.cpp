// qorimg --version: the project's one version number, and the processor level the library's own
// rule picks here (the highest variant this processor runs).
#include <gtest/gtest.h>

#include <string>

#include "qorimaging/QORImagingVersion.h"
#include "tests/qorimg_run.h"
#include "tests/testkit/testkit.h"

namespace {

TEST(QorimgVersion, PrintsTheVersionAndTheProcessorLevel) {
  const testkit::ProgramResult result = testkit::run_qorimg("--version");
  EXPECT_EQ(result.exit_code, 0);
  const std::string want =
      std::string("qorimg (QORImaging) ") + QORIMAGING_VERSION_STRING +
      "\nprocessor level: " + std::to_string(testkit::runnable_variants().back()) + " (";
  EXPECT_TRUE(result.output.starts_with(want)) << result.output;
  EXPECT_STREQ(QORIMAGING_VERSION_STRING, "1.1.0");
}

}  // namespace
