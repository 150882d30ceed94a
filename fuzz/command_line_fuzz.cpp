// The runner's command line on random argument vectors: every vector ends in
// help, run or a refusal with a message, and nothing crashes.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "platform/utf8.hpp"
#include "report/format_table.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn_test::detail;
  if (size == 0) return 0;
  // The first byte picks the environment; the rest is NUL-separated arguments.
  const std::uint8_t environment_bits = data[0];
  std::vector<std::string> words{"fuzz"};
  std::string current;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  words.push_back(std::move(current));
  std::vector<const char*> args;
  for (const std::string& word : words) {
    if (!is_valid_utf8(word)) return 0;  // refused before parsing
    args.push_back(word.c_str());
  }
  // The first byte's low bit says whether the experimental unlock is set.
  const CommandLineContext context{(environment_bits & 1) != 0, format_names()};
  const auto parsed = parse_command_line(args, context);
  if (!parsed) {
    require(!parsed.error().empty());
  } else if (parsed->help) {
    require(!help_text(args[0], context.formats).empty());
  } else {
    require(!parsed->settings.threads || *parsed->settings.threads > 0);
    require(parsed->settings.unlocked || !format_row(parsed->settings.format).name.experimental);
  }
  return 0;
}
