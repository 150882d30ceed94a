#!/usr/bin/env bash
# Installs the ci preset's libraries into a fresh temporary prefix, then
# builds and runs every consumer under examples/: find_package with
# components, pkg-config and CTest discovery against the install,
# FetchContent and add_subdirectory against this source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
source_dir=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
jobs=$(nproc)

# Runs a command, showing its output only when it fails.
quiet() {
  if ! "$@" >"$work/log" 2>&1; then
    echo "examples: failed: $*" >&2
    cat "$work/log" >&2
    exit 1
  fi
}
# Fails unless the text holds the fixed string.
expect() {
  if ! grep -qF -- "$2" <<<"$1"; then
    printf 'examples: expected %s in:\n%s\n' "$2" "$1" >&2
    exit 1
  fi
}
build_example() {
  local name=$1
  shift
  quiet cmake -S "examples/$name" -B "$work/$name" -DCMAKE_BUILD_TYPE=Release "$@"
  quiet cmake --build "$work/$name" -j "$jobs"
}
# The two programs of every example, run as a user would.
run_programs() {
  local dir=$1
  expect "$("$dir/relocate")" "vorn_elf 0.1.0: word at 4 is 0x12345678"
  expect "$("$dir/example_tests")" \
    "test result: ok. 2 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out"
}

# The ci preset's build (CI has built it already), installed afresh.
scripts/build.sh ci
quiet cmake --install build/ci --prefix "$prefix"

build_example find-package -DCMAKE_PREFIX_PATH="$prefix"
run_programs "$work/find-package"
echo "examples: find_package with components: ok"

mkdir -p "$work/pkg-config"
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name vorn_elf.pc)") quiet make -C "$work/pkg-config" \
  -f "$source_dir/examples/pkg-config/Makefile"
run_programs "$work/pkg-config"
expect "$("$work/pkg-config/registered_tests")" \
  "test result: ok. 1 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out"
echo "examples: pkg-config: ok"

for name in fetch-content add-subdirectory; do
  build_example "$name" -DVORN_ELF_SOURCE_DIR="$source_dir"
  run_programs "$work/$name"
  # The consumer's own tests, and none of the package's.
  listed=$(ctest --test-dir "$work/$name" -N)
  expect "$listed" "Total Tests: 3"
  ctest --test-dir "$work/$name" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
  echo "examples: $name: ok"
done

build_example discovery -DCMAKE_PREFIX_PATH="$prefix"
expect "$(ctest --test-dir "$work/discovery" -N -L unit)" "Total Tests: 3"
expect "$(ctest --test-dir "$work/discovery" -N -L unit)" "unit.example::aligns_up"
expect "$(ctest --test-dir "$work/discovery" -N -L serial)" "example::aligns_up (one thread)"
run=$(ctest --test-dir "$work/discovery" 2>&1) || { echo "$run" >&2; exit 1; }
expect "$run" "unit.example::on_hardware (Skipped)"
expect "$run" "example::on_hardware (one thread) (Skipped)"
expect "$run" "100% tests passed, 0 tests failed out of 6"
verbose=$(ctest --test-dir "$work/discovery" -V -R 'unit.example::on_hardware')
expect "$verbose" "test example::on_hardware ... ignored, needs a Korvane board"
echo "examples: CTest discovery: ok"

# The runner alone, configured where no directory holds the terminal
# library's headers: a user only links the library.
no_headers="/usr/include;/usr/include/ncurses;/usr/include/ncursesw"
build_example find-runner -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_IGNORE_PATH="$no_headers"
suite=$("$work/find-runner/suite")
expect "$suite" "test result: ok. 3 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out"
expect "$suite" "test shared_tests::found ... ok"
expect "$suite" "test archive_tests::found ... ok"
expect "$(ctest --test-dir "$work/find-runner" 2>&1)" "100% tests passed, 0 tests failed out of 4"
if refused=$("$work/find-runner/no_suite" 2>&1); then
  echo "examples: a program without tests ran" >&2
  exit 1
fi
expect "$refused" "error: no registered test found"
echo "examples: find_package(vorn_test), tests in libraries: ok"

# The same 20-test suite on GoogleTest, Catch2 (which counts a generated
# test once) and here.
build_example port -DCMAKE_PREFIX_PATH="$prefix"
expect "$("$work/port/port_gtest")" "[  PASSED  ] 20 tests."
expect "$("$work/port/port_catch2")" "All tests passed"
expect "$("$work/port/port_vorn_test")" \
  "test result: ok. 20 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out"
echo "examples: the port: ok"

build_example suite-features -DCMAKE_PREFIX_PATH="$prefix"
listed=$(ctest --test-dir "$work/suite-features" -N)
for name in "example::aligns_up::unsigned int" "example::run_relocation::at_60000" example::reads \
  example::flashes; do
  expect "$listed" ": $name"
done
run=$(ctest --test-dir "$work/suite-features" 2>&1) || { echo "$run" >&2; exit 1; }
expect "$run" "100% tests passed, 0 tests failed out of 7"
expect "$("$work/suite-features/suite_tests")" "test result: ok. 7 passed; 0 failed"
echo "examples: typed, generated, sectioned, serial and grouped tests: ok"

build_example listener -DCMAKE_PREFIX_PATH="$prefix"
run=$("$work/listener/listener_tests" --test-threads 1 2>&1) || { echo "$run" >&2; exit 1; }
expect "$run" "timeline: 3 tests"
expect "$run" "timeline: example::aligns_down_fails lane 0 at +"
expect "$run" "1 attempt(s), passed"
expect "$run" 'tests.cpp:17: `left == right` left 8 right 4'
expect "$run" "timeline: 3 passed, 0 failed in "
echo "examples: a project's own listener: ok"
