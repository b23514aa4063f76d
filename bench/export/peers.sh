#!/usr/bin/env bash
# The bookmark file beside Debian's buku: `qv export FILE --type "Bookmark File"` of the synthetic
# collection against `buku -e FILE` of the same collection (buku's database is filled from our file
# with `buku -i`, folder names as tags), wall time and peak memory of each, and for each file
# whether a headless Firefox ESR imports it with its folders: the bookmarks and folders of its
# bookmarks menu afterwards. Installs buku when it is missing (bench/peers/install.sh).
#
#   bench/export/peers.sh BUILD_DIR [DATA_DIR] [SIZE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?usage: peers.sh BUILD_DIR [DATA_DIR] [SIZE]}")
data=${2:-${TMPDIR:-/tmp}/qv-bench-export}
size=${3:-100000}
"$here/../peers/install.sh"
command -v firefox-esr >/dev/null || { echo "peers.sh: no firefox-esr" >&2; exit 1; }

qv="$build/src/app/qv"
bench="$build/bench/export/bench_export"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-export-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
[ -f "$data/$size/URLDATA.TPS" ] || "$bench" prepare "$data/$size" "$size" >&2

measured() { # NAME COMMAND...: runs it, prints "NAME seconds peak-MB"
    local name=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" </dev/null || {
        echo "failed: $*" >&2
        tail -5 "$work/err" >&2
        return 1
    }
    read -r seconds kilobytes <"$work/time"
    printf '%-22s %8.2f s %8.1f MB\n' "$name" "$seconds" "$(echo "$kilobytes / 1024" | bc -l)"
}

# What a fresh Firefox profile holds after importing FILE at its start: polled from a copy of its
# places file until the count of bookmarks stays the same for three polls.
firefox_import() {
    local file=$1 home="$work/firefox-home" profile
    rm -rf "$home"
    profile="$home/.mozilla/firefox/bench.default"
    mkdir -p "$profile"
    printf '[Profile0]\nName=bench\nIsRelative=1\nPath=bench.default\n' >"$home/.mozilla/firefox/profiles.ini"
    cat >"$profile/user.js" <<JS
user_pref("browser.places.importBookmarksHTML", true);
user_pref("browser.bookmarks.file", "$file");
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("app.update.auto", false);
JS
    HOME="$home" MOZ_HEADLESS=1 MOZ_CRASHREPORTER_DISABLE=1 setsid firefox-esr --headless --no-remote \
        --profile "$profile" about:blank >/dev/null 2>&1 &
    local pid=$! last=-1 same=0 count started=$SECONDS
    local query="SELECT count(*) FROM moz_bookmarks WHERE type = 1"
    while [ $((SECONDS - started)) -lt 600 ] && [ "$same" -lt 3 ]; do
        sleep 2
        cp "$profile/places.sqlite" "$work/places.sqlite" 2>/dev/null || continue
        cp "$profile/places.sqlite-wal" "$work/places.sqlite-wal" 2>/dev/null || rm -f "$work/places.sqlite-wal"
        count=$(sqlite3 "$work/places.sqlite" "$query" 2>/dev/null || echo -1)
        if [ "$count" = "$last" ] && [ "$count" -gt 0 ]; then same=$((same + 1)); else same=0; fi
        last=$count
    done
    kill -TERM -"$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # Tags are folders of the tags root, and a tagged bookmark has an entry in each of its tags.
    local tags="(SELECT id FROM moz_bookmarks WHERE guid = 'tags________')"
    sqlite3 "$work/places.sqlite" "SELECT
        (SELECT count(*) FROM moz_bookmarks b JOIN moz_bookmarks f ON f.id = b.parent
          WHERE b.type = 1 AND f.parent <> $tags),
        (SELECT count(*) FROM moz_bookmarks WHERE type = 2 AND parent NOT IN (0, 1, $tags)),
        (SELECT count(*) FROM moz_bookmarks WHERE type = 2 AND parent = $tags)" |
        awk -F'|' '{ printf "   Firefox: %d bookmarks in %d folders, %d tags\n", $1, $2, $3 }'
}

printf '%s locations, %s\n' "$size" "$(nproc) cores visible"
(cd "$data/$size" && measured "qv export" "$qv" export "$work/qv.html" --type "Bookmark File")
firefox_import "$work/qv.html"

buku_home="$work/buku"
mkdir -p "$buku_home"
HOME="$buku_home" XDG_DATA_HOME="$buku_home/data" \
    measured "buku -i (our file)" buku --nostdin --np --tacit -i "$work/qv.html"
HOME="$buku_home" XDG_DATA_HOME="$buku_home/data" \
    measured "buku -e" buku --nostdin --np --tacit -e "$work/buku.html"
firefox_import "$work/buku.html"
