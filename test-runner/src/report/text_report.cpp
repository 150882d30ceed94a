/*
 * Writes a plain-text test report to the console in two styles: a pretty one with a line per test,
 * and a terse one with a character per passed or ignored test. TextReport holds what both share:
 * the run header, the long-running notice, the output and failure sections and the closing
 * summary. Its two virtual hooks let TerseReport close or forget its open line of marks before
 * anything else is written. PrettyReport writes a test's name when it starts if one thread runs,
 * or together with its result when it finishes otherwise. The two factory functions at the end are
 * the only names outside the unnamed namespace.
 */
#include <algorithm>
#include <cstdio>

#include "platform/terminal_colour.hpp"
#include "report/format_table.hpp"
#include "report/formats.hpp"

namespace vorn_test::detail {
namespace {

// Settings copied from the report context once, when the report is constructed.
struct TextReportOptions {
  std::optional<TerminalColours> colours;  // nullopt: no colour
  std::size_t threads = 1;
  bool show_output = false;
  bool report_time = false;
};

// context.colours is called only when it tests true; otherwise colour stays off.
TextReportOptions text_options(const ReportContext& context) {
  return {.colours = context.colours ? context.colours() : std::nullopt,
          .threads = context.threads,
          .show_output = context.settings.show_output,
          .report_time = context.settings.report_time};
}

class TextReport : public Reporter {
 public:
  explicit TextReport(const ReportContext& context)
      : Reporter(context.console), options_(text_options(context)) {}

  // total_ keeps the count for the terse report's progress; one test is worded in the singular,
  // e.g. "running 1 test" against "running 3 tests".
  void run_started(const RunStarted& start) override {
    total_ = start.test_count;
    write(start.test_count == 1 ? "\nrunning 1 test\n"
                                : "\nrunning " + std::to_string(start.test_count) + " tests\n");
    // The seed line appears only when the start event carries a seed.
    if (start.shuffle_seed) write("shuffle seed: " + std::to_string(*start.shuffle_seed) + "\n");
  }

  void test_running_long(const TestRunningLong& event) override {
    // Called first so that a terse line of marks is closed with its progress before the notice
    // takes a line of its own.
    end_line();
    write("test " + std::string(event.entry->name) + " has been running for over " +
          std::to_string(event.seconds) + " seconds\n");
  }

  void run_finished(const RunFinished& event) override {
    // Successes are listed only with show_output set, failures whenever there is at least one; the
    // summary always follows.
    if (options_.show_output) write_section("successes", event.tallies.successes);
    if (!event.tallies.failures.empty()) write_section("failures", event.tallies.failures);
    write_summary(event.tallies, event.elapsed);
  }

 protected:
  void write_coloured(std::string_view word, Colour colour) {
    // Without colours the word goes out bare; otherwise it is wrapped in the colour's start
    // sequence and the reset.
    if (!options_.colours) return write(word);
    write(options_.colours->start(colour));
    write(word);
    write(options_.colours->reset);
  }

  // The time of a result line; a test over its warn limit is marked.
  void write_time(const TestResult& result) {
    // A test over its warn limit shows its time even when report_time is off.
    if (options_.report_time || result.over_warn_limit) {
      write(" <" + seconds_text(result.duration, 3) + "s>");
    }
    if (result.over_warn_limit) write(" (over warn limit)");
  }

  // A hook for the terse report, which must close its line of characters.
  virtual void end_line() {}

  // The number of tests announced by run_started, which the terse progress counts against.
  std::size_t total_ = 0;
  // Lets the subclasses read the options, which are private to this class.
  TextReportOptions& options() { return options_; }

 private:
  // The heading is written twice: once above the captured outputs, e.g. "---- name stdout ----"
  // blocks, and again above the sorted list of names.
  void write_section(std::string_view title, const std::vector<TestResult>& results) {
    const std::string heading = "\n" + std::string(title) + ":\n";
    write(heading);
    // The heading's leading newline has already ended any terse line, so the terse report only
    // resets its column, without a progress count.
    end_line_written();
    // The blank line and output blocks appear only if some result has output; results with empty
    // output are skipped.
    bool any_output = std::any_of(results.begin(), results.end(),
                                  [](const TestResult& r) { return !r.output.empty(); });
    if (any_output) {
      write("\n");
      for (const TestResult& result : results) {
        if (result.output.empty()) continue;
        write("---- " + std::string(result.entry->name) + " stdout ----\n");
        write(result.output);
        write("\n");
      }
    }
    write(heading);
    std::vector<std::string_view> names;
    names.reserve(results.size());
    for (const TestResult& result : results) names.push_back(result.entry->name);
    // Sorting makes the list independent of the order in which tests finished.
    std::sort(names.begin(), names.end());
    for (std::string_view name : names) write("    " + std::string(name) + "\n");
  }

  void write_summary(const Tallies& tallies, std::chrono::nanoseconds elapsed) {
    write("\ntest result: ");
    end_line_written();
    // "ok" only when no test failed, e.g. "test result: ok. 3 passed; 0 failed; 1 ignored; 0
    // measured; 0 filtered out; finished in ...s".
    if (tallies.failed == 0) {
      write_coloured("ok", Colour::green);
    } else {
      write_coloured("FAILED", Colour::red);
    }
    const std::string time = "; finished in " + seconds_text(elapsed, 2) + "s\n\n";
    write(". " + std::to_string(tallies.passed) + " passed; " + std::to_string(tallies.failed) +
          " failed; " + std::to_string(tallies.ignored) + " ignored; " +
          std::to_string(tallies.measured) + " measured; " + std::to_string(tallies.filtered_out) +
          " filtered out" + time);
  }

  // The line end that begins a section or the summary closes the terse line.
  virtual void end_line_written() {}

  TextReportOptions options_;
};

class PrettyReport final : public TextReport {
 public:
  using TextReport::TextReport;

  void test_started(const TestStarted& event) override {
    // With one thread the name goes out before the test runs, and test_finished completes the same
    // line.
    if (options().threads == 1) write_head(*event.entry);
  }

  void test_finished(const TestFinished& event) override {
    const TestResult& result = event.record;
    // With several threads, name and result are written together at the end, so the lines of
    // concurrent tests cannot mix.
    if (options().threads != 1) write_head(*result.entry);
    switch (result.status) {
      case Status::passed: write_coloured("ok", Colour::green); break;
      case Status::failed: write_coloured("FAILED", Colour::red); break;
      case Status::ignored:
        write_coloured("ignored", Colour::yellow);
        // An ignored test's message, if any, follows on the same line after a comma.
        if (!result.message.empty()) write(", " + result.message);
        break;
    }
    write_time(result);
    write("\n");
  }

 private:
  // Ends in " ... " so that the result follows on the same line.
  void write_head(const TestEntry& entry) { write("test " + std::string(entry.name) + " ... "); }
};

class TerseReport final : public TextReport {
 public:
  using TextReport::TextReport;

  void list(const Selection& selection) override { write_list_lines(selection); }

  void test_finished(const TestFinished& event) override {
    const TestResult& result = event.record;
    // A pass or an ignore adds one mark; a failure first closes any partial line with its
    // progress, then takes a full line of its own.
    switch (result.status) {
      case Status::passed: write_mark(".", Colour::green); break;
      case Status::ignored: write_mark("i", Colour::yellow); break;
      case Status::failed:
        if (column_ > 0) write_progress();
        write(std::string(result.entry->name) + " --- ");
        write_coloured("FAILED", Colour::red);
        write_time(result);
        write("\n");
        // The failure counts toward the progress total even though it adds no mark to the column.
        ++written_;
        break;
    }
  }

 private:
  // A line of marks ends with its progress after this many marks.
  static constexpr std::size_t line_width = 87;

  void write_mark(std::string_view mark, Colour colour) {
    write_coloured(mark, colour);
    ++written_;
    // E.g. the 87th mark brings column_ to 87, so " 87/200" is written and a new line starts.
    if (++column_ == line_width) write_progress();
  }

  void write_progress() {
    // Progress counts finished tests, failures included, over total_, e.g. " 120/200"; the column
    // then starts over.
    write(" " + std::to_string(written_) + "/" + std::to_string(total_) + "\n");
    column_ = 0;
  }

  void end_line() override {
    // Nothing is written when the line is empty, so no bare progress line appears.
    if (column_ > 0) write_progress();
  }

  // The newline was already written by the section or summary heading, so only the column is
  // reset.
  void end_line_written() override { column_ = 0; }

  std::size_t column_ = 0;
  std::size_t written_ = 0;
};

}  // namespace

std::unique_ptr<Reporter> make_pretty_report(const ReportContext& context) {
  return std::make_unique<PrettyReport>(context);
}

std::unique_ptr<Reporter> make_terse_report(const ReportContext& context) {
  return std::make_unique<TerseReport>(context);
}

}  // namespace vorn_test::detail
