// The floor of one process per test: FLOOR_SPAWNS runs of the program given
// as the first argument (with the arguments after it), FLOOR_JOBS at a time,
// each by posix_spawn and waitpid.
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "scale_spin.hpp"

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: spawn_floor PROGRAM [ARGS...]\n");
    return 2;
  }
  const std::uint64_t count = bench::env_number("FLOOR_SPAWNS", 1000);
  const std::uint64_t jobs = bench::env_number("FLOOR_JOBS", 2);
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  for (std::uint64_t j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      while (next++ < count) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0 ||
            waitpid(pid, &status, 0) != pid) {
          failed = true;
          return;
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::printf("%llu spawns, %llu at a time\n", static_cast<unsigned long long>(count),
              static_cast<unsigned long long>(jobs));
  return failed ? 1 : 0;
}
