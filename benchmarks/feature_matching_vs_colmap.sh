#!/usr/bin/env bash
# Feature extraction plus matching of all pairs: ours beside colmap
# (feature_extractor + exhaustive_matcher, CPU) on the same images and cores.
# Usage: benchmarks/feature_matching_vs_colmap.sh [THREADS...]   (default 8 2)
# KORVENDA_FEATURES_LEVEL (1 Normal, 2 High, 3 Extreme; default 1) sets our level.
# Data: ../shared/data/photos/{brighton_beach,lund}/images. Prints one table.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
data=${KORVENDA_SHARED_DATA:-$root/../shared/data}
ours=${KORVENDA_BUILD_DIR:-$root/build}/benchmarks/korvenda_feature_matching_run
threads=("${@:-8 2}")
[ -x "$ours" ] || { echo "build korvenda_feature_matching_run first" >&2; exit 1; }
command -v colmap >/dev/null || { echo "colmap is missing: only our side runs" >&2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1" | awk '{printf "%.0f", $1/1024}'; }

printf '%-15s %-7s %-3s %-10s %8s %9s %8s %9s %8s %9s\n' dataset side thr image_size time_s peak_MiB feat/img ver_pairs inliers extra
for set in brighton_beach lund; do
  images=$data/photos/$set/images
  [ -d "$images" ] || { echo "missing $images" >&2; continue; }
  for t in ${threads[@]}; do
    rm -rf "$work/feat" && mkdir -p "$work/feat"
    line=$(/usr/bin/time -v -o "$work/time.txt" "$ours" "$images" "$work/feat" "$t" 20000 "${KORVENDA_FEATURES_LEVEL:-1}" 2>/dev/null | tail -1)
    read -r _ n _ fpi _ ext _ mat _ pairs _ inl <<<"$line"
    printf '%-15s %-7s %-3s %-10s %8.1f %9s %8s %9s %8s  (extract %s s, match %s s)\n' "$set" ours "$t" full \
      "$(echo "$ext + $mat" | bc)" "$(peak "$work/time.txt")" "$fpi" "$pairs" "$inl" "$ext" "$mat"
    if command -v colmap >/dev/null; then
      rm -f "$work/db.db"
      start=$(date +%s.%N)
      /usr/bin/time -v -o "$work/time1.txt" colmap feature_extractor --database_path "$work/db.db" --image_path "$images" \
        --SiftExtraction.use_gpu 0 --SiftExtraction.num_threads "$t" >/dev/null 2>&1
      /usr/bin/time -v -o "$work/time2.txt" colmap exhaustive_matcher --database_path "$work/db.db" \
        --SiftMatching.use_gpu 0 --SiftMatching.num_threads "$t" >/dev/null 2>&1
      seconds=$(echo "$(date +%s.%N) - $start" | bc)
      mem=$(( $(peak "$work/time1.txt") > $(peak "$work/time2.txt") ? $(peak "$work/time1.txt") : $(peak "$work/time2.txt") ))
      stats=$(python3 - "$work/db.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
images = db.execute("select count(*) from images").fetchone()[0]
features = db.execute("select sum(rows) from keypoints").fetchone()[0] or 0
pairs, inliers = db.execute("select count(*), coalesce(sum(rows), 0) from two_view_geometries where rows > 0 and config >= 2").fetchone()
print(f"{features / max(images, 1):.0f} {pairs} {inliers}")
PY
)
      read -r fpi pairs inl <<<"$stats"
      printf '%-15s %-7s %-3s %-10s %8.1f %9s %8s %9s %8s\n' "$set" colmap "$t" max3200 "$seconds" "$mem" "$fpi" "$pairs" "$inl"
    fi
  done
done
