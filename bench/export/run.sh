#!/bin/sh
# Prepares 100 000 and 1 000 000 synthetic locations (once; kept in DATA) and exports them to every
# form in both orders, one process per export. Build with -DCMAKE_BUILD_TYPE=Release first.
#
#   bench/export/run.sh BUILD_DIR [DATA_DIR] [SIZES]
set -eu
build=${1:?usage: run.sh BUILD_DIR [DATA_DIR] [SIZES]}
data=${2:-${TMPDIR:-/tmp}/qv-bench-export}
sizes=${3:-100000 1000000}
bench="$build/bench/export/bench_export"

printf '%9s  %-15s  %-11s  %-9s  %8s  %10s\n' locations type order fields time "peak"
for size in $sizes; do
    if [ ! -f "$data/$size/URLDATA.TPS" ]; then
        "$bench" prepare "$data/$size" "$size" >&2
    fi
    for order in Location Description; do
        for type in "HTML - Table" "HTML - Simple" "HTML - Frame" "ASCII" "Comma-Delimited"; do
            "$bench" run "$data/$size" "$type" "$order" --site-info --rating
        done
    done
    "$bench" run "$data/$size" "HTML - Table" Location
done
