/*
 * Builds an XML document in a string. open writes a start tag but holds back its ">", so
 * attributes can still follow, until a child, text, append or close settles it. open_ stacks the
 * open elements; close pops one and writes "/>" for an empty element, or an end tag that is
 * indented unless text came first.
 */
#include "report/xml_writer.hpp"

#include "report/markup_text.hpp"

namespace vorn_test::detail {

XmlWriter& XmlWriter::declaration() {
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  return *this;
}

// Two spaces per level, counting base_depth_ so that a writer built for appending lines up inside
// its parent.
void XmlWriter::indent() { out_.append(2 * (base_depth_ + open_.size()), ' '); }

void XmlWriter::end_start_tag() {
  if (!start_tag_pending_) return;
  out_ += ">\n";
  start_tag_pending_ = false;
}

XmlWriter& XmlWriter::open(std::string_view name) {
  end_start_tag();
  indent();
  out_ += '<';
  out_ += name;
  open_.push_back({name});
  start_tag_pending_ = true;
  return *this;
}

XmlWriter& XmlWriter::attribute(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  out_ += xml_text(value, true);
  out_ += '"';
  return *this;
}

XmlWriter& XmlWriter::text(std::string_view text) {
  if (start_tag_pending_) out_ += '>';
  start_tag_pending_ = false;
  out_ += xml_text(text, false);
  open_.back().has_text = true;
  return *this;
}

XmlWriter& XmlWriter::close() {
  const Open element = open_.back();
  open_.pop_back();
  if (start_tag_pending_) {
    out_ += "/>\n";
    start_tag_pending_ = false;
    return *this;
  }
  if (!element.has_text) indent();
  out_ += "</";
  out_ += element.name;
  out_ += ">\n";
  return *this;
}

XmlWriter& XmlWriter::append(const XmlWriter& elements) {
  // The parent's pending start tag is closed first; the appended lines bring their own indentation
  // from their writer's depth.
  end_start_tag();
  out_ += elements.out_;
  return *this;
}

}  // namespace vorn_test::detail
