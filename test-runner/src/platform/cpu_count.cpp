/*
 * Works out how many threads can usefully run: the CPUs in this thread's affinity mask, lowered by
 * any CPU quota in the process's cgroup. Each line of the process's cgroup file is checked in
 * turn. A v2 entry reads cpu.max, and a v1 entry naming the cpu controller reads the quota and
 * period files. In both cases every directory from the process's cgroup up to the mount root is
 * read, and the smallest limit is kept.
 */
#include "platform/cpu_count.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace vorn_test::detail {
namespace {

std::optional<std::string> read_first_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

std::optional<std::int64_t> parse_int64(std::string_view text) {
  std::int64_t number = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
  if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) return std::nullopt;
  return number;
}

std::optional<std::size_t> limit_from(std::int64_t quota, std::int64_t period) {
  // A quota of -1, or any non-positive value, gives no limit.
  if (quota <= 0 || period <= 0) return std::nullopt;
  // The result is quota divided by period, rounded down but at least 1. For example, 400000/100000
  // gives 4, and 50000/100000 gives 1.
  return std::max<std::int64_t>(1, quota / period);
}

std::optional<std::size_t> v2_limit(const std::filesystem::path& dir) {
  auto line = read_first_line(dir / "cpu.max");
  if (!line) return std::nullopt;
  std::istringstream fields(*line);
  std::string quota;
  std::int64_t period = 0;
  // A quota of "max" means no limit at this level.
  if (!(fields >> quota >> period) || quota == "max") return std::nullopt;
  const auto number = parse_int64(quota);
  if (!number) return std::nullopt;
  return limit_from(*number, period);
}

std::optional<std::size_t> v1_limit(const std::filesystem::path& dir) {
  auto quota = read_first_line(dir / "cpu.cfs_quota_us");
  auto period = read_first_line(dir / "cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  const auto quota_number = parse_int64(*quota);
  const auto period_number = parse_int64(*period);
  if (!quota_number || !period_number) return std::nullopt;
  return limit_from(*quota_number, *period_number);
}

using LimitReader = std::optional<std::size_t> (*)(const std::filesystem::path&);

// The smallest limit from dir up to root.
std::optional<std::size_t> walk_up(const std::filesystem::path& root, std::string relative,
                                   LimitReader read) {
  std::optional<std::size_t> smallest;
  while (true) {
    if (auto limit = read(root / relative)) smallest = std::min(smallest.value_or(*limit), *limit);
    if (relative.empty()) break;
    const auto slash = relative.rfind('/');
    // Drops the last component each turn: "a/b/c" becomes "a/b", then "a", then "", which reads
    // root itself and ends the loop.
    relative = slash == std::string::npos ? std::string{} : relative.substr(0, slash);
  }
  return smallest;
}

bool names_cpu_controller(const std::string& controllers) {
  std::istringstream list(controllers);
  std::string name;
  while (std::getline(list, name, ',')) {
    if (name == "cpu") return true;
  }
  return false;
}

}  // namespace

std::optional<std::size_t> cgroup_cpu_limit(const CgroupPaths& paths) {
  std::ifstream in(paths.proc_self_cgroup);
  std::string line;
  while (std::getline(in, line)) {
    // hierarchy-id:controllers:path
    const auto first = line.find(':');
    const auto second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    // Hierarchy 0 with an empty controller list marks the cgroup v2 entry.
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      return walk_up(paths.mount_root, path, v2_limit);
    }
    if (names_cpu_controller(controllers)) {
      // The first of these mount directories that exists is the one used.
      for (const char* mount : {"cpu,cpuacct", "cpu", "cpuacct,cpu"}) {
        const auto root = paths.mount_root / mount;
        if (std::filesystem::exists(root)) return walk_up(root, path, v1_limit);
      }
    }
  }
  return std::nullopt;
}

std::size_t available_parallelism(const CgroupPaths& paths) {
  std::size_t count = 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    // CPU_COUNT is raised to at least 1, and count stays 1 if the affinity call fails.
    count = std::max(1, CPU_COUNT(&set));
  }
  if (auto limit = cgroup_cpu_limit(paths)) count = std::min(count, *limit);
  return count;
}

}  // namespace vorn_test::detail
