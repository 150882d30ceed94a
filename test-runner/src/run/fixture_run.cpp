// A fixture's set-up and tear-down around a test's body, and the suite
// tear-downs at the end of the process.
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

#include "vorn_test/detail/registration.hpp"

namespace vorn_test::detail {
namespace {

std::mutex tear_downs_lock;
std::vector<void (*)()>& tear_downs() {
  static std::vector<void (*)()> functions;
  return functions;
}

void run_tear_downs() {
  std::vector<void (*)()> functions;
  {
    const std::lock_guard lock(tear_downs_lock);
    functions.swap(tear_downs());
  }
  for (auto at = functions.rbegin(); at != functions.rend(); ++at) {
#if defined(__cpp_exceptions)
    try {
      (*at)();
    } catch (...) {  // nothing is left to report it to
    }
#else
    (*at)();
#endif
  }
}

}  // namespace

void run_around(void (*set_up)(void*), void (*body)(void*), void (*tear_down)(void*), void* test) {
#if defined(__cpp_exceptions)
  std::exception_ptr first;
  try {
    set_up(test);
    body(test);
  } catch (...) {
    first = std::current_exception();
  }
  try {
    tear_down(test);
  } catch (...) {
    if (!first) first = std::current_exception();
  }
  if (first) std::rethrow_exception(first);
#else
  set_up(test);
  body(test);
  tear_down(test);
#endif
}

void tear_down_at_exit(void (*tear_down)()) {
  const std::lock_guard lock(tear_downs_lock);
  if (tear_downs().empty()) std::atexit(&run_tear_downs);
  tear_downs().push_back(tear_down);
}

}  // namespace vorn_test::detail
