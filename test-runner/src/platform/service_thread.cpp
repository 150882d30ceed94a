/*
 * Starts a detached pthread with every signal blocked, names it once it exists, then restores the
 * caller's signal mask.
 */
#include "platform/service_thread.hpp"

#include <pthread.h>
#include <signal.h>

namespace vorn_test::detail {

bool start_service_thread(void* (*body)(void*), const char* name, std::size_t stack_size) noexcept {
  // The new thread inherits the mask in force while it is made.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack_size != 0) pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  const bool started = ::pthread_create(&thread, &attr, body, nullptr) == 0;
  if (started) pthread_setname_np(thread, name);
  pthread_attr_destroy(&attr);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

}  // namespace vorn_test::detail
