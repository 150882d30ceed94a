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
std::atomic<pid_t> handling_process{0};
std::atomic<bool> serving{false};
// Posted by the handler: a semaphore, not a pipe, so that no descriptor of
// the runner's is there for test code to close or take over.
sem_t request;

void on_termination_request(int signal_number) {
  // A second request, or one in a forked child, ends the process at once.
  if (handling_process.load() != ::getpid() || requested.exchange(signal_number) != 0) {
    die_by(signal_number);
  }
  if (serving.load()) {
    const int saved = errno;
    ::sem_post(&request);
    errno = saved;
    return;
  }
  // No serving thread yet (no test has run long): the request is served
  // here, with the signal open again so that a second one ends the process.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  end_by_termination_request(signal_number);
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

}  // namespace

void install_termination_handlers() noexcept {
  if (handling_process.load() != 0 || ::sem_init(&request, 0, 0) != 0) return;
  handling_process = ::getpid();
  for (int signal_number : {SIGTERM, SIGINT}) {
    if (!default_action(signal_number)) continue;
    struct sigaction action{};
    action.sa_handler = on_termination_request;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
  }
}

void start_termination_server() noexcept {
  if (handling_process.load() != ::getpid() || serving.load()) return;
  if (start_service_thread(serve_requests, "vorn-signals")) serving = true;
}

TerminationDeferred::TerminationDeferred() noexcept {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &signals, &previous_);
}

TerminationDeferred::~TerminationDeferred() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool termination_requested() noexcept { return requested.load() != 0; }

void await_termination_end() noexcept {
  if (!termination_requested() || handling_process.load() != ::getpid()) return;
  while (true) ::pause();
}

}  // namespace vorn_test::detail
