// The names under which records register.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "vorn_test/detail/registration.hpp"

namespace vorn_test::detail {

// Each record's name, in the records' order: its free text as given, or
// "scope::name" (with "::label" for a row or a type), scope being the
// innermost named namespace around it. Where records of different
// namespaces would share a name, each of them is qualified by outer
// namespaces until the names differ or its namespaces run out; only
// records of one namespace path keep an equal name.
[[nodiscard]] std::vector<std::string> registered_names(std::span<const Record* const> records);

}  // namespace vorn_test::detail
