/*
 * Sends descriptors 1 and 2 into an anonymous memory file while the object lives, keeping copies
 * of the originals at descriptor 3 or above. restore() puts them back, and release() also copies
 * the held bytes to descriptor 1.
 */
#include "platform/held_output.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/console.hpp"

namespace vorn_test::detail {
namespace {

void flush_streams() noexcept {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

}  // namespace

HeldOutput::HeldOutput() noexcept {
  // Flushing first keeps output buffered before construction from landing in the held file.
  flush_streams();
  held_ = ::memfd_create("vorn-test-held", MFD_CLOEXEC);
  if (held_ < 0) return;
  saved_out_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  saved_err_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  // If either copy failed, whatever was saved is put back and closed, so output stays where it
  // was.
  if (saved_out_ < 0 || saved_err_ < 0) {
    restore();
    return;
  }
  ::dup2(held_, STDOUT_FILENO);
  ::dup2(held_, STDERR_FILENO);
}

HeldOutput::~HeldOutput() {
  restore();
  if (held_ >= 0) ::close(held_);
}

void HeldOutput::restore() noexcept {
  flush_streams();
  if (saved_out_ >= 0) {
    ::dup2(saved_out_, STDOUT_FILENO);
    ::close(saved_out_);
  }
  if (saved_err_ >= 0) {
    ::dup2(saved_err_, STDERR_FILENO);
    ::close(saved_err_);
  }
  saved_out_ = saved_err_ = -1;
}

void HeldOutput::release() noexcept {
  restore();
  if (held_ < 0) return;
  char buffer[4096];
  ssize_t got = 0;
  // pread from offset 0 reads all held bytes, although the writes moved the shared file offset to
  // the end.
  for (off_t at = 0; (got = ::pread(held_, buffer, sizeof buffer, at)) > 0; at += got) {
    (void)write_all(STDOUT_FILENO, std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

}  // namespace vorn_test::detail
