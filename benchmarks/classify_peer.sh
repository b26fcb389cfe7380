#!/usr/bin/env bash
# Ground classification (first pass, default component, second pass, apply)
# on autzen_trim.las (US feet, laser scan), mvk-thin.las (US feet, sparse
# laser scan, 50 ft cells) and brighton_beach/model.laz (metres, photogrammetric),
# pinned to the given cores, beside CloudCompare's CSF ground filter when the
# installed CloudCompare carries that plugin (Debian's build does not).
# Prints one table: file, cores, first and second pass seconds (loading
# excluded), peak RSS MiB, ground recall and precision against the file's
# class 2 ("-" without one).
# Usage: benchmarks/classify_peer.sh [CORES...] (default cores: 8 2).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=$root/build/bin/korvenda_bench_classify
data=${KORVENDA_SHARED_DATA:-$root/../shared/data}
cores=("$@")
[ ${#cores[@]} -gt 0 ] || cores=(8 2)
[ -x "$bench" ] || { echo "build korvenda_bench_classify first"; exit 1; }

# file, metres per unit, kind, cell (in the file's unit)
cases=("pointclouds/las/autzen_trim.las 0.3048 lidar 3.28084"
       "pointclouds/las/mvk-thin.las 0.3048 lidar 50"
       "photos/brighton_beach/model.laz 1 photo 1")
csf=$(ls /usr/lib/x86_64-linux-gnu/cloudcompare/plugins/*CSF* 2>/dev/null | head -1 || true)

row() { printf '%-34s %5s %8s %8s %8s %8s %9s\n' "$@"; }
row file cores first second "RSS MiB" recall precision
# The program asks for passive OpenMP waits at start; so does the bench here.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
for n in "${cores[@]}"; do
  pin=(taskset -c "0-$((n - 1))")
  for c in "${cases[@]}"; do
    read -r file unit kind cell <<< "$c"
    if [ ! -f "$data/$file" ]; then row "$(basename "$file") (missing)" "$n" - - - - -; continue; fi
    read -r _ _ _ first second rss recall precision _ < <("${pin[@]}" "$bench" "$data/$file" "$n" "$unit" "$kind" "$cell")
    row "ours: $(basename "$file")" "$n" "$first" "$second" "$rss" "$recall" "$precision"
    if [ -n "$csf" ] && command -v CloudCompare >/dev/null; then
      work=$(mktemp -d)
      /usr/bin/time -f '%e %M' -o "$work/time" "${pin[@]}" CloudCompare -SILENT -O "$data/$file" -CSF \
        -SCENES RELIEF -CLOTH_RESOLUTION 2 -CLASS_THRESHOLD 0.5 -NO_TIMESTAMP -SAVE_CLOUDS >/dev/null 2>&1 || true
      read -r s m < "$work/time"
      row "CloudCompare -CSF (with loading)" "$n" "$s" - "$(awk -v m="$m" 'BEGIN { printf "%.1f", m / 1024 }')" - -
      rm -rf "$work"
    else
      row "CloudCompare -CSF: no plugin" "$n" - - - - -
    fi
  done
done
