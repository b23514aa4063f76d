#!/bin/sh
# Prepares 100 000 and 1 000 000 synthetic locations (once; kept in DATA) and exports them to every
# form in both orders, and to the bookmark file, one process per export. Build with
# -DCMAKE_BUILD_TYPE=Release first.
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
    # The ceiling of the same run: the table read once in its stored order.
    "$bench" scan "$data/$size" | tee "$data/scan.txt"
    scan=$(awk '{ for (i = 1; i <= NF; i++) if ($i == "s") { print $(i - 1); exit } }' "$data/scan.txt")
    for order in Location Description; do
        for type in "HTML - Table" "HTML - Simple" "HTML - Frame" "ASCII" "Comma-Delimited"; do
            "$bench" run "$data/$size" "$type" "$order" --site-info --rating --scan "$scan"
        done
    done
    "$bench" run "$data/$size" "HTML - Table" Location --scan "$scan"
    # Its own order, and always the site information.
    "$bench" run "$data/$size" "Bookmark File" Location --scan "$scan"
done
