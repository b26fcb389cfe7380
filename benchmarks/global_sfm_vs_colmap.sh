#!/usr/bin/env bash
# The global engine on the photo sets (features and matches of every pair by the alignment's
# engines) and on a views-only synthetic scene; prints one table.
# Usage: benchmarks/global_sfm_vs_colmap.sh [THREADS...]   (default 8 2)
# KORVENDA_SYNTHETIC_VIEWS sets the synthetic scene's size (default 120).
# colmap's mapper on the same database is not run by this script yet; when colmap is installed
# run it by hand. Its published figures on these sets (its own pipeline): lund 24/29 views at
# 0.61 px (mapper 9.1 s), brighton_beach 18/18 at 0.70 px (mapper 39.8 s).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
data=${KORVENDA_SHARED_DATA:-$root/../shared/data}
ours=${KORVENDA_BUILD_DIR:-$root/build}/benchmarks/korvenda_global_sfm_run
threads=("${@:-8 2}")
views=${KORVENDA_SYNTHETIC_VIEWS:-120}
[ -x "$ours" ] || { echo "build korvenda_global_sfm_run first" >&2; exit 1; }
command -v colmap >/dev/null || echo "colmap is missing: its column is skipped" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-15s %-3s %6s %6s %8s %10s %8s %8s %9s %10s %9s\n' dataset thr views pairs matches registered rms_px points engine_s features_s matching_s
row() {
  read -r _ n _ p _ m _ reg _ rms _ pts _ ext _ mat _ eng _ ok <<<"$2"
  printf '%-15s %-3s %6s %6s %8s %10s %8s %8s %9s %10s %9s\n' "$1" "$3" "$n" "$p" "$m" "$reg" "$rms" "$pts" "$eng" "$ext" "$mat"
}
for set in lund brighton_beach; do
  images=$data/photos/$set/images
  [ -d "$images" ] || { echo "missing $images" >&2; continue; }
  for t in ${threads[@]}; do
    rm -rf "$work/feat" && mkdir -p "$work/feat"
    row "$set" "$("$ours" "$images" "$work/feat" "$t" 2>/dev/null | tail -1)" "$t"
  done
done
for t in ${threads[@]}; do
  row "synthetic_$views" "$("$ours" --synthetic "$views" "$t" 2>/dev/null | tail -1)" "$t"
done
