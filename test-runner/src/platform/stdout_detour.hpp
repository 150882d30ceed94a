// Keeps a document on standard output whole while tests run: the document
// goes through a private duplicate of descriptor 1, and descriptor 1 itself
// points at standard error until the object ends.
#pragma once

namespace vorn_test::detail {

class StdoutDetour {
 public:
  explicit StdoutDetour(int stderr_fd) noexcept;
  ~StdoutDetour();
  StdoutDetour(const StdoutDetour&) = delete;
  StdoutDetour& operator=(const StdoutDetour&) = delete;

  // Where the document goes: the duplicate, or 1 when none could be made.
  [[nodiscard]] int document_fd() const noexcept { return saved_ >= 0 ? saved_ : 1; }

 private:
  int saved_ = -1;
};

}  // namespace vorn_test::detail
