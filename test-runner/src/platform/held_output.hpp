// Holds what the process writes to descriptors 1 and 2 aside while the
// object lives, for output that is shown only when something fails.
#pragma once

namespace vorn_test::detail {

class HeldOutput {
 public:
  HeldOutput() noexcept;
  // Puts descriptors 1 and 2 back and drops what was held.
  ~HeldOutput();
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  // Puts descriptors 1 and 2 back and writes what was held to descriptor 1.
  void release() noexcept;

 private:
  void restore() noexcept;

  int held_ = -1;
  int saved_out_ = -1;
  int saved_err_ = -1;
};

}  // namespace vorn_test::detail
