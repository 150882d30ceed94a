#!/usr/bin/env bash
# Installs the Debian packages that the build, the suite and the benchmarks
# need, when any is missing.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev ncurses-bin
          libxml2-utils nlohmann-json3-dev time python3-junitparser jq pkg-config
          doctest-dev catch2 libdw-dev strace)
# The fuzz targets build with clang 19 and its libFuzzer runtime.
if [ "${FUZZ:-0}" = 1 ]; then packages+=(clang-19 libclang-rt-19-dev); fi
# The clang build, and the libc++ build of the libraries and the executable.
if [ "${CLANG:-0}" = 1 ]; then packages+=(clang-19); fi
if [ "${LIBCXX:-0}" = 1 ]; then packages+=(clang-19 libc++-19-dev libc++abi-19-dev); fi
# The Bazel example runs Debian's offline Bazel; its rules come with the package.
if [ "${BAZEL:-0}" = 1 ]; then packages+=(bazel-bootstrap bazel-rules-java bazel-skylib); fi
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} > 0)); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  echo "installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -o DPkg::Lock::Timeout=600 -y -qq "${missing[@]}" >&2
fi
