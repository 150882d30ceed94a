// The floor of one thread per test: create and join FLOOR_THREADS threads
// with 2 MiB stacks, one after the other.
#include <pthread.h>

#include <cstdio>

#include "scale_spin.hpp"

namespace {

void* body(void*) { return nullptr; }

}  // namespace

int main() {
  const std::uint64_t count = bench::env_number("FLOOR_THREADS", 10000);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
  for (std::uint64_t i = 0; i < count; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attr, body, nullptr) != 0) return 1;
    pthread_join(thread, nullptr);
  }
  pthread_attr_destroy(&attr);
  std::printf("%llu threads\n", static_cast<unsigned long long>(count));
  return 0;
}
