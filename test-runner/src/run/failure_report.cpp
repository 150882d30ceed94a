/*
 * Builds the "thread 'NAME' failed" reports of stopped tests and writes each in one piece to
 * std::cerr, turning failed checks, thrown exceptions, skips and failed outcomes into Failure
 * records or nothing. Every path through report_current_exception takes the failing section path,
 * so it is consumed whether or not it appears in a report. Without exceptions, end_on_failed_check
 * reports the check, calls the hook stored by set_failed_check_hook if there is one, and then ends
 * the process with abort_with_report.
 */
#include "run/failure_report.hpp"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "platform/process_runtime.hpp"
#include "run/running_tests.hpp"
#include "run/sections.hpp"
#include "run/terminate_reason.hpp"
#include "vorn_test/check.hpp"

namespace vorn_test::detail {
namespace {

// Numbers are written as text made here, whatever locale a test set.
void write_report(std::string_view name, std::string_view rest) {
  // The whole report is built as one string and written once, so its pieces stay together in the
  // stream.
  std::string text = "thread '";
  text += name;
  text += "' failed";
  text += rest;
  std::cerr << text;
}

std::string located(std::source_location location) {
  return " at " + std::string(location.file_name()) + ':' + std::to_string(location.line()) + ':' +
         std::to_string(location.column()) + ":\n";
}

// The message with the sections of the failing pass, if it entered any.
std::string in_sections(std::string message) {
  const std::string path = take_failing_section_path();
  if (!path.empty()) message += "\nsection: " + path;
  return message;
}

// Atomic, so a hook stored on one thread is read safely by a thread whose check fails.
std::atomic<FailedCheckHook> failed_check_hook{nullptr};

}  // namespace

void set_failed_check_hook(FailedCheckHook hook) noexcept { failed_check_hook = hook; }

void end_on_failed_check(std::string_view message, std::source_location location,
                         std::string_view backtrace, bool reported) {
  // The section path is taken even when the report was written already, so it is consumed either
  // way.
  const std::string text = in_sections(std::string(message));
  if (!reported) {
    write_report(current_thread_name(), located(location) + text + '\n' + std::string(backtrace));
  }
  // Flushed before the hook runs and before the process ends, so the report is not left in the
  // stream's buffer.
  std::cerr.flush();
  if (FailedCheckHook hook = failed_check_hook.load()) hook(text);
  abort_with_report(
      "ended the process: a check failed in a build without exceptions\n"
      "fatal runtime error: failed check, aborting");
}

void report_check_failure(std::string_view name, std::string_view message,
                          std::source_location location, std::string_view backtrace) {
  std::string rest = " at ";
  rest += location.file_name();
  rest += ':' + std::to_string(location.line()) + ':' + std::to_string(location.column()) + ":\n";
  rest += message;
  rest += '\n';
  rest += backtrace;
  write_report(name, rest);
}

#if defined(__cpp_exceptions)
std::optional<Failure> report_current_exception(std::string_view name) {
  // Rethrowing the exception being handled lets each catch below sort it by type; this works only
  // when called inside a handler.
  forget_check_thrown();
  try {
    throw;
  } catch (const CheckFailure& failure) {
    (void)take_failing_section_path();
    // A recorded check was reported when it failed, so it gets no second report and no Failure.
    if (failure.recorded) return std::nullopt;
    write_report(name, " at " + std::string(failure.location.file_name()) + ':' +
                           std::to_string(failure.location.line()) + ':' +
                           std::to_string(failure.location.column()) + ":\n" + failure.message +
                           '\n' + failure.backtrace);
    return Failure{.kind = FailureKind::check,
                   .file = failure.location.file_name(),
                   .line = failure.location.line(),
                   .column = failure.location.column(),
                   .message = failure.message,
                   .backtrace = failure.backtrace};
  } catch (const Skipped& skipped) {
    (void)take_failing_section_path();
    if (const auto& test = current_test()) test->record_skip(skipped.reason);
    return std::nullopt;
  } catch (const std::exception& error) {
    Failure thrown{.kind = FailureKind::exception,
                   .message = error.what(),
                   .section_path = take_failing_section_path()};
    write_report(name, ": uncaught exception: " + thrown.text() + '\n');
    return thrown;
  } catch (...) {
    Failure thrown{.kind = FailureKind::exception,
                   .message = "uncaught exception of unknown type",
                   .section_path = take_failing_section_path()};
    write_report(name, ": " + thrown.text() + '\n');
    return thrown;
  }
}
#endif

Failure report_failed_outcome(std::string_view name, std::string message) {
  write_report(name, ":\n" + message + '\n');
  return {.kind = FailureKind::outcome, .message = std::move(message)};
}

}  // namespace vorn_test::detail
