/*
 * Turns the argument list into run settings in stages. Scanner first splits the arguments into
 * name filters and per-option values, stopping at the first malformed argument. The later stages
 * each return the first refusal they find: the help request, the experimental switch and the
 * options it unlocks, then the valued options, then the plain flags. The table lists options in
 * Opt order because row_of indexes it by enum value. The later stages read only the Parsed record,
 * and apply_values reads settings.unlocked, so check_experimental must run before it.
 */
#include "command_line.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

namespace vorn_test::detail {
namespace {

// Each enumerator's value is the index of its row in options and of its slot in Parsed's
// per-option arrays.
enum class Opt : std::uint8_t {
  include_ignored,
  ignored,
  force_run_in_process,
  exclude_expected_failures,
  test,
  bench,
  list,
  fail_fast,
  help,
  logfile,
  no_capture,
  test_threads,
  skip,
  quiet,
  exact,
  color,
  format,
  show_output,
  experimental,
  report_time,
  ensure_time,
  shuffle,
  shuffle_seed,
  nocapture,
};

struct OptionRow {
  Opt id;
  char short_name;  // 0: none
  std::string_view long_name;
  std::string_view value_name;  // empty: a flag
  std::string_view help;
};

// Rows are listed in Opt order, which is also the order the help prints them and the order
// check_duplicates reports a repeat.
constexpr std::array<OptionRow, 24> options{{
    {Opt::include_ignored, 0, "include-ignored", "", "Run ignored and not ignored tests"},
    {Opt::ignored, 0, "ignored", "", "Run only ignored tests"},
    {Opt::force_run_in_process, 0, "force-run-in-process", "",
     "Run tests inside the process even where a failed check ends it (experimental)"},
    {Opt::exclude_expected_failures, 0, "exclude-expected-failures", "",
     "Leave out tests that expect a failure (experimental)"},
    {Opt::test, 0, "test", "", "Run tests and not benchmarks"},
    {Opt::bench, 0, "bench", "", "Run benchmarks instead of tests"},
    {Opt::list, 0, "list", "", "List all tests and benchmarks"},
    {Opt::fail_fast, 0, "fail-fast", "", "Don't start new tests after the first failure"},
    {Opt::help, 'h', "help", "", "Display this message"},
    {Opt::logfile, 0, "logfile", "PATH", "Write logs to the specified file (deprecated)"},
    {Opt::no_capture, 0, "no-capture", "",
     "don't capture stdout/stderr of each task, allow printing directly"},
    {Opt::test_threads, 0, "test-threads", "n_threads",
     "Number of threads used for running tests in parallel"},
    {Opt::skip, 0, "skip", "FILTER",
     "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    {Opt::quiet, 'q', "quiet", "",
     "Display one character per test instead of one line. Alias to --format=terse"},
    {Opt::exact, 0, "exact", "", "Exactly match filters rather than by substring"},
    {Opt::color, 0, "color", "auto|always|never",
     "Configure coloring of output: auto = colour when standard output is a terminal and "
     "output is captured (default); always = always colour; never = never colour"},
    {Opt::format, 0, "format", "pretty|terse|json|junit",
     "Configure formatting of output: pretty = one line per test (default); terse = one "
     "character per test; json = JSON Lines (experimental); junit = JUnit XML (experimental)"},
    {Opt::show_output, 0, "show-output", "", "Show captured stdout of successful tests"},
    {Opt::experimental, 'X', "", "FEATURE",
     "Enable experimental features; the one feature is: experimental"},
    {Opt::report_time, 0, "report-time", "", "Show the execution time of each test (experimental)"},
    {Opt::ensure_time, 0, "ensure-time", "",
     "Treat a test that exceeds its time limit as failed (experimental)"},
    {Opt::shuffle, 0, "shuffle", "", "Run tests in random order"},
    {Opt::shuffle_seed, 0, "shuffle-seed", "SEED",
     "Run tests in random order; seed the random number generator with SEED"},
    {Opt::nocapture, 0, "nocapture", "", ""},
}};

// Sizes Parsed's per-option arrays, so every option has a slot.
constexpr std::size_t option_count = options.size();

// Indexes by the enum's numeric value, which is correct only while options lists the rows in Opt
// order.
const OptionRow& row_of(Opt id) { return options[static_cast<std::size_t>(id)]; }

// Rows with an empty long name are skipped, so "--=x" (name "") matches nothing and is refused as
// Unrecognized option: ''.
const OptionRow* find_long(std::string_view name) {
  for (const auto& row : options) {
    if (!row.long_name.empty() && row.long_name == name) return &row;
  }
  return nullptr;
}

// Only a single byte can match; a multi-byte UTF-8 letter from a short group, such as "é", returns
// null and is refused as unrecognised.
const OptionRow* find_short(std::string_view letter) {
  if (letter.size() != 1) return nullptr;
  for (const auto& row : options) {
    if (row.short_name != 0 && row.short_name == letter[0]) return &row;
  }
  return nullptr;
}

// The option's name in messages: its long name, else its letter.
std::string display_name(const OptionRow& row) {
  // -X has no long name, so its messages say 'X'.
  return row.long_name.empty() ? std::string(1, row.short_name) : std::string(row.long_name);
}

// Gives the byte length of a UTF-8 sequence from its lead byte, for example 0xC3 gives 2. The
// input is already valid UTF-8, so any byte not matched here is taken as a four-byte lead.
std::size_t utf8_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte < 0x80) return 1;
  if ((byte & 0xe0) == 0xc0) return 2;
  if ((byte & 0xf0) == 0xe0) return 3;
  return 4;
}

// Raw scan result: values holds one string per use (empty for a flag), count tallies uses, and
// error holds the first refusal.
struct Parsed {
  std::array<std::vector<std::string>, option_count> values;  // one element per use
  std::array<std::size_t, option_count> count{};
  std::vector<std::string> filters;
  std::optional<std::string> error;

  // Flags push an empty string on each use, so a used flag also has a value; has tests the count
  // rather than the values.
  bool has(Opt id) const { return count[static_cast<std::size_t>(id)] > 0; }
  // Returns the first use's value, or null when the option was never given.
  const std::string* value(Opt id) const {
    const auto& list = values[static_cast<std::size_t>(id)];
    return list.empty() ? nullptr : &list.front();
  }
  void add(const OptionRow& row, std::string value) {
    ++count[static_cast<std::size_t>(row.id)];
    values[static_cast<std::size_t>(row.id)].push_back(std::move(value));
  }
};

// Walks args from index 1 (args[0] is the program name) and stops at the first refusal.
class Scanner {
 public:
  explicit Scanner(std::span<const char* const> args) : args_(args) {}

  Parsed scan() {
    for (index_ = 1; index_ < args_.size() && !parsed_.error; ++index_) {
      const std::string_view arg = args_[index_];
      // A lone "-" or any argument not starting with '-' is a filter. After "--", every argument
      // is a filter, even "--list".
      if (options_ended_ || arg.size() < 2 || arg[0] != '-') {
        parsed_.filters.emplace_back(arg);
      } else if (arg == "--") {
        options_ended_ = true;
      } else if (arg[1] == '-') {
        // "--h" has a one-letter name, so it is looked up by letter and means help.
        scan_long(arg.substr(2));
      } else {
        scan_short_group(arg.substr(1));
      }
    }
    // Repeats are checked only when scanning succeeded, so a scan refusal takes precedence over a
    // duplicate.
    if (!parsed_.error) check_duplicates();
    return std::move(parsed_);
  }

 private:
  void refuse(std::string message) { parsed_.error = std::move(message); }

  // Advances index_, so the consumed value is not scanned again as an argument.
  std::optional<std::string> next_argument() {
    if (index_ + 1 >= args_.size()) return std::nullopt;
    return std::string(args_[++index_]);
  }

  // "--color=never" takes its value after '='. "--color never" takes the next argument. "--color="
  // gives an empty value, and "--list=1" is refused because a flag takes no argument.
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

  // Letters are read one at a time. "-hq" adds help and then quiet. Once a letter takes a value,
  // the rest of the group is that value ("-Xexperimental"); if nothing is left, the next argument
  // is the value ("-qX experimental").
  void scan_short_group(std::string_view group) {
    while (!group.empty()) {
      const std::string_view letter = group.substr(0, utf8_length(group[0]));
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

  // Only --skip may repeat. Rows are walked in table order, so with two repeated options the one
  // listed first in options is named, whatever the argument order.
  void check_duplicates() {
    for (const auto& row : options) {
      if (row.id != Opt::skip && parsed_.has(row.id) &&
          parsed_.count[static_cast<std::size_t>(row.id)] > 1) {
        return refuse("Option '" + display_name(row) + "' given more than once");
      }
    }
  }

  // index_ is shared with next_argument, which moves it past a consumed value.
  std::span<const char* const> args_;
  std::size_t index_ = 1;
  // Set by "--"; from then on every argument is a filter.
  bool options_ended_ = false;
  Parsed parsed_;
};

std::string quoted_option(Opt id) { return "\"--" + std::string(row_of(id).long_name) + "\""; }

constexpr std::string_view unlock_switch = "-X experimental";

// Steps 4 and 5: the switch and the options it unlocks.
std::optional<std::string> check_experimental(const Parsed& parsed, const Environment& env,
                                              bool* unlocked) {
  *unlocked = false;
  // When -X is given, the gated options below are not checked and are all accepted.
  if (parsed.has(Opt::experimental)) {
    // An unset variable refuses -X. A set variable of any value, even empty, allows it.
    if (env("VORN_TEST_EXPERIMENTAL") == nullptr) {
      return "the option -X is accepted only by an experimental build (set "
             "VORN_TEST_EXPERIMENTAL)";
    }
    // Non-null because -X always carries a value once it is counted.
    const std::string& feature = *parsed.value(Opt::experimental);
    if (feature != "experimental") {
      return "the value '" + feature + "' of option -X is not recognised (expected experimental)";
    }
    *unlocked = true;
    return std::nullopt;
  }
  // Without -X, the first gated option in this list order is refused, whatever order the arguments
  // came in.
  for (Opt id : {Opt::force_run_in_process, Opt::exclude_expected_failures, Opt::fail_fast,
                 Opt::report_time, Opt::ensure_time, Opt::shuffle, Opt::shuffle_seed}) {
    if (parsed.has(id)) {
      return "the option " + quoted_option(id) + " is accepted only together with " +
             std::string(unlock_switch);
    }
  }
  return std::nullopt;
}

// The checks run in a fixed order, and the first failure is returned. For example, "--shuffle-seed
// x --ignored --include-ignored" reports the seed, not the conflict.
std::optional<std::string> apply_values(const Parsed& parsed, RunSettings& settings) {
  if (const std::string* seed = parsed.value(Opt::shuffle_seed)) {
    const ParsedNumber number = parse_unsigned(*seed);
    if (!number.error.empty()) {
      return "argument for --shuffle-seed must be a number (error: " + std::string(number.error) +
             ")";
    }
    settings.shuffle_seed = number.value;
  }
  if (parsed.has(Opt::include_ignored) && parsed.has(Opt::ignored)) {
    return "the options --include-ignored and --ignored are mutually exclusive";
  }
  if (const std::string* threads = parsed.value(Opt::test_threads)) {
    const ParsedNumber number = parse_unsigned(*threads);
    if (!number.error.empty()) {
      return "argument for --test-threads must be a number > 0 (error: " +
             std::string(number.error) + ")";
    }
    // "0" parses cleanly, so zero needs its own refusal.
    if (number.value == 0) return "argument for --test-threads must not be 0";
    settings.threads = static_cast<std::size_t>(number.value);
  }
  if (const std::string* colour = parsed.value(Opt::color)) {
    if (*colour == "auto") {
      settings.colour = ColourChoice::automatic;
    } else if (*colour == "always") {
      settings.colour = ColourChoice::always;
    } else if (*colour == "never") {
      settings.colour = ColourChoice::never;
    } else {
      return "argument for --color must be auto, always, or never (was " + *colour + ")";
    }
  }
  // An explicit --format overrides --quiet: "-q --format pretty" gives pretty.
  if (const std::string* format = parsed.value(Opt::format)) {
    if (*format == "pretty") {
      settings.format = Format::pretty;
    } else if (*format == "terse") {
      settings.format = Format::terse;
    } else if (*format == "json" || *format == "junit") {
      // Reads unlocked, which check_experimental set earlier in parse_command_line.
      if (!settings.unlocked) {
        return "the format \"" + *format + "\" is accepted only together with " +
               std::string(unlock_switch);
      }
      settings.format = *format == "json" ? Format::json : Format::junit;
    } else {
      return "argument for --format must be pretty, terse, json or junit (was " + *format + ")";
    }
  } else if (parsed.has(Opt::quiet)) {
    settings.format = Format::terse;
  }
  return std::nullopt;
}

// Runs only after every refusal check has passed, so it cannot fail.
void apply_flags(const Parsed& parsed, const Environment& env, RunSettings& settings) {
  settings.filters = parsed.filters;
  settings.skip = parsed.values[static_cast<std::size_t>(Opt::skip)];
  settings.exact = parsed.has(Opt::exact);
  if (parsed.has(Opt::include_ignored)) settings.ignored = IgnoredTests::include;
  // Both flags together were refused in apply_values, so at most one of these assignments applies.
  if (parsed.has(Opt::ignored)) settings.ignored = IgnoredTests::only;
  settings.run_benchmarks = parsed.has(Opt::bench);
  // "--bench" alone turns tests off, and "--bench --test" runs both.
  settings.run_tests = !parsed.has(Opt::bench) || parsed.has(Opt::test);
  settings.list = parsed.has(Opt::list);
  const char* nocapture = env("VORN_TEST_NOCAPTURE");
  settings.capture = !parsed.has(Opt::no_capture) && !parsed.has(Opt::nocapture) &&
                     (nocapture == nullptr || std::string_view(nocapture) == "0");
  settings.show_output = parsed.has(Opt::show_output);
  if (const std::string* path = parsed.value(Opt::logfile)) settings.logfile = *path;
  settings.force_run_in_process = parsed.has(Opt::force_run_in_process);
  settings.exclude_expected_failures = parsed.has(Opt::exclude_expected_failures);
  settings.fail_fast = parsed.has(Opt::fail_fast);
  settings.report_time = parsed.has(Opt::report_time);
  settings.ensure_time = parsed.has(Opt::ensure_time);
  // A seed implies shuffling even without --shuffle.
  settings.shuffle = parsed.has(Opt::shuffle) || parsed.has(Opt::shuffle_seed);
}

}  // namespace

Environment process_environment() {
  return [](const char* name) { return std::getenv(name); };
}

// "+42" gives 42. "+" alone and "-1" give invalid digit.
ParsedNumber parse_unsigned(std::string_view text) noexcept {
  if (text.empty()) return {0, "cannot parse integer from empty string"};
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty()) return {0, "invalid digit found in string"};
  }
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return {0, "invalid digit found in string"};
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checks for overflow before multiplying. For "18446744073709551616", the value before the
    // last digit is 1844674407370955161, and (UINT64_MAX - 6) / 10 is 1844674407370955160, so the
    // number is too large. For a final 5, the bound is 1844674407370955161, which is not exceeded,
    // so the result is UINT64_MAX.
    if (value > (UINT64_MAX - digit) / 10) return {0, "number too large to fit in target type"};
    value = value * 10 + digit;
  }
  return {value, {}};
}

// The stages run in this order: scan, help, experimental check, values, flags. Help is returned
// before any later check, so "-h --color=bad" gives help and not a refusal.
CommandLine parse_command_line(std::span<const char* const> args, const Environment& env) {
  CommandLine result;
  // Returns a copy of result with the refusal set, so each refusing step can return it directly.
  const auto refuse = [&](std::string message) {
    result.action = CommandLine::Action::refuse;
    result.refusal = std::move(message);
    return result;
  };
  Parsed parsed = Scanner(args).scan();
  if (parsed.error) return refuse(std::move(*parsed.error));
  if (parsed.has(Opt::help)) {
    result.action = CommandLine::Action::help;
    return result;
  }
  if (auto refusal = check_experimental(parsed, env, &result.settings.unlocked)) {
    return refuse(std::move(*refusal));
  }
  if (auto refusal = apply_values(parsed, result.settings)) return refuse(std::move(*refusal));
  apply_flags(parsed, env, result.settings);
  result.logfile_warning = result.settings.logfile.has_value();
  return result;
}

// The left column shows the short form, long form and value name, padded to column 36.
// "--include-ignored" fills 25 of the 36 characters and is padded. "--exclude-expected-failures"
// fills 35, and 35 + 2 exceeds 36, so its help starts on the next line after 36 spaces.
std::string help_text(std::string_view program) {
  std::string out = "Usage: " + std::string(program) + " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  constexpr std::size_t help_column = 36;
  for (const auto& row : options) {
    // The nocapture alias is accepted but left out of the help.
    if (row.id == Opt::nocapture) continue;
    std::string left = row.short_name != 0 ? std::string("    -") + row.short_name : "      ";
    if (!row.long_name.empty()) {
      left += row.short_name != 0 ? ", --" : "  --";
      left += row.long_name;
    }
    if (!row.value_name.empty()) left += " " + std::string(row.value_name);
    if (left.size() + 2 > help_column) {
      out += left + "\n" + std::string(help_column, ' ');
    } else {
      out += left + std::string(help_column - left.size(), ' ');
    }
    out += std::string(row.help) + "\n";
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
