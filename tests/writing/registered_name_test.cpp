// The registered name's scope, read from function signatures as GCC and
// clang spell them.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

#include "vorn_test/detail/registration.hpp"

namespace {

using vorn_test::detail::innermost_namespace;

struct Signature {
  const char* signature;
  const char* scope;
};

constexpr const char* function = "vorn_test_scope_reads(";

constexpr Signature signatures[] = {
    {"constexpr const char* outer::tests::vorn_test_scope_reads()", "tests"},
    {"const char *outer::tests::vorn_test_scope_reads()", "tests"},
    {"constexpr const char* vorn_test_scope_reads()", ""},
    {"const char *vorn_test_scope_reads()", ""},
    {"constexpr const char* outer::{anonymous}::vorn_test_scope_reads()", "outer"},
    {"const char *outer::(anonymous namespace)::vorn_test_scope_reads()", "outer"},
    {"constexpr const char* {anonymous}::vorn_test_scope_reads()", ""},
    {"const char *(anonymous namespace)::vorn_test_scope_reads()", ""},
    {"const char *a::(anonymous namespace)::b::(anonymous namespace)::vorn_test_scope_reads()",
     "b"},
    {"constexpr const char* a_1::B2::vorn_test_scope_reads()", "B2"},
};

TEST(RegisteredName, ScopeIsTheInnermostNamedNamespace) {
  for (const Signature& row : signatures) {
    EXPECT_EQ(innermost_namespace(row.signature, function), row.scope) << row.signature;
  }
}

// Outer namespaces by depth, anonymous ones skipped, for names that must
// be told apart from a same-named test of another namespace.
TEST(RegisteredName, OuterNamespacesByDepth) {
  constexpr const char* nested =
      "const char *a::(anonymous namespace)::b::c::vorn_test_scope_reads()";
  const char* expected[] = {"c", "b", "a", ""};
  for (std::size_t depth = 0; depth < std::size(expected); ++depth) {
    EXPECT_EQ(vorn_test::detail::named_namespace(nested, function, depth), expected[depth])
        << depth;
  }
}

}  // namespace
