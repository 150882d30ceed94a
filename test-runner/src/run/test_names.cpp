#include "run/test_names.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace vorn_test::detail {
namespace {

std::string_view view(Text text) { return {text.chars, text.length}; }

// A record's named namespaces from the innermost out, and the name after them.
struct Scoped {
  std::vector<std::string_view> scopes;
  std::string tail;
};

Scoped scoped(const Record& record) {
  Scoped result;
  if (record.signature.length != 0) {  // free text has no scope
    for (std::size_t depth = 0;; ++depth) {
      const Text scope = named_namespace(record.signature, record.scope_function, depth);
      if (scope.empty()) break;
      result.scopes.push_back(view(scope));
    }
  }
  result.tail = std::string(view(record.name));
  if (record.is_case) result.tail += "::" + std::string(view(record.label));
  return result;
}

// The name qualified by depth namespaces (as many as there are at most).
std::string qualified(const Scoped& record, std::size_t depth) {
  std::string name;
  for (std::size_t level = std::min(depth, record.scopes.size()); level-- > 0;) {
    name += record.scopes[level];
    name += "::";
  }
  return name + record.tail;
}

std::size_t base_depth(const Scoped& record) { return record.scopes.empty() ? 0 : 1; }

}  // namespace

std::vector<std::string> registered_names(std::span<const Record* const> records) {
  std::vector<Scoped> scopes;
  scopes.reserve(records.size());
  std::vector<std::string> names;
  names.reserve(records.size());
  for (const Record* record : records) {
    scopes.push_back(scoped(*record));
    names.push_back(qualified(scopes.back(), base_depth(scopes.back())));
  }
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::sort(order, {}, [&](std::size_t i) -> const std::string& { return names[i]; });
  std::vector<std::string> full(records.size());
  for (auto begin = order.begin(); begin != order.end();) {
    const auto end =
        std::find_if(begin, order.end(), [&](std::size_t i) { return names[i] != names[*begin]; });
    if (end - begin > 1) {
      for (auto at = begin; at != end; ++at)
        full[*at] = qualified(scopes[*at], scopes[*at].scopes.size());
      // A record's name is the shortest that no record of other
      // namespaces in its group shares at the same depth.
      for (auto at = begin; at != end; ++at) {
        const Scoped& record = scopes[*at];
        std::size_t depth = base_depth(record);
        const auto clashes = [&](std::size_t other) {
          return full[other] != full[*at] &&
                 qualified(scopes[other], depth) == qualified(record, depth);
        };
        while (depth < record.scopes.size() && std::any_of(begin, end, clashes)) ++depth;
        names[*at] = qualified(record, depth);
      }
    }
    begin = end;
  }
  return names;
}

}  // namespace vorn_test::detail
