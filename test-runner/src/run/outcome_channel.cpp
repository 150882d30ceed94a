/*
 * Defines the text exchanged between runner and child: a random hexadecimal token, the channel
 * header that carries it with a one-character state, and the outcome record. A record is the magic
 * word, then status, message size and output size as decimal numbers, a newline, and the message
 * and output bytes back to back. decode_outcome accepts only a record whose byte count matches
 * exactly, and channel_state accepts only a header holding the given token and a known state.
 */
#include "run/outcome_channel.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/text_number.hpp"

namespace vorn_test::detail {
namespace {

constexpr std::string_view magic = "vorn-test-outcome ";

// The next space-ended number of text, consumed.
std::optional<std::uint64_t> take_number(std::string_view& text) {
  // Each number ends at a space or a newline; the text up to and including that separator is
  // consumed even when the number does not parse.
  const auto space = text.find_first_of(" \n");
  if (space == std::string_view::npos) return std::nullopt;
  const auto number = parse_unsigned(text.substr(0, space));
  text.remove_prefix(space + 1);
  if (!number) return std::nullopt;
  return *number;
}

constexpr std::string_view header_start = "vorn-test-channel ";

}  // namespace

std::string new_child_token() {
  unsigned char random[child_token_size / 2] = {};
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t count = ::getrandom(random + got, sizeof random - got, 0);
    // An interrupted call is retried; an error or a zero return stops filling and leaves the rest
    // to the clock mixing below.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<std::size_t>(count);
  }
  // Without the kernel's randomness, the clock still makes it unlikely to guess.
  if (got < sizeof random) {
    const auto now = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid());
    for (std::size_t i = 0; i < sizeof random; ++i)
      random[i] ^= static_cast<unsigned char>(now >> (i % 8 * 8));
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : random) {
    token += digits[byte >> 4];
    token += digits[byte & 0xf];
  }
  return token;
}

bool is_child_token(std::string_view text) noexcept {
  return text.size() == child_token_size &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string channel_header(std::string_view token) {
  return std::string(header_start) + std::string(token) + ' ' +
         static_cast<char>(ChannelState::waiting) + '\n';
}

std::optional<ChannelState> channel_state(std::string_view contents, std::string_view token) {
  // For a 32-digit token the header is 53 bytes: the 18 of "vorn-test-channel ", the token, a
  // space, the state at offset 51 and the newline at 52.
  if (contents.size() < channel_header_size || !contents.starts_with(header_start) ||
      contents.substr(header_start.size(), token.size()) != token ||
      contents[channel_header_size - 1] != '\n') {
    return std::nullopt;
  }
  switch (const char state = contents[channel_state_offset]) {
    case static_cast<char>(ChannelState::waiting):
    case static_cast<char>(ChannelState::handed_over):
    case static_cast<char>(ChannelState::closed_by_test): return static_cast<ChannelState>(state);
    default: return std::nullopt;
  }
}

int child_exit_status(Status status) noexcept { return status == Status::failed ? 1 : 0; }

std::string encode_outcome(const TestResult& result) {
  std::string record(magic);
  record += std::to_string(static_cast<unsigned>(result.status)) + ' ' +
            std::to_string(result.message.size()) + ' ' + std::to_string(result.output.size()) +
            '\n';
  return record + result.message + result.output;
}

std::optional<HandedOutcome> decode_outcome(std::string_view text) {
  if (!text.starts_with(magic)) return std::nullopt;
  text.remove_prefix(magic.size());
  const auto status = take_number(text);
  const auto message_size = take_number(text);
  const auto output_size = take_number(text);
  // A status above 2 is refused, and the bytes after the size line must be exactly the message
  // size plus the output size.
  if (!status || !message_size || !output_size || *status > 2 ||
      text.size() != *message_size + *output_size) {
    return std::nullopt;
  }
  return HandedOutcome{static_cast<Status>(*status), std::string(text.substr(0, *message_size)),
                       std::string(text.substr(*message_size))};
}

}  // namespace vorn_test::detail
