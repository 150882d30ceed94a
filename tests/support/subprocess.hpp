// Running an executable of the build with arguments and environment, and
// collecting its standard output, standard error and status.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

enum class Stdout { pipe, closed_pipe, dev_full, closed_descriptor, terminal };

struct Invocation {
  std::string program;
  std::vector<std::string> args;                                  // after the program name
  std::map<std::string, std::optional<std::string>> environment;  // nullopt: unset
  Stdout stdout_mode = Stdout::pipe;
  bool close_all_standard = false;  // descriptors 0 to 2 closed at start
  int read_delay_ms = 0;            // a slow reader: standard output fills first
  std::string directory;            // the working directory; empty: this process's
  // Called with the process id on a thread of its own while the output is
  // read (to send signals, say).
  std::function<void(int pid)> meanwhile;
};

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;       // exit status, or -1
  int signal = 0;        // the signal that ended it, or 0
  long max_rss_kib = 0;  // peak resident set
};

// Variables of the runner (VORN_*) and TERM are removed from the inherited
// environment before invocation.environment applies.
[[nodiscard]] ProcessResult run(const Invocation& invocation);

}  // namespace test_support
