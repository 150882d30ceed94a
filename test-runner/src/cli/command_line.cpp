/*
 * Turns the argument words into a CommandLine. Scanner splits them into option uses and filters;
 * parse_command_line then stops early for help, checks the experimental switch, converts option
 * values into RunSettings, and copies the flags. Each stage returns its first refusal as an error
 * string, and a later stage runs only when the earlier ones succeeded. option_rows drives lookup,
 * flag setting, duplicate checks and the help listing, so a new row reaches all of them.
 */
#include "cli/command_line.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "cli/option_table.hpp"
#include "platform/text_number.hpp"
#include "platform/utf8.hpp"

namespace vorn_test::detail {
namespace {

// Parsed indexes its arrays by the Opt value, so every Opt must convert to an index below this
// count.
constexpr std::size_t option_count = option_rows.size();

const OptionRow* find_long(std::string_view name) {
  for (const auto& row : option_rows) {
    // The empty check matters for "--=x": the name is empty and must not match a row that has only
    // a letter.
    if (!row.long_name.empty() && row.long_name == name) return &row;
  }
  return nullptr;
}

const OptionRow* find_short(std::string_view letter) {
  // scan_short_group can pass a multi-byte UTF-8 letter; such a letter never matches, because
  // short_name is one char.
  if (letter.size() != 1) return nullptr;
  for (const auto& row : option_rows) {
    if (row.short_name != 0 && row.short_name == letter[0]) return &row;
  }
  return nullptr;
}

// The option's name in messages: its long name, else its letter.
std::string display_name(const OptionRow& row) {
  return row.long_name.empty() ? std::string(1, row.short_name) : std::string(row.long_name);
}

struct Parsed {
  // Each use is kept in order; value() reads only the first, while skip reads the whole list.
  std::array<std::vector<std::string>, option_count> values;  // one element per use
  std::array<std::size_t, option_count> count{};
  std::vector<std::string> filters;

  // count is kept apart from values so a flag that carries no value still shows as present.
  bool has(Opt id) const { return count[static_cast<std::size_t>(id)] > 0; }
  const std::string* value(Opt id) const {
    const auto& list = values[static_cast<std::size_t>(id)];
    return list.empty() ? nullptr : &list.front();
  }
  void add(const OptionRow& row, std::string value) {
    ++count[static_cast<std::size_t>(row.id)];
    values[static_cast<std::size_t>(row.id)].push_back(std::move(value));
  }
};

class Scanner {
 public:
  explicit Scanner(std::span<const char* const> args) : args_(args) {}

  std::expected<Parsed, std::string> scan() {
    // Index 0 is the program name. next_argument advances index_, so a consumed value word is not
    // scanned again.
    for (index_ = 1; index_ < args_.size() && !refusal_; ++index_) {
      const std::string_view arg = args_[index_];
      // A lone "-", an empty word, any word not starting with '-', and every word after "--"
      // become filters.
      if (options_ended_ || arg.size() < 2 || arg[0] != '-') {
        parsed_.filters.emplace_back(arg);
      } else if (arg == "--") {
        options_ended_ = true;
      } else if (arg[1] == '-') {
        scan_long(arg.substr(2));
      } else {
        scan_short_group(arg.substr(1));
      }
    }
    // Duplicates are checked only after a complete scan, so a scan refusal is reported first.
    if (!refusal_) check_duplicates();
    if (refusal_) return std::unexpected(std::move(*refusal_));
    return std::move(parsed_);
  }

 private:
  void refuse(std::string message) { refusal_ = std::move(message); }

  std::optional<std::string> next_argument() {
    if (index_ + 1 >= args_.size()) return std::nullopt;
    return std::string(args_[++index_]);
  }

  // "--format=json" gives name "format" and value "json"; "--format json" takes the next word; a
  // one-character name such as "--q" is looked up as a letter.
  void scan_long(std::string_view body) {
    const auto equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const OptionRow* row = name.size() == 1 ? find_short(name) : find_long(name);
    if (row == nullptr) return refuse("Unrecognized option: '" + std::string(name) + "'");
    if (row->value_name.empty()) {
      if (equals != std::string_view::npos) {
        return refuse("Option '" + std::string(name) + "' does not take an argument");
      }
      return parsed_.add(*row, {});
    }
    if (equals != std::string_view::npos)
      return parsed_.add(*row, std::string(body.substr(equals + 1)));
    auto value = next_argument();
    if (!value) return refuse("Argument to option '" + std::string(name) + "' missing");
    parsed_.add(*row, std::move(*value));
  }

  // Flag letters stack; the first letter that takes a value consumes the rest of the word. For
  // "-xyz", with x a flag and y taking a value, x is added and y gets "z"; if y were last, it
  // would take the next word.
  void scan_short_group(std::string_view group) {
    while (!group.empty()) {
      const std::string_view letter =
          group.substr(0, std::max<std::size_t>(1, utf8_sequence_length(group[0])));
      group.remove_prefix(letter.size());
      const OptionRow* row = find_short(letter);
      if (row == nullptr) return refuse("Unrecognized option: '" + std::string(letter) + "'");
      if (row->value_name.empty()) {
        parsed_.add(*row, {});
        continue;
      }
      if (!group.empty()) return parsed_.add(*row, std::string(group));
      auto value = next_argument();
      if (!value) return refuse("Argument to option '" + std::string(letter) + "' missing");
      return parsed_.add(*row, std::move(*value));
    }
  }

  void check_duplicates() {
    for (const auto& row : option_rows) {
      // skip is exempt because each use adds another pattern.
      if (row.id != Opt::skip && parsed_.has(row.id) &&
          parsed_.count[static_cast<std::size_t>(row.id)] > 1) {
        return refuse("Option '" + display_name(row) + "' given more than once");
      }
    }
  }

  std::span<const char* const> args_;
  std::size_t index_ = 1;
  bool options_ended_ = false;
  Parsed parsed_;
  std::optional<std::string> refusal_;  // the first refusal ends the scan
};

std::string quoted_option(Opt id) { return "\"--" + std::string(row_of(id).long_name) + "\""; }

constexpr std::string_view unlock_switch = "-X experimental";

// Steps 4 and 5: the switch and the options it unlocks; whether unlocked.
std::expected<bool, std::string> check_experimental(const Parsed& parsed,
                                                    const CommandLineContext& context) {
  // When the switch is present and valid, every experimental option is allowed, so the row check
  // below runs only without it.
  if (parsed.has(Opt::experimental)) {
    if (!context.experimental_build) {
      return std::unexpected(
          "the option -X is accepted only by an experimental build (set "
          "VORN_TEST_EXPERIMENTAL)");
    }
    // has() implies at least one stored value, so the dereference is never of null.
    const std::string& feature = *parsed.value(Opt::experimental);
    if (feature != "experimental") {
      return std::unexpected("the value '" + feature +
                             "' of option -X is not recognised (expected experimental)");
    }
    return true;
  }
  for (const OptionRow& row : option_rows) {
    if (row.experimental && parsed.has(row.id)) {
      return std::unexpected("the option " + quoted_option(row.id) +
                             " is accepted only together with " + std::string(unlock_switch));
    }
  }
  return false;
}

std::expected<std::string_view, std::string> format_named(const std::string& given,
                                                          const CommandLineContext& context,
                                                          bool unlocked) {
  for (const FormatName& format : context.formats) {
    if (format.name != given) continue;
    // A known name refused for lack of the switch gets its own message; an unknown name falls
    // through to the list of valid names.
    if (format.experimental && !unlocked) {
      return std::unexpected("the format \"" + given + "\" is accepted only together with " +
                             std::string(unlock_switch));
    }
    return format.name;
  }
  return std::unexpected(format_refusal(context.formats, given));
}

std::expected<void, std::string> apply_values(const Parsed& parsed,
                                              const CommandLineContext& context,
                                              RunSettings& settings) {
  // The checks run in this order, so when several values are wrong only the first is reported.
  if (const std::string* seed = parsed.value(Opt::shuffle_seed)) {
    const auto number = parse_unsigned(*seed);
    if (!number) {
      return std::unexpected("argument for --shuffle-seed must be a number (error: " +
                             std::string(number.error()) + ")");
    }
    settings.shuffle_seed = *number;
  }
  if (parsed.has(Opt::include_ignored) && parsed.has(Opt::ignored)) {
    return std::unexpected("the options --include-ignored and --ignored are mutually exclusive");
  }
  if (const std::string* threads = parsed.value(Opt::test_threads)) {
    const auto number = parse_unsigned(*threads);
    if (!number) {
      return std::unexpected("argument for --test-threads must be a number > 0 (error: " +
                             std::string(number.error()) + ")");
    }
    // parse_unsigned accepts "0", so zero is refused separately.
    if (*number == 0) return std::unexpected("argument for --test-threads must not be 0");
    settings.threads = static_cast<std::size_t>(*number);
  }
  if (const std::string* colour = parsed.value(Opt::color)) {
    if (*colour == "auto") {
      settings.colour = ColourChoice::automatic;
    } else if (*colour == "always") {
      settings.colour = ColourChoice::always;
    } else if (*colour == "never") {
      settings.colour = ColourChoice::never;
    } else {
      return std::unexpected("argument for --color must be auto, always, or never (was " + *colour +
                             ")");
    }
  }
  if (const std::string* format = parsed.value(Opt::format)) {
    auto named = format_named(*format, context, settings.unlocked);
    if (!named) return std::unexpected(std::move(named.error()));
    settings.format = *named;
  } else if (parsed.has(Opt::quiet)) {
    settings.format = "terse";
  }
  return {};
}

void apply_flags(const Parsed& parsed, RunSettings& settings) {
  for (const OptionRow& row : option_rows) {
    // Each row with a sets member writes true or false, so a flag not given sets its field to
    // false, whatever it held before.
    if (row.sets != nullptr) settings.*row.sets = parsed.has(row.id);
  }
  settings.filters = parsed.filters;
  settings.skip = parsed.values[static_cast<std::size_t>(Opt::skip)];
  if (parsed.has(Opt::include_ignored)) settings.ignored = IgnoredTests::include;
  if (parsed.has(Opt::ignored)) settings.ignored = IgnoredTests::only;
  // Tests are skipped only when --bench is given without --test.
  settings.run_tests = !parsed.has(Opt::bench) || parsed.has(Opt::test);
  // Either spelling turns capture off.
  settings.capture = !parsed.has(Opt::no_capture) && !parsed.has(Opt::nocapture);
  if (const std::string* path = parsed.value(Opt::logfile)) settings.logfile = *path;
  // A seed implies shuffling even without --shuffle.
  if (parsed.has(Opt::shuffle_seed)) settings.shuffle = true;
}

// The --format row of the help: the format names and what each is.
std::pair<std::string, std::string> format_help(std::span<const FormatName> formats) {
  std::string value;
  std::string help = "Configure formatting of output:";
  for (const FormatName& format : formats) {
    // For formats a and b the value becomes "a|b" and the help reads "Configure formatting of
    // output: a = ...; b = ...".
    if (!value.empty()) value += '|';
    value += format.name;
    help += (&format == formats.data() ? " " : "; ") + std::string(format.name) + " = " +
            std::string(format.description) + (format.experimental ? " (experimental)" : "");
  }
  return {value, help};
}

}  // namespace

std::expected<CommandLine, std::string> parse_command_line(std::span<const char* const> args,
                                                           const CommandLineContext& context) {
  auto scanned = Scanner(args).scan();
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  const Parsed& parsed = *scanned;
  CommandLine result;
  if (parsed.has(Opt::help)) {
    result.help = true;
    // Returns before the experimental and value checks, so bad values given beside --help are not
    // reported; scan refusals still are.
    return result;
  }
  const auto unlocked = check_experimental(parsed, context);
  if (!unlocked) return std::unexpected(unlocked.error());
  result.settings.unlocked = *unlocked;
  if (auto applied = apply_values(parsed, context, result.settings); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  apply_flags(parsed, result.settings);
  // Set whenever --logfile was given.
  result.logfile_warning = result.settings.logfile.has_value();
  return result;
}

std::string format_refusal(std::span<const FormatName> formats, std::string_view given) {
  std::string names;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // Three names a, b, c give "a, b or c"; a single name stands alone.
    if (i > 0) names += i + 1 == formats.size() ? " or " : ", ";
    names += formats[i].name;
  }
  return "argument for --format must be " + names + " (was " + std::string(given) + ")";
}

std::string help_text(std::string_view program, std::span<const FormatName> formats) {
  const auto [format_value, format_text] = format_help(formats);
  std::string out = "Usage: " + std::string(program) + " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  constexpr std::size_t help_column = 36;
  for (const auto& row : option_rows) {
    // nocapture is left out of the listing; apply_flags gives it the same effect as no_capture.
    if (row.id == Opt::nocapture) continue;
    // Rows without a letter get six spaces so their "--" lines up with "    -q, --".
    std::string left = row.short_name != 0 ? std::string("    -") + row.short_name : "      ";
    if (!row.long_name.empty()) {
      left += row.short_name != 0 ? ", --" : "  --";
      left += row.long_name;
    }
    const bool is_format = row.id == Opt::format;
    const std::string_view value_name = is_format ? std::string_view(format_value) : row.value_name;
    if (!value_name.empty()) left += " " + std::string(value_name);
    // The help text starts at column 36; when the left part plus a two-space gap exceeds that, as
    // a 35-character left part does (37 > 36), the help moves to the next line, indented to the
    // column.
    if (left.size() + 2 > help_column) {
      out += left + "\n" + std::string(help_column, ' ');
    } else {
      out += left + std::string(help_column - left.size(), ' ');
    }
    out += std::string(is_format ? std::string_view(format_text) : row.help) + "\n";
  }
  out += R"(
The FILTER string is tested against the name of every test, and only the
tests whose names contain the filter are run. Several filters may be given;
a test runs when its name contains any of them. With --exact a filter must
equal the whole name.

By default, tests run in parallel on as many threads as the process may use.
--test-threads or the VORN_TEST_THREADS environment variable sets the number;
set it to 1 to run one test at a time.

By default, tests start in alphabetical order of their names. --shuffle (or
VORN_TEST_SHUFFLE) starts them in a random order instead; --shuffle-seed (or
VORN_TEST_SHUFFLE_SEED) fixes that order. Both are experimental.

All tests have their standard output and standard error (std::cout,
std::cerr and std::clog) captured by default. --no-capture, or
VORN_TEST_NOCAPTURE set to a value other than "0", lets them print directly.

Tests are entries of the static test table that the program hands to the
runner:
    kind TestKind::unit                 marks a test; the runner knows no
                                        benchmarks, so none is ever listed
    expected_failure Mode::any          marks a test that passes only when it
                                        fails a check; Mode::with_message also
                                        requires the text in the failure
    ignore {true, "reason"}             marks a test that is ignored unless
                                        --ignored or --include-ignored is given
)";
  return out;
}

}  // namespace vorn_test::detail
