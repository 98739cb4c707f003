#!/bin/sh
# Builds the libFuzzer targets with clang in a build folder of their own and runs each one.
# Usage: fuzz/run_fuzz.sh [source-dir] [build-dir] [seconds-per-target]
# Exit 0 when no target found a problem, 77 when clang is missing (test skipped), 1 otherwise.
set -u
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}
build=${2:-$src/build-fuzz}
seconds=${3:-20}

command -v clang++ >/dev/null 2>&1 || { echo "clang++ not found: fuzzing skipped"; exit 77; }

mkdir -p "$build"
# -O1 with line tables only: the sanitizers' reports keep file and line, and the tree compiles
# in much less time than with full debug information at -O2.
cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
      -DQG_BUILD_FUZZ=ON -DBUILD_TESTING=OFF -DQG_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target qg_fuzzers -j2 || exit 1

status=0
found=0
for target in "$build"/fuzz/fuzz_*; do
    # Only the executables: the build also leaves fuzz_*_autogen folders here.
    [ -f "$target" ] && [ -x "$target" ] || continue
    found=$((found + 1))
    name=$(basename "$target")
    echo "== $name"
    # Inputs that once crashed a target are replayed first.
    if [ -d "$src/fuzz/regressions/$name" ] && [ -n "$(ls -A "$src/fuzz/regressions/$name")" ]; then
        "$target" "$src/fuzz/regressions/$name"/* || { echo "$name: a saved input fails again"; status=1; continue; }
    fi
    # New inputs go to a scratch corpus, so the seed corpus in the source tree stays as it is.
    work=$(mktemp -d)
    mkdir -p "$build/artifacts"
    seeds="$src/fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
              -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1 "$work" $seeds \
        || { echo "$name: failure, input saved in $build/artifacts/"; status=1; }
    rm -rf "$work"
done
[ "$found" -gt 0 ] || { echo "no fuzz target was built"; exit 1; }
exit $status
