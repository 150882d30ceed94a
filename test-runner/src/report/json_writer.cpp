/*
 * Builds one JSON object as text. The constructor opens it with the event key, each setter appends
 * a key and its value, and line() closes the object and hands the text over.
 */
#include "report/json_writer.hpp"

#include "platform/duration_text.hpp"
#include "report/markup_text.hpp"

namespace vorn_test::detail {

JsonObject::JsonObject(std::string_view event) : text_("{") { string("event", event); }

JsonObject& JsonObject::key(std::string_view name) {
  // A size above 1 means a member already follows "{", so a comma is needed; the event key, always
  // first, gets none.
  if (text_.size() > 1) text_ += ',';
  text_ += json_string(name);
  text_ += ':';
  return *this;
}

JsonObject& JsonObject::number(std::string_view name, std::uint64_t value) {
  key(name).text_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::string(std::string_view name, std::string_view value) {
  key(name).text_ += json_string(value);
  return *this;
}

JsonObject& JsonObject::boolean(std::string_view name, bool value) {
  key(name).text_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::seconds(std::string_view name, std::chrono::nanoseconds duration) {
  key(name).text_ += seconds_text(duration, 6);
  return *this;
}

std::string JsonObject::line() {
  text_ += "}\n";
  // Moves the text out, so line() must be the last call on the object.
  return std::move(text_);
}

}  // namespace vorn_test::detail
