// Runs the qorimg program of this build with arguments, collecting its output and exit code.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testkit {

struct QorimgResult {
  int exit_code;
  std::string output;  // standard output and standard error together
};

inline QorimgResult run_qorimg(const std::string& arguments) {
  const std::string command = std::string("'") + QOR_QORIMG_FILE + "' " + arguments + " 2>&1";
  QorimgResult result{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace testkit
