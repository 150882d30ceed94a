// Running the runner in this process on a synthetic table.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "runner.hpp"

namespace test_support {

struct RunOutput {
  std::string out;
  std::string err;
  int status;
};

// Rewinds because the runner's writes leave the offset at the end. It reads until end of file or
// an error, then closes fd, so each descriptor can be read back only once.
inline std::string read_back(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(fd);
  return text;
}

inline RunOutput run_in_process(std::vector<const vorn_test::TestEntry*> table,
                                std::vector<const char*> args,
                                std::map<std::string, std::string> environment = {},
                                std::chrono::milliseconds long_running = std::chrono::seconds(60)) {
  // run_main takes the program name as args[0], like a real argv.
  args.insert(args.begin(), "runner");
  vorn_test::detail::RunnerContext context;
  // The map is moved into the lambda, so the c_str pointers stay valid as long as
  // context.environment does. Names not in the map read as unset, so the real process environment
  // is never consulted.
  context.environment = [environment = std::move(environment)](const char* name) -> const char* {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
  // Memory files can be rewound and read after the run, unlike pipes, which could also fill up and
  // block the runner.
  context.stdout_fd = ::memfd_create("stdout", 0);
  context.stderr_fd = ::memfd_create("stderr", 0);
  context.long_running = long_running;
  const int status = vorn_test::detail::run_main(table, args, context);
  return {read_back(context.stdout_fd), read_back(context.stderr_fd), status};
}

// The elapsed time and check positions, which vary, made fixed.
inline std::string normalised(const std::string& report) {
  // "finished in 0.12s" becomes "finished in T", and "x.cpp:12:5:" becomes "x.cpp:L:C:".
  static const std::regex time("finished in [0-9]+\\.[0-9]{2}s");
  static const std::regex position("(\\.cpp):[0-9]+:[0-9]+:");
  return std::regex_replace(std::regex_replace(report, time, "finished in T"), position, "$1:L:C:");
}

}  // namespace test_support
