#include "platform/thread_stack.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vorn_test::detail {

ThreadStack::ThreadStack(std::size_t stack_size) noexcept {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers keep per-thread records in the static TLS that glibc
  // puts at the top of a caller's stack, and read them after the thread's
  // last user code (AddressSanitizer crashed there on reused stacks): under
  // them nothing is mapped, and each thread gets a stack of glibc's own.
  (void)stack_size;
  return;
#endif
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (stack_size > SIZE_MAX / 2) return;
  const std::size_t stack = (stack_size + page - 1) / page * page;
  const std::size_t size = page + stack + alternate_stack_size;
  void* mapping =
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return;
  // Below the stack, so that an overflow faults rather than reach the
  // alternate stack.
  if (::mprotect(mapping, page, PROT_NONE) != 0) {
    ::munmap(mapping, size);
    return;
  }
  mapping_ = static_cast<char*>(mapping);
  mapping_size_ = size;
  stack_ = mapping_ + page;
  stack_size_ = stack;
  guard_size_ = page;
}

ThreadStack::~ThreadStack() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
}

bool ThreadStack::apply_to(pthread_attr_t& attr) const noexcept {
  return mapped() && pthread_attr_setstack(&attr, stack_, stack_size_) == 0;
}

}  // namespace vorn_test::detail
