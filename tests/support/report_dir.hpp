// A fresh folder per test for report and marker files, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class ReportDir : public testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep parallel test processes and successive tests apart.
    // remove_all first clears anything left under the same name by an earlier run.
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("vorn-reports-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(std::string_view name) const { return (dir_ / name).string(); }
  // Gives bare file names, not paths, from the top level only, sorted so comparisons do not depend
  // on directory order.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir_))
      names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path dir_;
};

}  // namespace test_support
