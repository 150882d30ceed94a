// XML built element by element; names are the code's own, every attribute
// value and text is escaped on the way in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_test::detail {

// Elements indented by two spaces a level, one per line; an element with
// text keeps the text and its end tag on its start tag's line.
class XmlWriter {
 public:
  explicit XmlWriter(std::size_t depth = 0) : base_depth_(depth) {}

  XmlWriter& declaration();
  XmlWriter& open(std::string_view name);
  XmlWriter& attribute(std::string_view name, std::string_view value);
  XmlWriter& text(std::string_view text);
  XmlWriter& close();
  // Elements written by another writer at this depth.
  XmlWriter& append(const XmlWriter& elements);

  [[nodiscard]] const std::string& document() const noexcept { return out_; }

 private:
  void end_start_tag();
  void indent();

  struct Open {
    std::string_view name;
    bool has_text = false;
  };
  std::size_t base_depth_;
  std::vector<Open> open_;
  bool start_tag_pending_ = false;
  std::string out_;
};

}  // namespace vorn_test::detail
