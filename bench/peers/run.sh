#!/usr/bin/env bash
# Runs our programs beside Debian's peers on the same work, printing each ratio:
#  - `qv import` of generated bookmark files of 1 000, 10 000 and 100 000 links against
#    `buku --nostdin --np --tacit -i FILE`, each into a fresh store (buku's in a fresh HOME);
#  - `qv check --all` of the 2 000-link, 50-host loopback sites of bench/linkcheck, with the default
#    limits and tuned (Jobs=50, PerHost=50), against `linkchecker` with 50 threads, no robots.txt
#    and no limit of requests per second to a host, in one run on the same sites; each with its
#    wrong verdicts, the most requests one host answered at once and the requests per host and second.
# Installs buku and linkchecker first when they are missing (bench/peers/install.sh).
#
#   taskset -c 4,5 bench/peers/run.sh build-release [LINKS...]
#   taskset -c 4,5 bench/peers/run.sh build-release check      # the link check alone
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?usage: run.sh BUILD_DIR [LINKS...]}")
shift
[ $# -gt 0 ] || set -- 1000 10000 100000
[ "$1" = check ] && set --
"$here/install.sh"

qv="$build/src/app/qv"
generate="$build/bench/import/bench_import_generate"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

seconds_of() { # COMMAND...: runs it, prints its wall time in seconds
    /usr/bin/time -f '%e' -o "$work/time" "$@" >"$work/out" 2>"$work/err" </dev/null || {
        echo "failed: $*" >&2
        tail -5 "$work/err" >&2
        return 1
    }
    cat "$work/time"
}

[ $# -gt 0 ] && printf '%10s %12s %12s %10s\n' links "qv import s" "buku -i s" "buku / qv"
for links in "$@"; do
    file="$work/bookmarks-$links.html"
    "$generate" "$links" "$file"
    mkdir -p "$work/qv-$links" "$work/buku-$links"
    ours=$(cd "$work/qv-$links" && seconds_of "$qv" import "$file" --kind html)
    grep -q "^$links URL(s) imported" "$work/out" || { echo "qv imported: $(cat "$work/out")" >&2; exit 1; }
    # --tacit answers buku's questions as a script must: folder names become tags, no date tag.
    peer=$(HOME="$work/buku-$links" XDG_DATA_HOME="$work/buku-$links/data" \
        seconds_of buku --nostdin --np --tacit -i "$file")
    printf '%10s %12s %12s %10.1f\n' "$links" "$ours" "$peer" "$(echo "$peer / $ours" | bc -l)"
    rm -rf "$work/qv-$links" "$work/buku-$links" "$file"
done

# maxrequestspersecond above 10 holds only for servers that answer with a "LinkChecker" header,
# which the benchmark's sites send.
cat >"$work/linkcheckerrc" <<'RC'
[checking]
threads=50
maxrequestspersecond=1000
robotstxt=0
RC
echo
# linkchecker run as root reads its files as nobody: its configuration must be readable to all.
chmod 755 "$work"
chmod 644 "$work/linkcheckerrc"
"$build/bench/linkcheck/bench_check_all" --tuned 50 50 --peer \
    "linkchecker --config=$work/linkcheckerrc --threads=50 --no-robots --check-extern --recursion-level=1 --no-status -o csv -v"
