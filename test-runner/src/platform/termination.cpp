#include "platform/termination.hpp"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/process_end.hpp"
#include "platform/process_runtime.hpp"
#include "platform/service_thread.hpp"

namespace vorn_test::detail {
namespace {

std::atomic<int> requested{0};
std::atomic<pid_t> served_process{0};
// Posted by the handler: a semaphore, not a pipe, so that no descriptor of
// the runner's is there for test code to close or take over.
sem_t request;

void on_termination_request(int signal_number) {
  // A second request, or one in a forked child that has no serving thread,
  // ends the process at once.
  if (served_process.load() != ::getpid() || requested.exchange(signal_number) != 0) {
    die_by(signal_number);
  }
  const int saved = errno;
  ::sem_post(&request);
  errno = saved;
}

void* serve_requests(void*) {
  while (::sem_wait(&request) != 0) {
    if (errno != EINTR) return nullptr;
  }
  end_by_termination_request(requested.load());
}

bool default_action(int signal_number) noexcept {
  struct sigaction current{};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
         (current.sa_flags & SA_SIGINFO) == 0;
}

bool start_server() noexcept {
  if (::sem_init(&request, 0, 0) != 0) return false;
  return start_service_thread(serve_requests, "vorn-signals");
}

}  // namespace

void install_termination_handlers() noexcept {
  if (served_process.load() != 0 || !start_server()) return;
  served_process = ::getpid();
  for (int signal_number : {SIGTERM, SIGINT}) {
    if (!default_action(signal_number)) continue;
    struct sigaction action{};
    action.sa_handler = on_termination_request;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
  }
}

bool termination_requested() noexcept { return requested.load() != 0; }

void await_termination_end() noexcept {
  if (!termination_requested() || served_process.load() != ::getpid()) return;
  while (true) ::pause();
}

}  // namespace vorn_test::detail
