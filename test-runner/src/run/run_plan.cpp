/*
 * Turns command-line settings and environment variables into a RunPlan, refusing a bad value with
 * a message that names the variable, its value and what it should be. Planner reads variables only
 * through an Environment function, so a caller can pass its own. plan_run fixes capture, filter,
 * shard and colour first and returns early for a list run, before report files, threads, shuffle,
 * time limits, repeats and skip status are read. check_run then refuses combinations that a plan
 * cannot honour, and child_request parses the request a process-mode child receives.
 */
#include "run/run_plan.hpp"

#include <limits.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/exit_status.hpp"
#include "platform/text_number.hpp"
#include "platform/utf8.hpp"
#include "run/outcome_channel.hpp"
#include "run/shuffle.hpp"

namespace vorn_test::detail {
namespace {

// 2 MiB, used when VORN_MIN_STACK is unset, starts with '+', or is not a number.
constexpr std::size_t default_stack_size = 2 * 1024 * 1024;

#if defined(__cpp_exceptions)
// Whether a failed check can unwind; without exceptions a failed check ends the process, so such
// builds always use process mode.
constexpr bool checks_unwind = true;
#else
constexpr bool checks_unwind = false;
#endif

// A variable set to anything but "0".
bool switched_on(const char* value) { return value != nullptr && std::string_view(value) != "0"; }

std::string bad_value(std::string_view name, const char* value, std::string_view expected) {
  // Example: VORN_TEST_THREADS=0 gives "VORN_TEST_THREADS is `0`, should be a positive integer".
  return std::string(name) + " is `" + lossy_utf8(value) + "`, should be " + std::string(expected);
}

class Planner {
 public:
  Planner(const Environment& environment, const CgroupPaths& cgroup)
      : environment_(environment), cgroup_(cgroup) {}

  std::expected<std::size_t, std::string> thread_count(const RunSettings& settings) const {
    // Order: the command line, then VORN_TEST_THREADS, then the available parallelism under
    // cgroup; a zero or unparsable value is refused rather than falling back.
    if (settings.threads) return *settings.threads;
    const char* value = environment_("VORN_TEST_THREADS");
    if (value == nullptr) return available_parallelism(cgroup_);
    const auto number = parse_unsigned(value);
    if (number && *number > 0) return static_cast<std::size_t>(*number);
    return std::unexpected(bad_value("VORN_TEST_THREADS", value, "a positive integer"));
  }

  // The seed of a shuffled run, from the command line or the environment;
  // nullopt for a run in table order.
  std::expected<std::optional<std::uint64_t>, std::string> shuffle_seed(
      const RunSettings& settings) const {
    // Without unlocked no run is shuffled, whatever the environment says. Otherwise an explicit
    // seed beats --shuffle, which beats VORN_TEST_SHUFFLE_SEED, which beats VORN_TEST_SHUFFLE; the
    // two draw_seed paths make a fresh seed.
    if (!settings.unlocked) return std::nullopt;
    if (settings.shuffle_seed) return settings.shuffle_seed;
    if (settings.shuffle) return draw_seed();
    if (const char* seed = environment_("VORN_TEST_SHUFFLE_SEED")) {
      const auto number = parse_unsigned(seed);
      if (number) return *number;
      return std::unexpected(bad_value("VORN_TEST_SHUFFLE_SEED", seed, "a number"));
    }
    if (switched_on(environment_("VORN_TEST_SHUFFLE"))) return draw_seed();
    return std::nullopt;
  }

  std::expected<std::optional<TimeLimits>, std::string> time_limits(
      const RunSettings& settings) const {
    // Time limits come only when the settings ask for them, and then only from
    // VORN_TEST_TIME_UNIT, which is handed to parse_time_limits even when unset (as null).
    if (!settings.ensure_time) return std::nullopt;
    const char* value = environment_("VORN_TEST_TIME_UNIT");
    if (auto limits = parse_time_limits(value)) return *limits;
    return std::unexpected(bad_value("VORN_TEST_TIME_UNIT", value,
                                     "WARN_MS,CRITICAL_MS: two positive numbers of milliseconds, "
                                     "the first not above the second"));
  }

  std::size_t stack_size() const {
    const char* value = environment_("VORN_MIN_STACK");
    // A leading '+' or an unparsable value falls back to the default instead of being refused.
    if (value == nullptr || value[0] == '+') return default_stack_size;
    const auto number = parse_unsigned(value);
    if (!number) return default_stack_size;
    // Below this not even the runner's own frames fit.
    const std::size_t smallest = std::max<std::size_t>(PTHREAD_STACK_MIN, 64 * 1024);
    // Example: VORN_MIN_STACK=4096 gives the larger of PTHREAD_STACK_MIN and 65536, so at least 64
    // KiB.
    return std::max<std::size_t>(static_cast<std::size_t>(*number), smallest);
  }

  // TEST_TOTAL_SHARDS and TEST_SHARD_INDEX, else their GTEST_ names.
  std::expected<std::optional<Shard>, std::string> shard() const {
    // The TEST_ pair is tried first; a pair with neither variable set is skipped, so the GTEST_
    // names count only when both TEST_ names are unset.
    for (const auto& [total_name, index_name] :
         {std::pair{"TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX"},
          std::pair{"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"}}) {
      const char* total = environment_(total_name);
      const char* index = environment_(index_name);
      if (total == nullptr && index == nullptr) continue;
      if (total == nullptr || index == nullptr) {
        return std::unexpected(std::string(total == nullptr ? total_name : index_name) +
                               " is unset, should be set together with " +
                               (total == nullptr ? index_name : total_name));
      }
      const auto count = parse_unsigned(total);
      if (!count || *count == 0) {
        return std::unexpected(bad_value(total_name, total, "a positive integer"));
      }
      const auto at = parse_unsigned(index);
      // The index must lie below the count; for example a total of 4 allows indexes 0 to 3.
      if (!at || *at >= *count) {
        return std::unexpected(bad_value(
            index_name, index, "a number below " + std::string(total_name) + " (" + total + ")"));
      }
      return Shard{static_cast<std::size_t>(*at), static_cast<std::size_t>(*count)};
    }
    return std::nullopt;
  }

  // VORN_TEST_OUTPUT=FORMAT:PATH[,FORMAT:PATH...], then XML_OUTPUT_FILE as junit.
  std::expected<std::vector<ReportFileRequest>, std::string> report_files() const {
    std::vector<ReportFileRequest> files;
    if (const char* value = environment_("VORN_TEST_OUTPUT")) {
      std::string_view rest = value;
      while (true) {
        // Items split at commas and each item at its first colon, so a path may hold colons but
        // not commas; junit:out/r.xml gives format junit and path out/r.xml.
        const std::string_view item = rest.substr(0, rest.find(','));
        const auto colon = item.find(':');
        // Refused: a missing colon, an empty format or an empty path; an empty value, an empty
        // item or a trailing comma fails here too.
        if (colon == 0 || colon == std::string_view::npos || colon + 1 == item.size()) {
          return std::unexpected(bad_value("VORN_TEST_OUTPUT", value,
                                           "FORMAT:PATH[,FORMAT:PATH...], as in junit:report.xml"));
        }
        files.push_back({std::string(item.substr(0, colon)), std::string(item.substr(colon + 1))});
        // The last item spans all that is left; otherwise the item and its comma are skipped.
        if (item.size() == rest.size()) break;
        rest.remove_prefix(item.size() + 1);
      }
    }
    // XML_OUTPUT_FILE adds a junit report after those of VORN_TEST_OUTPUT; an empty value adds
    // none.
    if (const char* path = environment_("XML_OUTPUT_FILE"); path != nullptr && *path != 0) {
      files.push_back({"junit", path});
    }
    return files;
  }

  std::optional<std::string> path(const char* name) const {
    const char* value = environment_(name);
    if (value == nullptr || *value == 0) return std::nullopt;
    return std::string(value);
  }

  // VORN_TEST_REPEAT: N passes, or `until-failure`.
  std::expected<Repeat, std::string> repeat() const {
    const char* value = environment_("VORN_TEST_REPEAT");
    if (value == nullptr) return Repeat{};
    // until-failure gives passes 1 with until_failure set; a number must be positive, so 0 is
    // refused.
    if (std::string_view(value) == "until-failure") return Repeat{1, true};
    const auto number = parse_unsigned(value);
    if (number && *number > 0) return Repeat{static_cast<std::size_t>(*number), false};
    return std::unexpected(
        bad_value("VORN_TEST_REPEAT", value, "a positive integer or `until-failure`"));
  }

  // VORN_TEST_SKIP_STATUS: the exit status of a run whose every selected
  // test was ignored (CTest's SKIP_RETURN_CODE); unset, 0.
  std::expected<std::optional<int>, std::string> skip_status() const {
    const char* value = environment_("VORN_TEST_SKIP_STATUS");
    if (value == nullptr) return std::nullopt;
    const auto number = parse_unsigned(value);
    // The status must be from 1 to 255 and differ from failure_status, so a run of ignored tests
    // never exits with the failure status.
    if (number && *number >= 1 && *number <= 255 && *number != failure_status) {
      return static_cast<int>(*number);
    }
    return std::unexpected(
        bad_value("VORN_TEST_SKIP_STATUS", value, "an exit status from 1 to 255 other than 101"));
  }

  bool break_on_failure() const { return switched_on(environment_("VORN_TEST_BREAK")); }
  bool backtrace() const { return switched_on(environment_("VORN_BACKTRACE")); }

  // Builds without exceptions cannot survive a failed check in the runner's
  // process; VORN_TEST_PROCESSES asks for children in any build.
  bool process_mode(const RunSettings& settings) const {
    if (settings.force_run_in_process) return false;
    // A forced in-process run wins; otherwise a build whose checks cannot unwind always uses
    // children, and other builds only with VORN_TEST_PROCESSES set to anything but "0".
    return !checks_unwind || switched_on(environment_("VORN_TEST_PROCESSES"));
  }

  std::optional<std::expected<ChildRequest, std::string>> child_request() const {
    // The value is PARENT:TOKEN:TEST; TEST is everything after the second colon, so a test name
    // may itself contain colons.
    const char* value = environment_(child_variable.data());
    if (value == nullptr) return std::nullopt;
    const std::string_view text = value;
    const auto first = text.find(':');
    const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
    const auto parent = parse_unsigned(text.substr(0, first));
    const std::string_view token = second == std::string_view::npos
                                       ? std::string_view()
                                       : text.substr(first + 1, second - first - 1);
    // A zero or unparsable parent, or a token that is not 32 lowercase hex digits, refuses the
    // request; a missing second colon leaves the token empty and so refuses it too.
    if (!parent || *parent == 0 || !is_child_token(token)) {
      return std::unexpected(std::string(child_variable) + " is set (to `" + lossy_utf8(text) +
                             "`), but not by a test runner in process mode: no test runs; unset " +
                             std::string(child_variable) + " to run the tests");
    }
    // The child takes its stack size, backtrace and break-on-failure setting from its own
    // environment, read as for a normal run.
    return ChildRequest{.parent = static_cast<long>(*parent),
                        .token = std::string(token),
                        .test = std::string(text.substr(second + 1)),
                        .stack_size = stack_size(),
                        .backtrace = backtrace(),
                        .break_on_failure = break_on_failure()};
  }
  bool capture_off() const { return switched_on(environment_("VORN_TEST_NOCAPTURE")); }

  // Colour unless asked for none; by default only on a terminal that shows
  // the report as it comes, which capture off would interleave.
  static bool colour(const RunSettings& settings, const PlanContext& context) {
    switch (settings.colour) {
      case ColourChoice::never: return false;
      case ColourChoice::always: return true;
      // Automatic colour needs both capture on and a terminal on standard output.
      case ColourChoice::automatic: return settings.capture && context.stdout_is_terminal;
    }
    return false;
  }

 private:
  const Environment& environment_;
  const CgroupPaths& cgroup_;
};

const MachineFormat* machine_format_named(const PlanContext& context, std::string_view name) {
  for (const MachineFormat& format : context.machine_formats) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

std::string machine_format_list(const PlanContext& context) {
  std::string names;
  for (const MachineFormat& format : context.machine_formats) {
    if (!names.empty()) names += ", ";
    names += format.name;
  }
  return names;
}

}  // namespace

Environment process_environment() {
  // The lambda calls std::getenv on each use, so it sees the environment as it is at that moment.
  return [](const char* name) { return std::getenv(name); };
}

bool experimental_build(const Environment& environment) {
  return environment("VORN_TEST_EXPERIMENTAL") != nullptr;
}

// Builds the NAME=PARENT:TOKEN:TEST assignment that child_request parses back.
std::string child_assignment(long parent, std::string_view token, std::string_view test) {
  return std::string(child_variable) + '=' + std::to_string(parent) + ':' + std::string(token) +
         ':' + std::string(test);
}

std::optional<std::expected<ChildRequest, std::string>> child_request(
    const Environment& environment) {
  // Reading a child request uses no cgroup paths, so default ones are passed.
  return Planner(environment, CgroupPaths{}).child_request();
}

std::expected<RunPlan, std::string> plan_run(RunSettings settings, const Environment& environment,
                                             const CgroupPaths& cgroup,
                                             const PlanContext& context) {
  const Planner planner(environment, cgroup);
  RunPlan plan;
  // Capture and the required filter are set in settings before colour is chosen, since automatic
  // colour depends on capture.
  if (planner.capture_off()) settings.capture = false;
  settings.required_filter = planner.path("TESTBRIDGE_TEST_ONLY");
  auto shard = planner.shard();
  if (!shard) return std::unexpected(std::move(shard.error()));
  settings.shard = *shard;
  plan.colour = Planner::colour(settings, context);
  if (const char* term = environment("TERM")) plan.term = term;
  plan.machine_document = machine_format_named(context, settings.format);
  plan.settings = std::move(settings);
  plan.shard_status_file = planner.path("TEST_SHARD_STATUS_FILE");
  plan.premature_exit_file = planner.path("TEST_PREMATURE_EXIT_FILE");
  // A list run needs none of the rest, so bad values of the later variables do not stop a listing.
  if (plan.settings.list) return plan;
  auto files = planner.report_files();
  if (!files) return std::unexpected(std::move(files.error()));
  plan.report_files = std::move(*files);
  auto threads = planner.thread_count(plan.settings);
  if (!threads) return std::unexpected(std::move(threads.error()));
  plan.threads = *threads;
  auto seed = planner.shuffle_seed(plan.settings);
  if (!seed) return std::unexpected(std::move(seed.error()));
  plan.shuffle_seed = *seed;
  // A seed is drawn anew for each pass only when it came from a draw, not from the command line or
  // VORN_TEST_SHUFFLE_SEED.
  plan.seed_per_pass = plan.shuffle_seed && !plan.settings.shuffle_seed &&
                       environment("VORN_TEST_SHUFFLE_SEED") == nullptr;
  auto limits = planner.time_limits(plan.settings);
  if (!limits) return std::unexpected(std::move(limits.error()));
  plan.time_limits = *limits;
  plan.stack_size = planner.stack_size();
  auto repeat = planner.repeat();
  if (!repeat) return std::unexpected(std::move(repeat.error()));
  plan.repeat = *repeat;
  auto skip_status = planner.skip_status();
  if (!skip_status) return std::unexpected(std::move(skip_status.error()));
  plan.skip_status = *skip_status;
  plan.backtrace = planner.backtrace();
  plan.break_on_failure = planner.break_on_failure();
  plan.process_mode = planner.process_mode(plan.settings);
  return plan;
}

std::expected<void, std::string> check_run(const RunPlan& plan, const PlanContext& context) {
  const std::string format(plan.settings.format);
  // A machine document on standard output cannot share it with uncaptured test output.
  if (plan.machine_document && !plan.settings.capture) {
    return std::unexpected("--format " + format +
                           " needs captured output: with capture off the tests would write into "
                           "the document on standard output (write it to a file with "
                           "VORN_TEST_OUTPUT=" +
                           format + ":PATH instead)");
  }
  // A whole-document format refuses both until-failure and more than one pass; formats that are
  // not whole documents may repeat.
  const bool repeating = plan.repeat.until_failure || plan.repeat.passes > 1;
  if (repeating && plan.machine_document && plan.machine_document->whole_document) {
    return std::unexpected("--format " + format +
                           " writes one document, not one per pass of VORN_TEST_REPEAT (write "
                           "each pass's to a file with VORN_TEST_OUTPUT=" +
                           format + ":PATH instead)");
  }
  // Every format from VORN_TEST_OUTPUT or XML_OUTPUT_FILE must be a known machine format; the
  // error lists the known names separated by commas.
  for (const ReportFileRequest& request : plan.report_files) {
    if (machine_format_named(context, request.format) == nullptr) {
      return std::unexpected("the report file format `" + request.format +
                             "` of VORN_TEST_OUTPUT is not one of " + machine_format_list(context));
    }
  }
  return {};
}

}  // namespace vorn_test::detail
