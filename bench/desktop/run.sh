#!/bin/sh
# Start-up and memory of the programs over N synthetic locations (default 1 000 000), made once and
# kept in DATA_DIR. Run it on the cores to measure, e.g. taskset -c 2,3 bench/desktop/run.sh build-release
#
#   [QV_BENCH_PASSWORD=P] bench/desktop/run.sh BUILD_DIR [DATA_DIR] [N]
set -eu
build=$(cd "${1:?usage: run.sh BUILD_DIR [DATA_DIR] [N]}" && pwd)
size=${3:-1000000}
data=${2:-${TMPDIR:-/tmp}/qv-bench-desktop}/$size
bench="$build/bench/desktop/bench_desktop"
qv="$build/src/app/qv"
export QT_QPA_PLATFORM=offscreen

if [ ! -f "$data/URLDATA.TPS" ]; then
    "$bench" fill "$data" "$size"
fi
seconds() { date +%s.%N; }

# With QV_BENCH_PASSWORD set, the same collection under that start-up password, in a folder of its
# own: putting the data file under it is timed, and the programs are given it (QUORVANE_PASSWORD).
if [ -n "${QV_BENCH_PASSWORD:-}" ]; then
    keyed="$data-password"
    rm -rf "$keyed"
    mkdir -p "$keyed"
    cp "$data"/URL*.TPS "$keyed"/
    (cd "$keyed" && XDG_CONFIG_HOME="$keyed" "$qv" config set Secure 1 >/dev/null)
    started=$(seconds)
    (cd "$keyed" && printf '%s\n' "$QV_BENCH_PASSWORD" | XDG_CONFIG_HOME="$keyed" "$qv" config set Password --password-stdin)
    ended=$(seconds)
    echo "the data file put under the start-up password (qv config set Password): $(echo "$ended - $started" | bc) s"
    data=$keyed
    export QUORVANE_PASSWORD="$QV_BENCH_PASSWORD"
fi

echo "desktop program, start-up:"
started=$(seconds)
"$bench" startup "$data" 2>/dev/null
ended=$(seconds)
echo "the whole process (start, frame on screen, close, exit): $(echo "$ended - $started" | bc) s"

started=$(seconds)
lines=$(cd "$data" && "$qv" list --order location | head | wc -l)
ended=$(seconds)
echo "qv list --order location | head: $lines lines in $(echo "$ended - $started" | bc) s"

# The same after a run that was killed while it read the files: the data file is checked first.
(cd "$data" && exec "$qv" list --order location >/dev/null) &
killed=$!
sleep 0.5
kill -9 "$killed" 2>/dev/null || true
wait "$killed" 2>/dev/null || true
started=$(seconds)
(cd "$data" && "$qv" list --order location | head >/dev/null)
ended=$(seconds)
echo "the same after an unclean run (with the check): $(echo "$ended - $started" | bc) s"

echo "desktop program, ten windows:"
"$bench" windows "$data" 2>/dev/null
