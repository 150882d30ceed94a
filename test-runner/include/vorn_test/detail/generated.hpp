// Generated cases: rows that a function returns when the registry is first
// read, one test per row (run/registry.cpp makes the entries).
#pragma once

#include <cstddef>

#include "vorn_test/detail/registration.hpp"
#include "vorn_test/detail/registry_entries.hpp"
#include "vorn_test/detail/text.hpp"

namespace vorn_test::detail {

template <class Rows>
using generated_row = typename unqualified<decltype(*declared_value<Rows&>().begin())>::type;

// Info: vorn_test_generate() returning a random-access range of rows with a
// label member, and vorn_test_body(row).
template <class Info>
class RowsOf final : public GeneratedRows {
 public:
  std::size_t size() const override {
    return static_cast<std::size_t>(rows_.end() - rows_.begin());
  }
  Text label(std::size_t row) const override { return Text(at(row).label); }
  void run(std::size_t row) const override { Info::vorn_test_body(at(row)); }

 private:
  decltype(auto) at(std::size_t row) const {
    return rows_.begin()[static_cast<std::ptrdiff_t>(row)];
  }

  decltype(Info::vorn_test_generate()) rows_ = Info::vorn_test_generate();
};

template <class Info>
GeneratedRows* generate_rows() {
  return new RowsOf<Info>;
}

template <class Info>
struct GeneratorRegistration {
  static constexpr GeneratorEntry entry{make_record<Info>({}, false, nullptr),
                                        &generate_rows<Info>};
  static constexpr const GeneratorEntry* pointer = &entry;
};

}  // namespace vorn_test::detail
