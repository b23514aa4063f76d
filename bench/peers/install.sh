#!/usr/bin/env bash
# Installs Debian's buku and linkchecker, the peers of bench/peers/run.sh and bench/export/peers.sh,
# and the sqlite3 shell that reads Firefox's places file there, when they are missing. Only for the
# benchmarks: they are not packages the program needs (scripts/packages.txt).
set -euo pipefail
missing=()
for p in buku linkchecker sqlite3; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
echo "peers: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update -q >&2
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
