#!/usr/bin/env bash
# Builds in Release and compares the runner and the module with their peers
# and floors; writes bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default --target relocation_bench runner_scale gtest_scale thread_floor vorn_elf_tests
exec python3 bench/compare.py build/default "${ROUNDS:-7}"
