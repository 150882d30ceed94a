// The table the report tests run: a pass, a slow pass, a pass that prints,
// a failure and a test outside any suite, in that order.
#pragma once

#include <chrono>
#include <iostream>
#include <string_view>
#include <thread>
#include <vector>

#include "support/entries.hpp"
#include "vorn_test/check.hpp"

namespace test_support::report_table {

inline void nothing() {}
inline void prints() { std::cout << "said by a passing test\n"; }
inline void fails() { vorn_test::check(false, "fails <on> purpose"); }
inline void sleeps() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

inline constexpr std::string_view table_file = "tests/support/report_table.hpp";
inline constexpr vorn_test::TestEntry a_passes =
    make_entry("suite::a_passes", &run<nothing>, table_file);
inline constexpr vorn_test::TestEntry b_sleeps =
    make_entry("suite::b_sleeps", &run<sleeps>, table_file);
inline constexpr vorn_test::TestEntry c_prints =
    make_entry("suite::c_prints", &run<prints>, table_file);
inline constexpr vorn_test::TestEntry d_fails =
    make_entry("suite::d_fails", &run<fails>, table_file);
inline constexpr vorn_test::TestEntry e_plain = make_entry("plain", &run<nothing>, table_file);

inline const std::vector<const vorn_test::TestEntry*> table{&a_passes, &b_sleeps, &c_prints,
                                                            &d_fails, &e_plain};

}  // namespace test_support::report_table
