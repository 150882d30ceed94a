// Generated cases: rows that a function returns when the registry is first
// read, one test per row (run/registry.cpp makes the entries).
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "vorn_test/detail/registration.hpp"
#include "vorn_test/detail/registry_entries.hpp"

namespace vorn_test::detail {

template <class Rows>
using generated_row = std::remove_cvref_t<decltype(*std::begin(std::declval<Rows&>()))>;

// Info: vorn_test_generate() returning a random-access range of rows with a
// label member, and vorn_test_body(row).
template <class Info>
class RowsOf final : public GeneratedRows {
 public:
  std::size_t size() const override {
    return static_cast<std::size_t>(std::end(rows_) - std::begin(rows_));
  }
  std::string_view label(std::size_t row) const override {
    return std::string_view(std::begin(rows_)[static_cast<std::ptrdiff_t>(row)].label);
  }
  void run(std::size_t row) const override {
    Info::vorn_test_body(std::begin(rows_)[static_cast<std::ptrdiff_t>(row)]);
  }

 private:
  decltype(Info::vorn_test_generate()) rows_ = Info::vorn_test_generate();
};

template <class Info>
GeneratedRows* generate_rows() {
  return new RowsOf<Info>;
}

template <class Info>
struct GeneratorRegistration {
  static constexpr GeneratorEntry entry{make_entry<Info>(Registration<Info>::name.view(), nullptr),
                                        &generate_rows<Info>};
  static constexpr const GeneratorEntry* pointer = &entry;
};

}  // namespace vorn_test::detail
