#!/usr/bin/env bash
# Installs the project to a temporary prefix, then builds and runs the
# example against it, with its GoogleTest twin.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$work/project" -DCMAKE_BUILD_TYPE=Release -DVORN_ELF_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$work/project" -j "${JOBS:-2}" --target vorn_elf vorn_test vorn_test_main vorn_test_gtest >/dev/null
cmake --install "$work/project" --prefix "$work/prefix" >/dev/null

cmake -S "$here" -B "$work/example" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/example" -j "${JOBS:-2}" >/dev/null
"$work/example/writing_tests" --test-threads 1
if [ -x "$work/example/writing_tests_gtest" ]; then "$work/example/writing_tests_gtest" --gtest_brief=1; fi

# The example is meant to be the shorter of the two.
count() { grep -cvE '^\s*(//.*)?$' "$1"; }
echo "lines: $(count "$here/tests.cpp") here, $(count "$here/gtest_tests.cpp") with GoogleTest"
if (($(count "$here/tests.cpp") >= $(count "$here/gtest_tests.cpp"))); then
  echo "the example is not shorter than its GoogleTest twin" >&2
  exit 1
fi
