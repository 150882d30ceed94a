// The number of CPUs the process may use: affinity, lowered to a cgroup quota.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace vorn_test::detail {

struct CgroupPaths {
  std::filesystem::path proc_self_cgroup = "/proc/self/cgroup";
  std::filesystem::path mount_root = "/sys/fs/cgroup";
};

// CPUs allowed by the quota of the process's cgroup (v2 cpu.max, or v1
// cfs quota and period), walking up its hierarchy; nullopt when unlimited.
[[nodiscard]] std::optional<std::size_t> cgroup_cpu_limit(const CgroupPaths& paths);

// Affinity CPUs lowered to the cgroup limit; 1 when nothing is known.
[[nodiscard]] std::size_t available_parallelism(const CgroupPaths& paths = {});

}  // namespace vorn_test::detail
