// The sections of the calling thread's test: a tree found as the passes meet
// them. A pass enters at most one section at each level, the first one not
// yet done; a section is done once every section met inside it is.
#include "run/sections.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run/held_exceptions.hpp"
#include "vorn_test/detail/sections.hpp"

namespace vorn_test::detail {
namespace {

struct Section {
  std::string name;
  unsigned line = 0;
  bool done = false;
  bool entered_child = false;  // this pass entered a section inside
  std::vector<std::unique_ptr<Section>> children;

  Section& child(std::string_view child_name, unsigned child_line) {
    for (auto& each : children) {
      if (each->name == child_name && each->line == child_line) return *each;
    }
    children.push_back(std::make_unique<Section>());
    children.back()->name = child_name;
    children.back()->line = child_line;
    return *children.back();
  }

  [[nodiscard]] bool all_children_done() const {
    for (const auto& each : children) {
      if (!each->done) return false;
    }
    return true;
  }

  void begin_pass() {
    entered_child = false;
    for (auto& each : children) each->begin_pass();
  }
};

struct Tracker {
  bool active = false;
  Section root;
  std::vector<Section*> open;     // the entered sections, innermost last
  std::vector<std::string> path;  // what this pass entered
};

thread_local Tracker tracker;

}  // namespace

void run_sections(void (*pass)(const void*), const void* context) {
  release_held_exceptions();
  tracker = Tracker{};
  tracker.active = true;
  do {
    tracker.root.begin_pass();
    tracker.open.assign(1, &tracker.root);
    tracker.path.clear();
    pass(context);
  } while (!tracker.root.all_children_done());
  tracker = Tracker{};
  release_held_exceptions();
}

bool enter_section(Text text, unsigned line) {
  const std::string_view name(text.chars, text.length);
  // Outside a pass (a thread the test started) every section runs.
  if (!tracker.active) return true;
  if (tracker.open.empty()) return false;
  Section& parent = *tracker.open.back();
  Section& section = parent.child(name, line);
  if (section.done || parent.entered_child) return false;
  parent.entered_child = true;
  tracker.open.push_back(&section);
  tracker.path.emplace_back(name);
  return true;
}

void leave_section() noexcept {
  if (tracker.open.size() < 2) return;
  Section& section = *tracker.open.back();
  section.done = section.all_children_done();
  tracker.open.pop_back();
}

std::string section_path() {
  std::string text;
  for (const std::string& name : tracker.path) {
    if (!text.empty()) text += " / ";
    text += name;
  }
  return text;
}

std::string take_failing_section_path() {
  std::string text = section_path();
  tracker = Tracker{};
  return text;
}

}  // namespace vorn_test::detail
