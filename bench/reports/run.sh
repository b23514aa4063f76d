#!/usr/bin/env bash
# bench/reports/run.sh BUILD [N...]: the reports benchmark on two cores for each N (default 100000
# and 1000000), each measure in a process of its own so that its peak memory is its own.
set -euo pipefail
build=${1:?usage: run.sh BUILD [N...]}
shift
sizes=("${@:-100000}")
[ $# -gt 0 ] || sizes=(100000 1000000)
bench="$build/bench/reports/bench_reports"
for n in "${sizes[@]}"; do
    dir=$(mktemp -d)
    echo "== N=$n"
    taskset -c 0,1 "$bench" fill "$dir" "$n"
    for mode in layout pdf preview; do
        taskset -c 0,1 "$bench" "$mode" "$dir"
    done
    rm -rf "$dir"
done
