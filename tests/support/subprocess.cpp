/*
 * Runs a program as a child process and collects what it wrote. run builds the child's environment
 * from this process's own, minus VORN_ variables and terminal settings, plus the invocation's
 * overrides. It points the child's stdout at a pipe, a terminal, /dev/full or nothing, as
 * stdout_mode says, and its stderr at a pipe, then forks and execs. The parent reads both streams
 * until they close, while an optional meanwhile callback runs with the child's pid. It then reaps
 * the child for its exit status or signal and its peak memory.
 */
#include "subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

// VORN_ variables, TERM and TERMINFO from this process are dropped, so the caller's own settings
// never reach the child. An override with a value sets the variable, and one without a value
// removes it. The map yields the result sorted by name, with one entry per name.
std::vector<std::string> build_environment(const Invocation& invocation) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    std::string name = text.substr(0, equals);
    if (name.rfind("VORN_", 0) == 0 || name == "TERM" || name == "TERMINFO") continue;
    variables[name] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : invocation.environment) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : variables) out.push_back(name + "=" + value);
  return out;
}

// poll ignores entries whose fd is -1, so a stdout already closed in closed_pipe mode counts as
// closed from the start. A signal-interrupted poll is retried.
void read_until_closed(int out_fd, int err_fd, ProcessResult& result) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // A read that returns 0 or an error closes that stream and stops it being polled.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

ProcessResult run(const Invocation& invocation) {
  std::vector<std::string> environment = build_environment(invocation);
  std::vector<char*> env_pointers;
  for (auto& entry : environment) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);
  std::vector<std::string> args{invocation.program};
  args.insert(args.end(), invocation.args.begin(), invocation.args.end());
  std::vector<char*> arg_pointers;
  for (auto& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int pty_master = -1;
  int pty_slave = -1;
  // O_CLOEXEC keeps the parent's pipe ends from surviving exec. The dup2 copies onto 1 and 2 do
  // not carry the flag, so those stay open in the child.
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (invocation.stdout_mode == Stdout::terminal) {
    if (::openpty(&pty_master, &pty_slave, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
  } else if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The read end is closed before the fork, so the child writes into a pipe that has no reader.
  if (invocation.stdout_mode == Stdout::closed_pipe) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  const pid_t child = ::fork();
  if (child == 0) {
    // 126 for a failed chdir and 127 for a failed execve mark these cases apart from the program's
    // own exit codes.
    if (!invocation.directory.empty() && ::chdir(invocation.directory.c_str()) != 0) ::_exit(126);
    if (invocation.close_all_standard) {
      ::close(0), ::close(1), ::close(2);
    } else {
      switch (invocation.stdout_mode) {
        case Stdout::pipe:
        case Stdout::closed_pipe: ::dup2(out_pipe[1], 1); break;
        case Stdout::terminal: ::dup2(pty_slave, 1); break;
        case Stdout::dev_full: ::dup2(::open("/dev/full", O_WRONLY), 1); break;
        case Stdout::closed_descriptor: ::close(1); break;
      }
      ::dup2(err_pipe[1], 2);
    }
    ::execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  // The parent drops its copies of the write ends. Otherwise the pipes would never report end of
  // file and read_until_closed would never return.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  if (pty_slave >= 0) ::close(pty_slave);
  ::close(err_pipe[1]);

  ProcessResult result;
  // The delay lets the child write before anything is read, so it may fill the pipe first.
  if (invocation.read_delay_ms > 0)
    ::usleep(static_cast<useconds_t>(invocation.read_delay_ms) * 1000);
  const int out_fd = invocation.stdout_mode == Stdout::terminal ? pty_master : out_pipe[0];
  std::thread meanwhile;
  if (invocation.meanwhile) meanwhile = std::thread(invocation.meanwhile, child);
  read_until_closed(out_fd, err_pipe[0], result);
  if (meanwhile.joinable()) meanwhile.join();
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  result.max_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace test_support
