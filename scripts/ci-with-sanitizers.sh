#!/usr/bin/env bash
# The whole test suite, then the same suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/. Prints one "N passed, N failed" line over both.
set -euo pipefail
cd "$(dirname "$0")/.."

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

status=0
make test 2>&1 | tee "$log/plain.txt" || status=1

# The fuzz test already runs its targets under the sanitizers, and the packaging tests check
# files rather than memory, so both are left out here.
asan=${ASAN_BUILD:-build-asan}
cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQG_SANITIZE=ON -DQG_BUILD_BENCH=OFF >/dev/null || status=1
cmake --build "$asan" -j "$(nproc)" || status=1
supp="$PWD/cmake/lsan.supp"
( cd "$asan" &&
  ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$(nproc)" -E '^fuzz$' -LE '^packaging$' ) 2>&1 | tee "$log/asan.txt" || status=1

# One summary line over both runs: ctest prints "... tests failed out of N" for each.
count() { sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$1" | tail -1; }
# A run that never reached its summary (a build error) counts as one failure.
read -r f1 n1 <<<"$(count "$log/plain.txt")" || true
read -r f2 n2 <<<"$(count "$log/asan.txt" 2>/dev/null)" || true
f1=${f1:-1}; n1=${n1:-1}; f2=${f2:-1}; n2=${n2:-1}
failed=$((f1 + f2)); total=$((n1 + n2))
echo "$((total - failed)) passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$status" -eq 0 ]
