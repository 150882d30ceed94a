/*
 * Drives the whole runner from main. It runs as a child when asked, then checks the arguments, the
 * test table and the command line, opens the log, plans the run, marks the engine's files, selects
 * the tests, and then lists them or runs them. A run holds one or more passes. Each pass has its
 * own report files, reporter and recorder in a PassReports. The project's listeners span all
 * passes, inside the setup and teardown hooks. Termination requests are deferred while report
 * files are switched, so an early ending completes a consistent set of files.
 */
#include "runner.hpp"

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/capture.hpp"
#include "platform/console.hpp"
#include "platform/debugger.hpp"
#include "platform/exit_status.hpp"
#include "platform/marker_files.hpp"
#include "platform/os_error.hpp"
#include "platform/process_runtime.hpp"
#include "platform/runtime_anchor.hpp"
#include "platform/stdout_detour.hpp"
#include "platform/termination.hpp"
#include "platform/utf8.hpp"
#include "report/format_table.hpp"
#include "report/log_file.hpp"
#include "report/report_files.hpp"
#include "report/run_recorder.hpp"
#include "run/child_run.hpp"
#include "run/listeners.hpp"
#include "run/registry.hpp"
#include "run/run_hooks.hpp"
#include "run/running_tests.hpp"
#include "run/scheduler.hpp"
#include "run/selection.hpp"
#include "run/shuffle.hpp"
#include "run/terminate_reason.hpp"
#include "run/test_table_check.hpp"
#include "run/time_limits.hpp"
#include "vorn_test/runtime.hpp"

namespace vorn_test {
namespace detail {
namespace {

// One pass's reports: the console's report and the report files, and the
// recorder that tells them.
struct PassReports {
  std::unique_ptr<ReportFiles> files;
  std::unique_ptr<Reporter> reporter;
  // Members are destroyed in reverse order, so the recorder, which refers to the reporter and the
  // files, goes before them.
  std::unique_ptr<RunRecorder> recorder;
  std::optional<std::uint64_t> shuffle_seed;
  RunStarted start;
};

class Run {
 public:
  // plan_context_ records the machine formats and whether standard output is a terminal.
  Run(std::span<const TestEntry* const> tests, std::span<const char* const> args,
      const RunnerContext& context)
      : tests_(tests),
        args_(args),
        context_(context),
        console_(context.stdout_fd),
        suite_name_(program_name()),
        plan_context_{machine_formats(), ::isatty(context.stdout_fd) == 1} {}

  int main() {
    // A child request from the environment is handled before anything about the arguments is
    // checked.
    if (auto child = child_request(context_.environment))
      run_as_child(tests_, context_.hooks, *child);
    if (auto bad = first_invalid_argument()) {
      return runtime_failure("argument is not valid UTF-8: " + lossy_utf8(*bad));
    }
    // The table is checked before the command line is parsed, so a bad table is refused even with
    // --help.
    if (auto table = check_test_table(tests_); !table) return refuse(table.error());
    auto command_line =
        parse_command_line(args_, {experimental_build(context_.environment), format_names()});
    if (!command_line) return refuse(command_line.error());
    if (command_line->help) return help();
    if (command_line->logfile_warning) write_error("warning: `--logfile` is deprecated");
    if (command_line->settings.logfile) {
      // The log is opened before planning, so a failure to open it is reported as an io error, not
      // a refusal.
      if (auto opened = log_.open(*command_line->settings.logfile); !opened) {
        return io_failure(opened.error());
      }
    }
    auto plan = plan_run(std::move(command_line->settings), context_.environment, context_.cgroup,
                         plan_context_);
    if (!plan) return runtime_failure(plan.error());
    // settings() reads plan_, so it must not be called before this line.
    plan_ = std::move(*plan);
    if (auto marked = mark_engine_files(); !marked) return refuse(marked.error());
    const Selection selection = select_tests(tests_, settings());
    if (auto kept = check_selection(selection, settings(), tests_.size()); !kept) {
      return refuse(kept.error());
    }
    return settings().list ? list(selection) : run(selection);
  }

 private:
  const RunSettings& settings() const { return plan_.settings; }

  // The files by which a test engine learns that the run began.
  std::expected<void, std::string> mark_engine_files() {
    if (const auto& path = plan_.shard_status_file) {
      if (auto touched = touch_file(*path); !touched) {
        return std::unexpected(cannot_create("shard status file", *path, touched.error()));
      }
    }
    if (const auto& path = plan_.premature_exit_file) {
      // The runner removes the premature exit file only if it created it, so an existing file is
      // refused rather than adopted.
      if (auto created = premature_exit_.create(*path); !created) {
        if (created.error() == EEXIST) {
          return std::unexpected("the premature exit file `" + *path +
                                 "` exists already: the runner removes only a file it created, "
                                 "so remove it first");
        }
        return std::unexpected(cannot_create("premature exit file", *path, created.error()));
      }
    }
    return {};
  }

  static std::string cannot_create(std::string_view what, const std::string& path, int error) {
    return "cannot create the " + std::string(what) + " `" + path + "`: " + render_os_error(error);
  }

  // Each request gets a new file, is compared with the files already added, and gets a reporter of
  // its format attached. On an error, the files added so far stay in files.
  std::expected<void, std::string> open_report_files(ReportFiles& files, std::size_t threads) {
    for (const ReportFileRequest& request : plan_.report_files) {
      const FormatRow& row = format_row(request.format);
      auto file = ReportFile::create(request.path);
      if (!file) return std::unexpected(std::move(file.error()));
      if (const ReportFile* other = files.naming_same_file(**file)) {
        return std::unexpected("the report files `" + other->path() + "` and `" + request.path +
                               "` name one file: each report needs a file of its own");
      }
      (*file)->attach(row.make({(*file)->console(), settings(), threads, suite_name_, {}}));
      files.add(std::move(*file));
    }
    return {};
  }

  std::optional<std::string_view> first_invalid_argument() const {
    for (const char* arg : args_) {
      if (!is_valid_utf8(arg)) return std::string_view(arg);
    }
    return std::nullopt;
  }

  // A failed write of an error message is ignored; the caller's status still reports the failure.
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
    // A guarded descriptor that test code closed and reused fails with EBADF.
    const std::string_view cause =
        error == EBADF ? " (test code closed the runner's descriptor of standard output)" : "";
    write_error("error: io error when listing tests: " + render_os_error(error) +
                std::string(cause) + "\n");
    return failure_status;
  }

  // A failed console flush is reported before a log error.
  int finish_output(std::expected<void, int> logged = {}) {
    if (!console_.flush()) return io_failure(console_.error());
    return logged ? 0 : io_failure(logged.error());
  }

  int help() {
    // With no arguments the help names the program "...".
    console_.write(help_text(args_.empty() ? "..." : args_[0], format_names()));
    return finish_output();
  }

  int list(const Selection& selection) {
    for (const SelectedTest& test : selection.tests) {
      // Each test is logged as "test NAME" before the console listing, and the first log error
      // ends the listing.
      auto logged = log_.write_line("test " + std::string(test.entry->name));
      if (!logged) return finish_output(logged);
    }
    make_reporter(console_, 1)->list(selection);
    return finish_output();
  }

  std::optional<TerminalColours> colours() const {
    if (!plan_.colour) return std::nullopt;
    return load_terminal_colours(plan_.term ? plan_.term->c_str() : nullptr);
  }

  std::unique_ptr<Reporter> make_reporter(Console& console, std::size_t threads) {
    // The reporter gets a function rather than the colours, so the terminal colours load only when
    // it calls that function.
    return format_row(settings().format).make({console, settings(), threads, suite_name_, [this] {
                                                 return colours();
                                               }});
  }

  std::string program_name() const {
    // For example, "/usr/bin/tests_x" gives "tests_x", and with no arguments the name is "tests".
    const std::string_view path = args_.empty() ? "tests" : args_[0];
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  }

  int run(const Selection& selection);
  int run_passes(const Selection& selection, Console& console, std::unique_ptr<PassReports> first,
                 std::optional<int> document_fd);
  int run_with_listeners(const Selection& selection, Console& console,
                         std::unique_ptr<PassReports> first, std::optional<int> document_fd);
  // The report files are started and armed at once, so that an ending from
  // now on (in run setup too) completes them.
  std::unique_ptr<PassReports> start_pass(std::unique_ptr<ReportFiles> files,
                                          const Selection& selection, Console& console,
                                          std::optional<std::uint64_t> shuffle_seed);
  std::expected<std::unique_ptr<PassReports>, std::string> next_pass(const Selection& selection,
                                                                     Console& console);
  // document_fd: where a machine format's document goes, completed if the run dies.
  int run_pass(const Selection& selection, PassReports& pass, std::optional<int> document_fd);
  [[nodiscard]] std::expected<void, std::string> run_hooks(RunHook::Stage stage) const {
    return detail::run_hooks(context_.hooks, stage, true);
  }
  [[nodiscard]] bool repeating() const {
    return plan_.repeat.until_failure || plan_.repeat.passes > 1;
  }
  [[nodiscard]] std::string pass_name(std::size_t pass) const;
  void announce(Console& console, bool machine, const std::string& line);

  std::span<const TestEntry* const> tests_;
  std::span<const char* const> args_;
  const RunnerContext& context_;
  Console console_;
  LogFile log_;
  RunPlan plan_;
  std::string suite_name_;
  PlanContext plan_context_;
  PresenceMarker premature_exit_;
  std::vector<Listener*> listeners_;  // the project's, for the run
};

int Run::run(const Selection& selection) {
  // The listeners are made before the first pass starts, so they hear its start.
  if (auto checked = check_run(plan_, plan_context_); !checked) return refuse(checked.error());
  // The project's listeners hear the first pass's start.
  auto listeners = make_registered_listeners(context_.hooks);
  if (!listeners) return refuse(listeners.error());
  for (const auto& listener : *listeners) listeners_.push_back(listener.get());
  // No termination request is served in a handler on this thread while it
  // switches report files.
  std::optional<TerminationDeferred> deferred(std::in_place);
  auto switching = ReportFiles::lock_switch();
  auto files = std::make_unique<ReportFiles>();
  if (auto opened = open_report_files(*files, plan_.threads); !opened) {
    return refuse(opened.error());
  }
  set_backtrace_enabled(plan_.backtrace);
  set_break_on_failure(plan_.break_on_failure);
  // Whatever the tests write past their capture must not reach the document.
  const bool machine = plan_.machine_document != nullptr;
  std::optional<StdoutDetour> detour;
  // The detour applies only when a machine document would go to the process's own standard output.
  // Otherwise the document goes straight to the given descriptor.
  if (machine && context_.stdout_fd == STDOUT_FILENO) detour.emplace(context_.stderr_fd);
  Console console(detour ? detour->document_fd() : context_.stdout_fd);
  if (detour) console.guard_identity();
  std::optional<int> document_fd;
  if (machine) document_fd = detour ? detour->document_fd() : context_.stdout_fd;
  install_capture_streams();
  const RunInProgress in_run("during the run");
  auto first = start_pass(std::move(files), selection, console, plan_.shuffle_seed);
  // The switch lock is released before the deferral ends. A termination request served as soon as
  // the deferral lifts then does not find this thread still holding the lock.
  switching.unlock();
  deferred.reset();
  return run_with_listeners(selection, console, std::move(first), document_fd);
}

// The project's listeners live from before the setup hooks to after the
// teardown hooks.
int Run::run_with_listeners(const Selection& selection, Console& console,
                            std::unique_ptr<PassReports> first, std::optional<int> document_fd) {
  // A failed setup still runs the teardown hooks. The teardown's own error is dropped, and the
  // setup's error is the one refused.
  if (auto set_up = run_hooks(RunHook::Stage::setup); !set_up) {
    (void)run_hooks(RunHook::Stage::teardown);
    listeners_.clear();
    await_termination_end();
    return refuse(set_up.error());
  }
  await_termination_end();
  const int status = run_passes(selection, console, std::move(first), document_fd);
  // Teardown runs whatever the passes returned. A teardown error replaces the passes' status with
  // a refusal.
  auto torn_down = run_hooks(RunHook::Stage::teardown);
  listeners_.clear();
  await_termination_end();
  if (!torn_down) return refuse(torn_down.error());
  return status;
}

std::unique_ptr<PassReports> Run::start_pass(std::unique_ptr<ReportFiles> files,
                                             const Selection& selection, Console& console,
                                             std::optional<std::uint64_t> shuffle_seed) {
  auto pass = std::make_unique<PassReports>();
  pass->files = std::move(files);
  pass->reporter = make_reporter(console, plan_.threads);
  // The recorder keeps references to the pass's reporter and files and to the run's console, log
  // and listeners, so the pass must not outlive them.
  pass->recorder = std::make_unique<RunRecorder>(RecorderOutputs{.reporter = *pass->reporter,
                                                                 .console = console,
                                                                 .files = *pass->files,
                                                                 .log = log_,
                                                                 .listeners = listeners_},
                                                 settings().show_output);
  pass->shuffle_seed = shuffle_seed;
  pass->start = RunStarted{.test_count = selection.tests.size(),
                           .filtered_out = selection.filtered_out,
                           .shuffle_seed = shuffle_seed,
                           .tests = selection.tests,
                           .at = EventClock::now(),
                           .wall_clock = std::chrono::system_clock::now()};
  // Only the report files hear the start here, and they are armed at once. run_pass tells the
  // console, the log and the listeners later.
  pass->files->report([&](Listener& each) { each.run_started(pass->start); });
  pass->files->arm();
  return pass;
}

std::expected<std::unique_ptr<PassReports>, std::string> Run::next_pass(const Selection& selection,
                                                                        Console& console) {
  // Any termination in progress ends before the next pass's files are switched in under a deferral
  // and the switch lock.
  await_termination_end();
  const TerminationDeferred deferred;
  const auto switching = ReportFiles::lock_switch();
  auto files = std::make_unique<ReportFiles>();
  if (auto opened = open_report_files(*files, plan_.threads); !opened) {
    return std::unexpected(opened.error());
  }
  // With a seed per pass, each pass draws its own shuffle seed; otherwise every pass reuses the
  // plan's seed.
  auto seed = plan_.seed_per_pass ? std::optional(draw_seed()) : plan_.shuffle_seed;
  return start_pass(std::move(files), selection, console, seed);
}

// Each pass with report files of its own; the first failed pass ends the run.
int Run::run_passes(const Selection& selection, Console& console, std::unique_ptr<PassReports> pass,
                    std::optional<int> document_fd) {
  const bool machine = plan_.machine_document != nullptr;
  int skipped = 0;  // the skip status, once a pass ignored every test
  // With until_failure the loop has no bound and ends only when a pass fails.
  for (std::size_t number = 1; plan_.repeat.until_failure || number <= plan_.repeat.passes;
       ++number) {
    if (number > 1) {
      auto next = next_pass(selection, console);
      if (!next) return refuse(next.error());
      pass = std::move(*next);
    }
    if (repeating()) announce(console, machine, pass_name(number) + "\n");
    const int status = run_pass(selection, *pass, document_fd);
    // A pass ending with the skip status does not end the run; it is remembered and returned if no
    // later pass fails. For example, with 3 passes where pass 2 ignored every test and the skip
    // status is 77, the run returns 77.
    if (status != 0 && status == plan_.skip_status) {
      skipped = status;
    } else if (status != 0) {
      if (repeating()) announce(console, machine, pass_name(number) + " failed\n");
      return status;
    }
  }
  return skipped;
}

std::string Run::pass_name(std::size_t pass) const {
  std::string name = "pass " + std::to_string(pass);
  // For example, "pass 2 of 3" with a pass count, and just "pass 2" with until_failure.
  if (!plan_.repeat.until_failure) name += " of " + std::to_string(plan_.repeat.passes);
  return name;
}

// A line about the passes: in the console report, or beside a document.
void Run::announce(Console& console, bool machine, const std::string& line) {
  // With a machine document, pass lines go to standard error so they stay out of the document.
  if (machine) return write_error(line);
  console.write(line);
  (void)console.flush();
}

int Run::run_pass(const Selection& selection, PassReports& pass, std::optional<int> document_fd) {
  RunRecorder& recorder = *pass.recorder;
  ReportFiles& files = *pass.files;
  // The console, the log and the listeners hear of the start now; the
  // files did before run setup.
  recorder.run_started(pass.start, true);
  if (recorder.io_error() != 0) return io_failure(recorder.io_error());
  // The document and the listeners join the files only now, once the console has heard the start,
  // and are armed with them.
  if (document_fd) files.add_document(*pass.reporter, *document_fd);
  files.add_listeners(listeners_);
  files.arm();

  // Each pass copies the selection's order, so a shuffle starts from that order and not from the
  // previous pass's.
  std::vector<SelectedTest> order = selection.tests;
  if (pass.shuffle_seed) shuffle_order(order, *pass.shuffle_seed);
  if (!settings().run_tests) {
    // Without run_tests, every selected test is still scheduled and reported, as ignored.
    for (SelectedTest& test : order) test.ignored = true;
  }
  run_scheduled(order,
                {.threads = plan_.threads,
                 .stack_size = plan_.stack_size,
                 .capture = settings().capture,
                 .fail_fast = settings().fail_fast,
                 .long_running = context_.long_running,
                 .thread_functions = context_.thread_functions,
                 .process_mode = plan_.process_mode,
                 .verdict = {.time_limits = plan_.time_limits}},
                recorder);
  // The tests not started for a termination request are the ending's to report.
  await_termination_end();
  if (recorder.io_error() != 0) return io_failure(recorder.io_error());
  // The files' status is checked before the finish is recorded, so a write error is refused before
  // the summary.
  if (auto written = files.status(); !written) return refuse(written.error());

  recorder.run_finished(selection.filtered_out, pass.start.at);
  if (recorder.io_error() != 0) return io_failure(recorder.io_error());
  if (auto committed = files.commit(); !committed) return refuse(committed.error());
  const Tallies& tallies = recorder.tallies();
  if (tallies.failed != 0) return failure_status;
  // The skip status needs at least one ignored test and none passed or measured. For example, 5
  // ignored and 0 passed gives it, while an empty selection returns 0.
  if (plan_.skip_status && tallies.passed == 0 && tallies.measured == 0 && tallies.ignored > 0) {
    return *plan_.skip_status;
  }
  return 0;
}

}  // namespace

int run_main(std::span<const TestEntry* const> tests, std::span<const char* const> args,
             const RunnerContext& context) {
  // The terminate reason and the writing of running tests' captures at process end are set up
  // before any test code can run.
  set_terminate_reason(&terminate_reason);
  write_running_captures_at_process_end();
  return Run(tests, args, context).main();
}

}  // namespace detail

void run_static_tests(std::span<const TestEntry* const> tests, std::span<const char* const> args) {
  const detail::RunnerContext context;
  // Only a non-zero status exits the process; with 0 this function returns to its caller.
  if (const int status = detail::run_main(tests, args, context); status != 0) {
    detail::exit_with_status(status);
  }
}

void test_main_static(std::span<const TestEntry* const> tests) {
  run_static_tests(tests, process_args());
}

void test_main_registered() {
  auto tests = registered_tests();
  // An empty registry counts as an error, with a hint about how tests get linked, rather than
  // being run as zero tests.
  if (tests && tests->empty()) {
    tests = std::unexpected(
        "no registered test found in the executable or the shared libraries it loaded; a static "
        "archive's tests are linked only with the whole archive, a shared library's only when "
        "the executable loads it (vorn_test_link_tests in CMake, or -Wl,--whole-archive and "
        "-Wl,--no-as-needed around the library)");
  }
  if (!tests) {
    detail::write_stderr("error: " + tests.error() + "\n");
    detail::exit_failure();
  }
  detail::RunnerContext context;
  // Only the registered entry point passes run hooks; run_static_tests runs with a default
  // context.
  context.hooks = detail::registered_run_hooks();
  if (const int status = detail::run_main(*tests, process_args(), context); status != 0) {
    detail::exit_with_status(status);
  }
}

}  // namespace vorn_test

VORN_TEST_RUNTIME_ANCHOR(runner);
