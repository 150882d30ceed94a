#include "run/outcome_channel.hpp"

#include "platform/text_number.hpp"

namespace vorn_test::detail {
namespace {

constexpr std::string_view magic = "vorn-test-outcome ";

// The next space-ended number of text, consumed.
std::optional<std::uint64_t> take_number(std::string_view& text) {
  const auto space = text.find_first_of(" \n");
  if (space == std::string_view::npos) return std::nullopt;
  const auto number = parse_unsigned(text.substr(0, space));
  text.remove_prefix(space + 1);
  if (!number) return std::nullopt;
  return *number;
}

}  // namespace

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
  if (!status || !message_size || !output_size || *status > 2 ||
      text.size() != *message_size + *output_size) {
    return std::nullopt;
  }
  return HandedOutcome{static_cast<Status>(*status), std::string(text.substr(0, *message_size)),
                       std::string(text.substr(*message_size))};
}

}  // namespace vorn_test::detail
