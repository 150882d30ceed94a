// The record by which a child hands its test's outcome to the runner.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/results.hpp"

namespace vorn_test::detail {

struct HandedOutcome {
  Status status = Status::failed;
  std::string message;
  std::string output;  // what the test's result holds beyond its process's output
};

// The channel is a file of the runner's that starts with a header line,
// "vorn-test-channel TOKEN S\n": TOKEN a random one of the runner's, known
// to the child from its request, and S the state that only the child's own
// hand-over sets. The record follows the header.
inline constexpr std::size_t child_token_size = 32;  // hexadecimal digits
inline constexpr std::size_t channel_header_size = 18 + child_token_size + 3;
inline constexpr std::size_t channel_state_offset = channel_header_size - 2;

enum class ChannelState : char { waiting = '?', handed_over = 'h', closed_by_test = 'c' };

// A new random token.
[[nodiscard]] std::string new_child_token();
[[nodiscard]] bool is_child_token(std::string_view text) noexcept;
// The header as the runner writes it.
[[nodiscard]] std::string channel_header(std::string_view token);
// The state that a channel's contents hold; nullopt unless the header is
// the one of token.
[[nodiscard]] std::optional<ChannelState> channel_state(std::string_view contents,
                                                        std::string_view token);

// The child's exit status once it has handed over an outcome of status.
[[nodiscard]] int child_exit_status(Status status) noexcept;

[[nodiscard]] std::string encode_outcome(const TestResult& result);
// nullopt unless text is one whole record.
[[nodiscard]] std::optional<HandedOutcome> decode_outcome(std::string_view text);

}  // namespace vorn_test::detail
