#include "run/failure_report.hpp"

#include <exception>
#include <iostream>

#include "platform/process_runtime.hpp"
#include "platform/running_tests.hpp"
#include "vorn_test/check.hpp"

namespace vorn_test::detail {
namespace {

// Numbers are written as text made here, whatever locale a test set.
void write_report(std::string_view name, std::string_view rest) {
  std::string text = "thread '";
  text += name;
  text += "' failed";
  text += rest;
  std::cerr << text;
}

}  // namespace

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

std::optional<std::string> report_current_exception(std::string_view name) {
  forget_check_thrown();
  try {
    throw;
  } catch (const CheckFailure&) {
    return std::nullopt;
  } catch (const Skipped& skipped) {
    if (const auto& test = current_test()) test->record_skip(skipped.reason);
    return std::nullopt;
  } catch (const std::exception& error) {
    write_report(name, ": uncaught exception: " + std::string(error.what()) + '\n');
    return error.what();
  } catch (...) {
    write_report(name, ": uncaught exception of unknown type\n");
    return "uncaught exception of unknown type";
  }
}

std::string report_failed_outcome(std::string_view name, std::string message) {
  write_report(name, ":\n" + message + '\n');
  return message;
}

}  // namespace vorn_test::detail
