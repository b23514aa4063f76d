#!/bin/sh
# Times `qv import` of generated bookmark files of 10 000, 100 000 and 1 000 000 links, each into an
# empty data directory, and prints links per second and peak memory. Beside each, in the same run,
# the ceiling of bench_import_store (found beside GENERATOR): the same links loaded into a table
# without keys and the keys built afterwards, and the same import into a data file without the
# search index. For the largest file, also another writer's saves while the import runs.
# usage: run.sh QV GENERATOR [IMPORT_CLI] [LINKS...]
set -eu
qv=$(realpath "$1")
generate=$(realpath "$2")
store_bench="$(dirname "$generate")/bench_import_store"
shift 2
# Until qv offers "import", the same command is run through its stand-alone driver.
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-import.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

importer="$qv import"
if [ $# -gt 0 ] && [ -x "$1" ]; then
    if (cd "$work" && "$qv" import 2>&1 | grep -q "unknown command"); then
        importer=$(realpath "$1")
        echo "qv has no import command yet: timing $importer, which runs the same command"
    fi
    shift
fi
[ $# -gt 0 ] || set -- 10000 100000 1000000

printf '%10s %12s %10s %12s %10s %s\n' links "file MB" seconds "links/s" "peak MB" result
largest=
for links in "$@"; do
    [ -z "$largest" ] || rm -f "$largest"
    file="$work/bookmarks-$links.html"
    "$generate" "$links" "$file"
    data="$work/data-$links"
    mkdir -p "$data"
    size=$(du -m "$file" | cut -f1)
    (cd "$data" && /usr/bin/time -f '%e %M' -o "$work/time" $importer "$file" --kind html >"$work/out" 2>"$work/err")
    read -r seconds peak_kb <"$work/time"
    printf '%10s %12s %10s %12.0f %10.1f %s\n' "$links" "$size" "$seconds" \
        "$(echo "$links / $seconds" | bc -l)" "$(echo "$peak_kb / 1024" | bc -l)" "$(cat "$work/out")"
    rm -rf "$data"
    if [ -x "$store_bench" ]; then
        "$store_bench" ceiling "$file" "$work/ceiling-$links" >"$work/ceiling" 2>>"$work/err"
        ceiling=$(sed -n 's/.* built in \([0-9.]*\) s .*/\1/p' "$work/ceiling")
        printf '%10s %s; the import took %.2f times as long\n' "" "$(cat "$work/ceiling")" \
            "$(echo "$seconds / $ceiling" | bc -l)"
        rm -rf "$work/ceiling-$links"
        "$store_bench" unindexed "$qv" "$file" "$work/unindexed-$links" >"$work/unindexed" 2>>"$work/err"
        unindexed=$(sed -n 's/.* in \([0-9.]*\) s$/\1/p' "$work/unindexed")
        printf '%10s %s; with the index it took %.2f times as long\n' "" "$(cat "$work/unindexed")" \
            "$(echo "$seconds / $unindexed" | bc -l)"
        rm -rf "$work/unindexed-$links"
    fi
    largest=$file
done

if [ -x "$store_bench" ]; then
    "$store_bench" writer "$qv" "$largest" "$work/writer"
fi
rm -f "$largest"

echo "The peer, buku, on the same files: bench/peers/run.sh"
