// Sections of a test body: the runner runs the body once per leaf path
// through its sections (run/sections.cpp keeps the paths of the calling
// thread's test).
#pragma once

#include <source_location>

#include "vorn_test/detail/text.hpp"
#include "vorn_test/export.hpp"
#include "vorn_test/outcome.hpp"

namespace vorn_test::detail {

// Runs pass(context) again until every leaf path through the sections it
// meets has run once, in the order the body meets them; a failure names the
// sections that a pass met and no later pass reached.
[[nodiscard]] VORN_TEST_EXPORT Outcome run_sections(void (*pass)(const void*), const void* context);

// Whether this pass enters the section; if so, leave_section() follows.
[[nodiscard]] VORN_TEST_EXPORT bool enter_section(Text name, unsigned line);
VORN_TEST_EXPORT void leave_section() noexcept;

class SectionGuard {
 public:
  SectionGuard(Text name, std::source_location where = std::source_location::current())
      : entered_(enter_section(name, where.line())) {}
  ~SectionGuard() {
    if (entered_) leave_section();
  }
  SectionGuard(const SectionGuard&) = delete;
  SectionGuard& operator=(const SectionGuard&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  bool entered_;
};

}  // namespace vorn_test::detail

#define VORN_TEST_DETAIL_JOIN2(a, b) a##b
#define VORN_TEST_DETAIL_JOIN(a, b) VORN_TEST_DETAIL_JOIN2(a, b)
