/*
 * Supplies the report's timestamp and host name; the time is broken down in UTC, and gethostname
 * gets one byte less than the zeroed buffer, so the name stays terminated.
 */
#include "report/run_facts.hpp"

#include <unistd.h>

#include <ctime>

namespace vorn_test::detail {

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "localhost";
  return name;
}

}  // namespace vorn_test::detail
