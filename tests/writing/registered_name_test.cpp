// The registered name's scope, read from function signatures as GCC and
// clang spell them.
#include <gtest/gtest.h>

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

}  // namespace
