#!/bin/sh
# Times `qv import-favorites` of a generated Firefox profile, a Chromium profile and a Chromium
# Bookmarks file of about 50 MB, each into an empty data directory, beside `qv import` of a bookmark
# file with the same number of links, and prints seconds and peak memory.
# usage: favorites.sh QV GENERATE_FAVORITES GENERATE_BOOKMARKS [LINKS]
set -eu
qv=$(realpath "$1")
favorites=$(realpath "$2")
bookmarks=$(realpath "$3")
links=${4:-50000}
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-favorites.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$HOME"

"$favorites" firefox "$links" "$work/firefox"
"$favorites" chromium "$links" "$work/chromium"
"$favorites" chromium "$links" "$work/chromium-50mb" 820
"$bookmarks" "$links" "$work/bookmarks.html"

measure() { # NAME INPUT COMMAND...
    name=$1 input=$2
    shift 2
    data="$work/data"
    rm -rf "$data" && mkdir -p "$data"
    size=$(du -cm "$input"* | tail -1 | cut -f1)
    (cd "$data" && /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err") ||
        { cat "$work/err"; exit 1; }
    read -r seconds peak_kb <"$work/time"
    printf '%-28s %8s %8s %10s %10.1f %s\n' "$name" "$links" "$size" "$seconds" \
        "$(echo "$peak_kb / 1024" | bc -l)" "$(cat "$work/out")"
}

printf '%-28s %8s %8s %10s %10s %s\n' source links "MB" seconds "peak MB" result
measure "Firefox places.sqlite" "$work/firefox/places.sqlite" "$qv" import-favorites --firefox "$work/firefox"
measure "Chromium Bookmarks" "$work/chromium/Bookmarks" "$qv" import-favorites --chromium "$work/chromium"
measure "Chromium Bookmarks, padded" "$work/chromium-50mb/Bookmarks" \
    "$qv" import-favorites --chromium "$work/chromium-50mb"
measure "peer: qv import (HTML)" "$work/bookmarks.html" "$qv" import "$work/bookmarks.html" --kind html
