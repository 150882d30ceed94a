// The exceptions that check_throws returned by reference, kept alive for
// the body that reads them.
#pragma once

namespace vorn_test::detail {

// Ends what check_throws kept on this thread; called once a test's body ended.
void release_held_exceptions() noexcept;

}  // namespace vorn_test::detail
