#!/bin/sh
# Runs every benchmark and prints its ratio lines. Usage: bench/run.sh [build-dir]
build=${1:-build}
status=0
for b in "$build"/bench/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_counters_tabular=true --benchmark_color=false || status=1
done
exit $status
