// The default thread count: affinity lowered to a cgroup CPU quota.
#include "platform/cpu_count.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using vorn_test::detail::cgroup_cpu_limit;
using vorn_test::detail::CgroupPaths;

// Builds a fake cgroup tree in a temporary directory named by process id and test name, so
// concurrent runs and tests never share files. The directory is cleared before and after each
// test.
class CpuCount : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("vorn-cgroup-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates missing parent directories and overwrites the file, so a test can rewrite the same
  // file to change the quota between checks.
  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }

  // The first path is the file listing the process's cgroup lines, and the second is the directory
  // the hierarchy is mounted under.
  CgroupPaths paths() const { return {root_ / "proc-cgroup", root_ / "mnt"}; }

  fs::path root_;
};

// The limit is quota divided by period, rounded down: 150000/100000 = 1.5 gives 1, and
// 400000/100000 gives 4.
TEST_F(CpuCount, V2QuotaLimitsCpus) {
  write("proc-cgroup", "0::/app/worker\n");
  write("mnt/app/worker/cpu.max", "150000 100000\n");
  EXPECT_EQ(cgroup_cpu_limit(paths()), 1u);
  write("mnt/app/worker/cpu.max", "400000 100000\n");
  EXPECT_EQ(cgroup_cpu_limit(paths()), 4u);
}

// "max" at the leaf sets no limit there, so the parent's 300000/100000 = 3 decides.
TEST_F(CpuCount, V2TakesSmallestLimitUpTheHierarchy) {
  write("proc-cgroup", "0::/app/worker\n");
  write("mnt/app/worker/cpu.max", "max 100000\n");
  write("mnt/app/cpu.max", "300000 100000\n");
  EXPECT_EQ(cgroup_cpu_limit(paths()), 3u);
}

// A missing cpu.max file under /elsewhere is treated like "max": no limit.
TEST_F(CpuCount, V2UnlimitedOrMissingIsNoLimit) {
  write("proc-cgroup", "0::/app\n");
  write("mnt/app/cpu.max", "max 100000\n");
  EXPECT_EQ(cgroup_cpu_limit(paths()), std::nullopt);
  write("proc-cgroup", "0::/elsewhere\n");
  EXPECT_EQ(cgroup_cpu_limit(paths()), std::nullopt);
}

// 50000/100000 = 0.5 of a CPU still gives 1, never 0.
TEST_F(CpuCount, QuotaBelowOneCpuGivesOne) {
  write("proc-cgroup", "0::/\n");
  write("mnt/cpu.max", "50000 100000\n");
  EXPECT_EQ(cgroup_cpu_limit(paths()), 1u);
}

// In a v1 line, the controller list "cpu,cpuacct" names the directory under the mount. A quota of
// -1 means no limit.
TEST_F(CpuCount, V1QuotaAndPeriod) {
  write("proc-cgroup", "4:memory:/x\n3:cpu,cpuacct:/job\n");
  write("mnt/cpu,cpuacct/job/cpu.cfs_quota_us", "200000\n");
  write("mnt/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(cgroup_cpu_limit(paths()), 2u);
  write("mnt/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n");
  EXPECT_EQ(cgroup_cpu_limit(paths()), std::nullopt);
}

// A quota that is not a number, or a period of 0, gives no limit rather than an error or a
// division by zero.
TEST_F(CpuCount, MalformedFilesAreNoLimit) {
  write("proc-cgroup", "0::/app\n");
  write("mnt/app/cpu.max", "lots 100000\n");
  EXPECT_EQ(cgroup_cpu_limit(paths()), std::nullopt);
  write("mnt/app/cpu.max", "100000 0\n");
  EXPECT_EQ(cgroup_cpu_limit(paths()), std::nullopt);
}

// With these paths the result equals the quota of 1. The call with no arguments checks the real
// machine, where only a lower bound of 1 can be expected.
TEST_F(CpuCount, ParallelismIsAtLeastOneAndAtMostTheQuota) {
  write("proc-cgroup", "0::/\n");
  write("mnt/cpu.max", "100000 100000\n");
  EXPECT_EQ(vorn_test::detail::available_parallelism(paths()), 1u);
  EXPECT_GE(vorn_test::detail::available_parallelism(), 1u);
}

}  // namespace
