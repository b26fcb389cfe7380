#!/usr/bin/env bash
# The whole alignment (korvenda_align_bench: extraction, pairs, matching, global SfM,
# colouring, telemetry orientation) against colmap's pipeline (SIFT on the CPU,
# exhaustive matching, incremental mapper) on the same photographs and thread count;
# prints one table.
# Usage: benchmarks/alignment_vs_colmap.sh [THREADS] [SET...]   (default 8 lund brighton_beach)
# lund runs with the automatic telemetry decision (EXIF in EPSG:32633), brighton_beach
# with --epsg 32615 --telemetry yes. The photographs are copied: both tools write beside them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
data=${KORVENDA_SHARED_DATA:-$root/../shared/data}
ours=${KORVENDA_BUILD_DIR:-$root/build}/bin/korvenda_align_bench
threads=${1:-8}
shift || true
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(lund brighton_beach)
[ -x "$ours" ] || { echo "build korvenda_align_bench first" >&2; exit 1; }
have_colmap=1
command -v colmap >/dev/null || { have_colmap=0; echo "colmap is missing: its rows are skipped" >&2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

arguments() {
  case $1 in
    lund) echo "--epsg 32633 --telemetry auto" ;;
    brighton_beach) echo "--epsg 32615 --telemetry yes" ;;
    *) echo "--telemetry no" ;;
  esac
}

printf '%-15s %-8s %3s %10s %8s %11s %10s %9s\n' dataset tool thr registered points mean_px gps_mean_m total_s
for set in "${sets[@]}"; do
  images=$data/photos/$set/images
  [ -d "$images" ] || { echo "missing $images" >&2; continue; }
  total=$(find "$images" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' \) | wc -l)

  rm -rf "$work/ours" && mkdir -p "$work/ours" && cp "$images"/* "$work/ours/"
  # shellcheck disable=SC2046
  out=$(OMP_NUM_THREADS=$threads "$ours" $(arguments "$set") "$work/ours" 2>/dev/null)
  registered=$(awk '/^oriented views/ {print $3}' <<<"$out")
  points=$(awk '/^tie points/ {print $3}' <<<"$out")
  mean=$(awk '/^mean reprojection error/ {print $4}' <<<"$out")
  gps=$(awk '/^GPS residual/ {if ($3 > 0) {gsub(",", "", $6); print $6} else print "-"}' <<<"$out")
  seconds=$(awk '$1 == "alignment" {print $2}' <<<"$out")
  printf '%-15s %-8s %3s %10s %8s %11s %10s %9s\n' "$set" korvenda "$threads" "$registered/$total" "$points" "$mean" "$gps" "$seconds"

  [ $have_colmap = 1 ] || continue
  c=$work/colmap && rm -rf "$c" && mkdir -p "$c/sparse"
  start=$(date +%s.%N)
  if ! { colmap feature_extractor --database_path "$c/db" --image_path "$images" --SiftExtraction.use_gpu 0 \
           --SiftExtraction.num_threads "$threads" &&
         colmap exhaustive_matcher --database_path "$c/db" --SiftMatching.use_gpu 0 \
           --SiftMatching.num_threads "$threads" &&
         colmap mapper --database_path "$c/db" --image_path "$images" --output_path "$c/sparse" \
           --Mapper.num_threads "$threads"; } >"$work/colmap-$set.log" 2>&1; then
    echo "colmap failed on $set:" >&2
    tail -5 "$work/colmap-$set.log" >&2
    continue
  fi
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  # The largest model.
  best=""
  best_images=0
  for model in "$c"/sparse/*/; do
    n=$(colmap model_analyzer --path "$model" 2>&1 | awk '/Registered images:/ {print $NF}')
    if [ "${n:-0}" -gt "$best_images" ]; then best_images=$n; best=$model; fi
  done
  if [ -n "$best" ]; then
    stats=$(colmap model_analyzer --path "$best" 2>&1)
    points=$(awk '/Points:/ {print $NF}' <<<"$stats")
    mean=$(awk '/Mean reprojection error:/ {sub("px", "", $NF); print $NF}' <<<"$stats")
  else
    points=0 mean=-
  fi
  printf '%-15s %-8s %3s %10s %8s %11s %10s %9.1f\n' "$set" colmap "$threads" "$best_images/$total" "$points" "$mean" - "$seconds"
done
