#include "runner.hpp"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "capture.hpp"
#include "console.hpp"
#include "list_mode.hpp"
#include "log_file.hpp"
#include "machine_report.hpp"
#include "os_error.hpp"
#include "process_runtime.hpp"
#include "scheduler.hpp"
#include "selection.hpp"
#include "shuffle.hpp"
#include "text_report.hpp"
#include "time_limits.hpp"
#include "utf8.hpp"
#include "vorn_test/runtime.hpp"

namespace vorn_test {
namespace detail {
namespace {

constexpr int failure_status = 101;
constexpr std::size_t default_stack_size = 2 * 1024 * 1024;

class Run {
 public:
  Run(std::span<const TestEntry* const> tests, std::span<const char* const> args,
      const RunnerContext& context)
      : tests_(tests), args_(args), context_(context), console_(context.stdout_fd) {}

  int main() {
    if (auto bad = first_invalid_argument()) {
      return runtime_failure("argument is not valid UTF-8: " + lossy_utf8(*bad));
    }
    CommandLine command_line = parse_command_line(args_, context_.environment);
    switch (command_line.action) {
      case CommandLine::Action::refuse: return refuse(command_line.refusal);
      case CommandLine::Action::help: return help();
      case CommandLine::Action::run: break;
    }
    settings_ = std::move(command_line.settings);
    if (command_line.logfile_warning) write_error("warning: `--logfile` is deprecated");
    const Selection selection = select_tests(tests_, settings_);
    if (settings_.logfile) {
      if (int error = log_.open(*settings_.logfile)) return io_failure(error);
    }
    return settings_.list ? list(selection) : run(selection);
  }

 private:
  std::optional<std::string_view> first_invalid_argument() const {
    for (const char* arg : args_) {
      if (!is_valid_utf8(arg)) return std::string_view(arg);
    }
    return std::nullopt;
  }

  void write_error(std::string_view text) { (void)write_all(context_.stderr_fd, text); }

  int refuse(const std::string& message) {
    write_error("error: " + message + "\n");
    return failure_status;
  }

  int runtime_failure(const std::string& message) {
    // The runner runs on the process's main thread.
    write_error("thread 'main' failed:\n" + message + "\n");
    return failure_status;
  }

  int io_failure(int error) {
    write_error("error: io error when listing tests: " + render_os_error(error) + "\n");
    return failure_status;
  }

  int finish_output(int log_error = 0) {
    if (!console_.flush()) return io_failure(console_.error());
    return log_error != 0 ? io_failure(log_error) : 0;
  }

  int help() {
    console_.write(help_text(args_.empty() ? "..." : args_[0]));
    return finish_output();
  }

  int list(const Selection& selection) {
    return finish_output(write_list(selection, settings_.format, console_, log_));
  }

  // The seed of a shuffled run, from the command line or the environment.
  std::optional<std::optional<std::uint64_t>> shuffle_seed(std::string* error) const {
    if (!settings_.unlocked) return std::optional<std::uint64_t>{};
    if (settings_.shuffle_seed) return settings_.shuffle_seed;
    if (settings_.shuffle) return std::optional<std::uint64_t>{draw_seed()};
    if (const char* seed = context_.environment("VORN_TEST_SHUFFLE_SEED")) {
      const ParsedNumber number = parse_unsigned(seed);
      if (number.error.empty()) return std::optional<std::uint64_t>{number.value};
      *error = "VORN_TEST_SHUFFLE_SEED is `" + lossy_utf8(seed) + "`, should be a number";
      return std::nullopt;
    }
    const char* shuffle = context_.environment("VORN_TEST_SHUFFLE");
    if (shuffle != nullptr && std::string_view(shuffle) != "0") {
      return std::optional<std::uint64_t>{draw_seed()};
    }
    return std::optional<std::uint64_t>{};
  }

  std::optional<std::optional<TimeLimits>> time_limits(std::string* error) const {
    if (!settings_.ensure_time) return std::optional<TimeLimits>{};
    const char* value = context_.environment("VORN_TEST_TIME_UNIT");
    if (auto limits = parse_time_limits(value)) return std::optional<TimeLimits>{*limits};
    *error = "VORN_TEST_TIME_UNIT is `" + lossy_utf8(value) +
             "`, should be WARN_MS,CRITICAL_MS: two positive numbers of milliseconds, the first "
             "not above the second";
    return std::nullopt;
  }

  std::optional<std::size_t> thread_count(std::string* error) const {
    if (settings_.threads) return settings_.threads;
    const char* value = context_.environment("VORN_TEST_THREADS");
    if (value == nullptr) return available_parallelism(context_.cgroup);
    const ParsedNumber number = parse_unsigned(value);
    if (number.error.empty() && number.value > 0) return static_cast<std::size_t>(number.value);
    *error = "VORN_TEST_THREADS is `" + lossy_utf8(value) + "`, should be a positive integer";
    return std::nullopt;
  }

  std::size_t stack_size() const {
    const char* value = context_.environment("VORN_MIN_STACK");
    if (value == nullptr) return default_stack_size;
    const std::string_view text = value;
    const ParsedNumber number = parse_unsigned(text);
    if (!number.error.empty() || text.front() == '+') return default_stack_size;
    // Below this not even the runner's own frames fit.
    const std::size_t smallest = std::max<std::size_t>(PTHREAD_STACK_MIN, 64 * 1024);
    return std::max<std::size_t>(static_cast<std::size_t>(number.value), smallest);
  }

  std::optional<TerminalColours> colours() const {
    switch (settings_.colour) {
      case ColourChoice::never: return std::nullopt;
      case ColourChoice::always: return load_terminal_colours();
      case ColourChoice::automatic:
        if (!settings_.capture || ::isatty(context_.stdout_fd) != 1) return std::nullopt;
        return load_terminal_colours();
    }
    return std::nullopt;
  }

  std::unique_ptr<Reporter> make_reporter(std::size_t threads) {
    switch (settings_.format) {
      case Format::json: return make_json_report(console_, settings_.show_output);
      case Format::junit: return make_junit_report(console_, program_name());
      case Format::pretty:
      case Format::terse: break;
    }
    TextReportOptions options{colours(), threads, settings_.show_output, settings_.report_time};
    if (settings_.format == Format::terse) return make_terse_report(console_, std::move(options));
    return make_pretty_report(console_, std::move(options));
  }

  std::string program_name() const {
    const std::string_view path = args_.empty() ? "tests" : args_[0];
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  }

  int run(const Selection& selection);

  std::span<const TestEntry* const> tests_;
  std::span<const char* const> args_;
  const RunnerContext& context_;
  Console console_;
  LogFile log_;
  RunSettings settings_;
};

// Keeps the tallies, the log and the report while the tests run.
class RunRecorder final : public RunListener {
 public:
  RunRecorder(Reporter& reporter, Console& console, LogFile& log, bool keep_successes,
              std::optional<TimeLimits> limits)
      : reporter_(reporter),
        console_(console),
        log_(log),
        keep_successes_(keep_successes),
        limits_(limits) {}

  void test_started(const TestEntry& entry) override {
    reporter_.test_started(entry);
    flush();
  }

  void test_finished(TestResult result) override {
    if (limits_) apply_time_limits(result, *limits_);
    log_line(result);
    switch (result.status) {
      case Status::passed: ++tallies_.passed; break;
      case Status::failed: ++tallies_.failed; break;
      case Status::ignored: ++tallies_.ignored; break;
    }
    reporter_.test_finished(result);
    flush();
    if (result.status == Status::failed) {
      tallies_.failures.push_back(std::move(result));
    } else if (result.status == Status::passed && keep_successes_) {
      tallies_.successes.push_back(std::move(result));
    }
  }

  void test_running_long(const TestEntry& entry, unsigned seconds) override {
    reporter_.test_running_long(entry, seconds);
    flush();
  }

  bool stop_requested() const override { return io_error_ != 0; }

  Tallies& tallies() { return tallies_; }
  int io_error() const { return io_error_; }
  void flush() {
    if (io_error_ == 0 && !console_.flush()) io_error_ = console_.error();
  }

 private:
  void log_line(const TestResult& result) {
    std::string line;
    switch (result.status) {
      case Status::passed: line = "ok "; break;
      case Status::failed: line = "failed "; break;
      case Status::ignored:
        line = result.message.empty() ? "ignored " : "ignored: " + result.message + " ";
        break;
    }
    line += result.entry->name;
    if (int error = log_.write_line(line); error != 0 && io_error_ == 0) io_error_ = error;
  }

  Reporter& reporter_;
  Console& console_;
  LogFile& log_;
  bool keep_successes_;
  std::optional<TimeLimits> limits_;
  Tallies tallies_;
  int io_error_ = 0;
};

int Run::run(const Selection& selection) {
  std::string threads_error;
  const std::optional<std::size_t> threads = thread_count(&threads_error);
  if (!threads) return runtime_failure(threads_error);
  std::string setting_error;
  const auto seed = shuffle_seed(&setting_error);
  if (!seed) return runtime_failure(setting_error);
  const auto limits = time_limits(&setting_error);
  if (!limits) return runtime_failure(setting_error);
  const char* backtrace = context_.environment("VORN_BACKTRACE");
  set_backtrace_enabled(backtrace != nullptr && std::string_view(backtrace) != "0");

  auto reporter = make_reporter(*threads);
  RunRecorder recorder(*reporter, console_, log_, settings_.show_output, *limits);
  const auto started = std::chrono::steady_clock::now();
  reporter->run_started({selection.tests.size(), selection.filtered_out, *seed});
  recorder.flush();
  if (recorder.io_error() != 0) return io_failure(recorder.io_error());

  std::vector<SelectedTest> order = selection.tests;
  if (*seed) shuffle_order(order, **seed);
  if (!settings_.run_tests) {
    for (SelectedTest& test : order) test.ignored = true;
  }
  {
    std::optional<CaptureInstall> capture;
    if (settings_.capture) capture.emplace();
    run_scheduled(
        order,
        {*threads, stack_size(), settings_.capture, settings_.fail_fast, context_.long_running},
        recorder);
  }
  if (recorder.io_error() != 0) return io_failure(recorder.io_error());

  Tallies& tallies = recorder.tallies();
  tallies.filtered_out = selection.filtered_out;
  reporter->run_finished(tallies, std::chrono::steady_clock::now() - started);
  recorder.flush();
  if (recorder.io_error() != 0) return io_failure(recorder.io_error());
  return tallies.failed == 0 ? 0 : failure_status;
}

}  // namespace

int run_main(std::span<const TestEntry* const> tests, std::span<const char* const> args,
             const RunnerContext& context) {
  return Run(tests, args, context).main();
}

}  // namespace detail

void run_static_tests(std::span<const TestEntry* const> tests, std::span<const char* const> args) {
  const detail::RunnerContext context;
  if (detail::run_main(tests, args, context) != 0) detail::exit_failure();
}

void test_main_static(std::span<const TestEntry* const> tests) {
  run_static_tests(tests, process_args());
}

void test_main_registered() {
  const auto tests = registered_tests();
  if (!tests) {
    detail::write_stderr("error: " + tests.error() + "\n");
    detail::exit_failure();
  }
  test_main_static(*tests);
}

}  // namespace vorn_test
