// One runtime per process however the static library is linked. Each object
// that defines part of the public interface defines an anchor, and
// vorn_test_main refers to every anchor: an executable on it then holds the
// whole interface, whose definitions take precedence over those of a shared
// library of tests linked with the same static archive (the library's calls
// bind to the executable's copy). Anchors are hidden, so no shared library
// offers one in place of the archive; a shared runtime needs none.
#pragma once

#include "vorn_test/export.hpp"

#define VORN_TEST_RUNTIME_ANCHORS(X) \
  X(checks)                          \
  X(outcome)                         \
  X(process_runtime)                 \
  X(registry)                        \
  X(runner)                          \
  X(sections)                        \
  X(show)                            \
  X(spawned_thread)

#if VORN_TEST_SHARED
#define VORN_TEST_RUNTIME_ANCHOR(name) static_assert(true)
#else
#define VORN_TEST_RUNTIME_ANCHOR(name) \
  extern "C" [[gnu::visibility("hidden"), gnu::used]] const char vorn_test_anchor_##name = 0
#endif
