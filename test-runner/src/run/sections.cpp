// The sections of the calling thread's test: a tree found as the passes meet
// them. A pass enters at most one section at each level, the first one not
// yet done; a section is done once every section met inside it is.
//
// Every pass must finish a section, and before entering one, must meet the
// sections at its level in the order the earlier passes met them; otherwise
// the body meets sections that no later pass reaches, and the test fails
// naming them instead of running for ever.
#include "run/sections.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/runtime_anchor.hpp"
#include "run/held_exceptions.hpp"
#include "vorn_test/detail/sections.hpp"

namespace vorn_test::detail {
namespace {

struct SectionKey {
  std::string_view name;
  unsigned line = 0;
  bool operator==(const SectionKey&) const = default;
};

struct SectionKeyHash {
  std::size_t operator()(const SectionKey& key) const noexcept {
    return std::hash<std::string_view>{}(key.name) ^ (std::size_t{key.line} * 0x9e3779b97f4a7c15U);
  }
};

struct Section {
  std::string name;
  unsigned line = 0;
  Section* parent = nullptr;
  bool done = false;
  std::size_t met_pass = 0;  // the last pass that met it
  // The children in the order of their finding, by key, and in the order
  // the passes meet them before entering one (the same in every pass).
  std::vector<std::unique_ptr<Section>> children;
  std::unordered_map<SectionKey, Section*, SectionKeyHash> by_key;
  std::vector<const Section*> order;
  std::size_t done_children = 0;
  // This pass's meeting of the children; valid while pass == the current.
  std::size_t pass = 0;
  std::size_t met_children = 0;
  bool entered_child = false;

  Section& child(std::string_view child_name, unsigned child_line) {
    if (auto found = by_key.find({child_name, child_line}); found != by_key.end()) {
      return *found->second;
    }
    auto made = std::make_unique<Section>();
    made->name = child_name;
    made->line = child_line;
    made->parent = this;
    Section& section = *children.emplace_back(std::move(made));
    by_key.emplace(SectionKey{section.name, section.line}, &section);
    return section;
  }

  void begin(std::size_t current) {
    if (pass == current) return;
    pass = current;
    met_children = 0;
    entered_child = false;
  }

  [[nodiscard]] bool all_children_done() const { return done_children == children.size(); }

  // Whether this pass met the children in the order of the earlier passes,
  // as far as it went without entering one.
  [[nodiscard]] bool met_in_order() const {
    return pass == 0 || entered_child || met_children >= order.size();
  }
};

struct Tracker {
  bool active = false;
  Section root;
  std::size_t pass = 0;
  bool finished_one = false;      // this pass finished a section
  bool out_of_order = false;      // this pass met sections other than the earlier ones
  std::vector<Section*> open;     // the entered sections, innermost last
  std::vector<std::string> path;  // what this pass entered
};

thread_local Tracker tracker;

// The child met next at its level, checked against the earlier passes.
void note_met(Section& parent, Section& section) {
  section.met_pass = tracker.pass;
  if (parent.entered_child) return;
  const std::size_t at = parent.met_children++;
  if (at < parent.order.size()) {
    if (parent.order[at] != &section) tracker.out_of_order = true;
  } else {
    parent.order.push_back(&section);
  }
}

void mark_done(Section& section) {
  section.done = true;
  if (section.parent != nullptr) ++section.parent->done_children;
  tracker.finished_one = true;
}

std::string path_of(const Section& section) {
  std::string text = section.name;
  for (const Section* at = section.parent; at != nullptr && at->parent != nullptr;
       at = at->parent) {
    text = at->name + " / " + text;
  }
  return text;
}

// The sections not done that an earlier pass met and this one did not,
// though it ran the code around them; every section not done if none is.
void collect_unreached(const Section& parent, std::vector<const Section*>& unreached,
                       bool only_unmet) {
  for (const auto& each : parent.children) {
    if (each->done) continue;
    const bool parent_ran = parent.parent == nullptr || parent.pass == tracker.pass;
    if (!only_unmet || (parent_ran && each->met_pass != tracker.pass)) {
      unreached.push_back(each.get());
    }
    collect_unreached(*each, unreached, only_unmet);
  }
}

std::string unreached_sections() {
  std::vector<const Section*> unreached;
  collect_unreached(tracker.root, unreached, true);
  if (unreached.empty()) collect_unreached(tracker.root, unreached, false);
  std::string text = unreached.size() == 1 ? "the section " : "the sections ";
  for (std::size_t i = 0; i < unreached.size(); ++i) {
    if (i > 0) text += i + 1 == unreached.size() ? " and " : ", ";
    text += '`' + path_of(*unreached[i]) + '`';
  }
  return text;
}

}  // namespace

Outcome run_sections(void (*pass)(const void*), const void* context) {
  release_held_exceptions();
  tracker = Tracker{};
  tracker.active = true;
  while (true) {
    ++tracker.pass;
    tracker.finished_one = false;
    tracker.out_of_order = false;
    tracker.root.begin(tracker.pass);
    tracker.open.assign(1, &tracker.root);
    tracker.path.clear();
    pass(context);
    if (tracker.root.all_children_done()) break;
    if (!tracker.root.met_in_order()) tracker.out_of_order = true;
    if (!tracker.finished_one || tracker.out_of_order) {
      std::string message = unreached_sections() +
                            " met by an earlier pass, never reached again: every pass must meet "
                            "the same sections in the same order (stopped after pass " +
                            std::to_string(tracker.pass) + ")";
      tracker = Tracker{};
      release_held_exceptions();
      return Outcome::failure(std::move(message));
    }
  }
  tracker = Tracker{};
  release_held_exceptions();
  return Outcome::success();
}

bool enter_section(Text text, unsigned line) {
  const std::string_view name(text.chars, text.length);
  // Outside a pass (a thread the test started) every section runs.
  if (!tracker.active) return true;
  if (tracker.open.empty()) return false;
  Section& parent = *tracker.open.back();
  Section& section = parent.child(name, line);
  note_met(parent, section);
  if (section.done || parent.entered_child) return false;
  parent.entered_child = true;
  section.begin(tracker.pass);
  tracker.open.push_back(&section);
  tracker.path.emplace_back(name);
  return true;
}

void leave_section() noexcept {
  if (tracker.open.size() < 2) return;
  Section& section = *tracker.open.back();
  if (!section.met_in_order()) tracker.out_of_order = true;
  if (section.all_children_done()) mark_done(section);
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

VORN_TEST_RUNTIME_ANCHOR(sections);
