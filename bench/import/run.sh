#!/bin/sh
# Times `qv import` of generated bookmark files of 10 000, 100 000 and 1 000 000 links, each into an
# empty data directory, and prints links per second and peak memory.
# usage: run.sh QV GENERATOR [IMPORT_CLI] [LINKS...]
set -eu
qv=$(realpath "$1")
generate=$(realpath "$2")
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
for links in "$@"; do
    file="$work/bookmarks-$links.html"
    "$generate" "$links" "$file"
    data="$work/data-$links"
    mkdir -p "$data"
    size=$(du -m "$file" | cut -f1)
    (cd "$data" && /usr/bin/time -f '%e %M' -o "$work/time" $importer "$file" --kind html >"$work/out" 2>"$work/err")
    read -r seconds peak_kb <"$work/time"
    printf '%10s %12s %10s %12.0f %10.1f %s\n' "$links" "$size" "$seconds" \
        "$(echo "$links / $seconds" | bc -l)" "$(echo "$peak_kb / 1024" | bc -l)" "$(cat "$work/out")"
    rm -rf "$data" "$file"
done

if command -v buku >/dev/null 2>&1; then
    echo "For comparison: buku is installed; time its --import on a generated file by hand."
fi
