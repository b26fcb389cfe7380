#!/usr/bin/env bash
# The depth-map stage (CPU road) on an 18-view nadir flight of 4000 x 3000
# photos rendered by the synthetic generator: wall time and peak memory at
# draft for each thread count, and at medium the delay from a stop (requested
# KORVENDA_STOP_AFTER seconds in, default 30) to the stage's return. A full
# medium run (long) is added with KORVENDA_DENSE_MEDIUM=1.
# Usage: benchmarks/dense_stage.sh [THREADS...]   (default 8 2)
# KORVENDA_DENSE_VIEWS / KORVENDA_DENSE_WIDTH shrink the flight.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
run=$build/benchmarks/korvenda_dense_stage_run
views=${KORVENDA_DENSE_VIEWS:-18}
width=${KORVENDA_DENSE_WIDTH:-4000}
threads=("${@:-8 2}")
[ -x "$run" ] || { echo "build korvenda_dense_stage_run first" >&2; exit 1; }
scene=$build/synthetic/dense-stage-$views-$width
mkdir -p "$scene"
"$run" "$scene" render 0 "$views" "$width" >/dev/null

printf '%-7s %-3s %8s %7s %9s %10s %5s %7s  %s\n' level thr time_s cpu_s peak_MiB budget_MiB refs stop_s outcome
row() {
  local name=$1; shift
  local line
  line=$("$run" "$scene" "$@" 2>/dev/null | tail -1)
  read -r _ _ _ t _ _ _ _ _ time _ cpu _ peak _ budget _ refs rest <<<"$line"
  local stop=-
  [[ $rest == stop_delay_s* ]] && { read -r _ stop rest <<<"$rest"; }
  printf '%-7s %-3s %8s %7s %9s %10s %5s %7s  %s\n' "$name" "$t" "$time" "$cpu" "$peak" "$budget" "$refs" "$stop" "${rest#outcome }"
}
for t in ${threads[@]}; do
  row draft 5 "$t" "$views" "$width"
done
row medium 3 "${threads[0]}" "$views" "$width" "${KORVENDA_STOP_AFTER:-30}"
if [ "${KORVENDA_DENSE_MEDIUM:-0}" = 1 ]; then
  row medium 3 "${threads[0]}" "$views" "$width"
fi
