#!/usr/bin/env bash
# Pair selection plus matching of the selected pairs: ours (mixed selector,
# then the matching engine) beside colmap's spatial_matcher (GPS priors from
# EXIF) and exhaustive_matcher, on the same cores. Figures: time of selection
# plus matching, pairs matched, verified pairs, and the share of the pairs
# that exhaustive matching verifies which the selection keeps (recall).
# Usage: benchmarks/pair_selection_vs_colmap.sh [THREADS...]   (default 8 2)
# KORVENDA_PAIR_GRID=STRIPS,SHOTS sets our synthetic grid (default 10,20: 200 views).
# Data: ../shared/data/photos/brighton_beach/images (both sides use images
# 1000 pixels wide and at most 8000 features). Prints one table.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
data=${KORVENDA_SHARED_DATA:-$root/../shared/data}
ours=${KORVENDA_BUILD_DIR:-$root/build}/benchmarks/korvenda_pair_selection_run
threads=("${@:-8 2}")
grid=${KORVENDA_PAIR_GRID:-10,20}
[ -x "$ours" ] || { echo "build korvenda_pair_selection_run first" >&2; exit 1; }
command -v colmap >/dev/null || echo "colmap is missing: only our side runs" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
images=$data/photos/brighton_beach/images

printf '%-15s %-20s %-3s %8s %9s %9s %7s   %s\n' dataset side thr time_s matched verified recall "exhaustive: time_s verified"
row() { # dataset side threads line-of-our-run
  local line=$4 f
  declare -A v
  read -ra f <<<"$line"
  for ((i = 0; i + 1 < ${#f[@]}; i += 2)); do v[${f[i]}]=${f[i+1]}; done
  printf '%-15s %-20s %-3s %8.2f %9s %9s %7s   %s %s\n' "$1" "$2" "$3" \
    "$(echo "${v[selection_s]} + ${v[matching_s]}" | bc)" "${v[selected_pairs]}" "${v[verified_pairs]}" \
    "${v[recall]}" "${v[exhaustive_s]}" "${v[exhaustive_verified]}"
}

for t in ${threads[@]}; do
  row "grid-$grid" "ours mixed" "$t" "$("$ours" grid "$grid" "$t" | tail -1)"
  if [ -d "$images" ]; then
    row brighton_beach "ours mixed" "$t" "$("$ours" photos "$images" "$t" | tail -1)"
  else
    echo "missing $images" >&2
  fi
  if command -v colmap >/dev/null && [ -d "$images" ]; then
    rm -f "$work"/*.db
    colmap feature_extractor --database_path "$work/base.db" --image_path "$images" \
      --ImageReader.single_camera 1 --SiftExtraction.use_gpu 0 --SiftExtraction.num_threads "$t" \
      --SiftExtraction.max_image_size 1000 --SiftExtraction.max_num_features 8000 >/dev/null 2>&1
    cp "$work/base.db" "$work/spatial.db"
    cp "$work/base.db" "$work/exhaustive.db"
    start=$(date +%s.%N)
    colmap spatial_matcher --database_path "$work/spatial.db" --SiftMatching.use_gpu 0 \
      --SiftMatching.num_threads "$t" >/dev/null 2>&1
    spatial=$(echo "$(date +%s.%N) - $start" | bc)
    start=$(date +%s.%N)
    colmap exhaustive_matcher --database_path "$work/exhaustive.db" --SiftMatching.use_gpu 0 \
      --SiftMatching.num_threads "$t" >/dev/null 2>&1
    exhaustive=$(echo "$(date +%s.%N) - $start" | bc)
    python3 - "$work/spatial.db" "$work/exhaustive.db" "$t" "$spatial" "$exhaustive" <<'PY'
import sqlite3, sys
def verified(path):
    db = sqlite3.connect(path)
    return {r[0] for r in db.execute("select pair_id from two_view_geometries where rows > 0 and config >= 2")}
def matched(path):
    return sqlite3.connect(path).execute("select count(*) from matches").fetchone()[0]
spatial, exhaustive = verified(sys.argv[1]), verified(sys.argv[2])
recall = len(spatial & exhaustive) / max(len(exhaustive), 1)
print(f"{'brighton_beach':15} {'colmap spatial':20} {sys.argv[3]:3} {float(sys.argv[4]):8.2f} {matched(sys.argv[1]):9} "
      f"{len(spatial):9} {recall:7.3f}   {float(sys.argv[5]):.2f} {len(exhaustive)}")
PY
  fi
done
