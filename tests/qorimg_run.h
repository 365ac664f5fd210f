// Runs a program of this build (qorimg, or any other through a shell command line), collecting
// its output and exit code.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testkit {

struct ProgramResult {
  int exit_code;
  std::string output;  // what the command line sends to standard output
};

// Runs `command` through the shell; exit code -1 when it could not run or did not exit.
inline ProgramResult run_command(const std::string& command) {
  ProgramResult result{-1, ""};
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

// qorimg with arguments; its standard output and standard error together.
inline ProgramResult run_qorimg(const std::string& arguments) {
  return run_command(std::string("'") + QOR_QORIMG_FILE + "' " + arguments + " 2>&1");
}

}  // namespace testkit
