// What a run produces: each test's record and the run's tallies, as the
// public events name them (vorn_test/events.hpp).
#pragma once

#include "vorn_test/events.hpp"

namespace vorn_test::detail {

using Status = vorn_test::TestStatus;
using TestResult = vorn_test::TestRecord;
using vorn_test::not_run_reason;
using vorn_test::Tallies;

}  // namespace vorn_test::detail
