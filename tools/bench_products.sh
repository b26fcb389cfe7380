#!/usr/bin/env bash
# Photographs to survey products, timed: examples/align.js, examples/
# georeference.js (telemetry), examples/products.js with a draft dense
# cloud, a DSM of --cell, the orthophoto, contour lines every --interval and
# a true orthophoto at 50 pixels per metre; then the checks of
# tools/products_checks.py against the folder's reference cloud
# (FOLDER/../model.laz) and gdal. One line per stage (wall seconds, peak
# RSS), the script's own stage lines, then the checks.
#
#   tools/bench_products.sh PHOTO_FOLDER EPSG [THREADS] [CELL] [INTERVAL]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=$(cd "$1" && pwd)
epsg=$2
threads=${3:-8}
cell=${4:-0.05}
interval=${5:-0.25}
korvenda=${KORVENDA:-$root/build/bin/korvenda}
# KORVENDA_BENCH_DIR keeps the project and products there.
if [[ -n ${KORVENDA_BENCH_DIR:-} ]]; then
  work=$KORVENDA_BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
export QT_QPA_PLATFORM=offscreen
# The true orthophoto draws with OpenGL: without a display, products run in a virtual X server.
display=()
if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
  display=(env -u QT_QPA_PLATFORM xvfb-run -a -s "-noreset -screen 0 1920x1080x24")
fi

# Runs a stage under GNU time; prints "stage wall_s peak_MB", or its log on failure.
stage() {
  local name=$1
  shift
  if ! /usr/bin/time -o "$work/$name.time" -f '%e %M' "$@" >"$work/$name.log" 2>&1; then
    echo "$name failed:" >&2
    cat "$work/$name.log" >&2
    exit 1
  fi
  read -r wall kb <"$work/$name.time"
  printf '%-14s %8.1f s %8d MB\n' "$name" "$wall" $((kb / 1024))
}

# The photographs are copied: a project writes its working folders beside its photographs.
photos=$work/photos
mkdir -p "$photos"
cp "$folder"/*.[jJ][pP][gG] "$photos"/
project=$work/project.Kvp
printf '%-14s %10s %11s\n' stage wall peak
stage align "$korvenda" --script "$root/examples/align.js" -- "$photos" "$project" --epsg "$epsg" --threads "$threads"
stage georeference "$korvenda" --script "$root/examples/georeference.js" "$project" -- telemetry
stage products "${display[@]}" "$korvenda" --script "$root/examples/products.js" "$project" -- "$work/out" --dense draft \
  --cell "$cell" --interval "$interval" --true 50 --threads "$threads"
grep -E '^(oriented|align|dense|cloud|dsm|orthophoto|contours|true orthophoto|saved)' \
  "$work/align.log" "$work/products.log" | sed 's/^[^:]*://' || true
grep -E 'RMS|mean' "$work/georeference.log" | tail -1 || true

reference=$folder/../model.laz
if [[ ! -f $reference ]]; then
  echo "checks skipped: no reference cloud at $reference"
  exit 0
fi
for tool in gdalinfo gdalwarp gdal_contour cs2cs; do
  if ! command -v "$tool" >/dev/null; then
    echo "checks skipped: $tool is missing"
    exit 0
  fi
done
"$korvenda" --script "$root/examples/convert_cloud.js" -- "$reference" "$work/reference.ply" "$epsg" >/dev/null
/usr/bin/python3 "$root/tools/products_checks.py" "$work/out" "$work/reference.ply" "$project" "$epsg" "$interval"
