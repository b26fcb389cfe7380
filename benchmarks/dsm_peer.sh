#!/usr/bin/env bash
# Regular-grid DSM of ../shared/data/photos/brighton_beach/model.laz (INNER
# holes, smoothing 1) at several cell sizes on 8 and 2 cores: ours (the
# script method, timed around the calculation; peak RSS of the whole run,
# loading included) beside gdal_grid's moving average with a radius of half
# a cell on the same grid and, when installed, CloudCompare's -RASTERIZE.
# Prints one table: case, cores, cells, wall seconds, peak RSS in MiB, and
# for ours the grid estimate (150 bytes a cell) it is measured against.
# Usage: benchmarks/dsm_peer.sh [cell sizes...]   (default: 1 0.1 0.05)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
korvenda=${KORVENDA_BIN:-$root/build/bin/korvenda}
model=${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach/model.laz
[ -x "$korvenda" ] || { echo "build the program first: $korvenda"; exit 1; }
[ -f "$model" ] || { echo "missing: $model"; exit 1; }
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 0.1 0.05)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# Runs a command pinned to the first n cores; prints "seconds rss_kib".
measure() {
  local n=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "0-$((n - 1))" "$@" >"$work/out" 2>"$work/err" ||
    { cat "$work/err" >&2; return 1; }
  cat "$work/time"
}
row() { printf '%-22s %5s %10s %9s %9s %s\n' "$@"; }

# The points once as x,y,z for gdal_grid, and the cloud's extent.
cat >"$work/export.js" <<JS
var pc = project.loadPointCloud('$model');
pc.save('$work/points.xyz');
JS
"$korvenda" --script "$work/export.js" >/dev/null 2>&1
awk 'BEGIN { print "x,y,z" } { print $1 "," $2 "," $3 }' "$work/points.xyz" >"$work/points.csv"
cat >"$work/points.vrt" <<VRT
<OGRVRTDataSource><OGRVRTLayer name="points"><SrcDataSource>$work/points.csv</SrcDataSource>
<GeometryType>wkbPoint25D</GeometryType><GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/>
</OGRVRTLayer></OGRVRTDataSource>
VRT
read -r xmin xmax ymin ymax < <(awk -F, 'NR > 1 { if (NR == 2 || $1 < a) a = $1; if (NR == 2 || $1 > b) b = $1;
  if (NR == 2 || $2 < c) c = $2; if (NR == 2 || $2 > d) d = $2 } END { printf "%.3f %.3f %.3f %.3f\n", a, b, c, d }' \
  "$work/points.csv")

row case cores cells wall_s rss_MiB note
for cell in "${sizes[@]}"; do
  # The grid of ours: origin snapped to the cell size, cells centred on its multiples.
  read -r gx0 gx1 gy0 gy1 cells < <(python3 -c "import math,sys
c=float(sys.argv[5]); a=[float(v) for v in sys.argv[1:5]]
x0=c*math.floor(a[0]/c+0.5); y0=c*math.floor(a[2]/c+0.5)
nx=int(math.floor((a[1]-x0)/c+0.5))+1; ny=int(math.floor((a[3]-y0)/c+0.5))+1
print(x0-c/2, x0-c/2+nx*c, y0-c/2, y0-c/2+ny*c, nx*ny)" "$xmin" "$xmax" "$ymin" "$ymax" "$cell")
  estimate=$(python3 -c "print(round($cells * 150 / 1048576, 1))")
  cat >"$work/dsm.js" <<JS
var pc = project.loadPointCloud('$model');
var t = Date.now();
project.calculateDigitalSurfaceModel(pc, {cellSize: $cell, smoothing: 1, fill: FillHoleMode.INNER});
console.log('dsm_seconds', (Date.now() - t) / 1000);
JS
  for cores in 8 2; do
    read -r wall rss < <(measure "$cores" "$korvenda" --script "$work/dsm.js")
    dsm=$(grep -o 'dsm_seconds [0-9.]*' "$work/out" "$work/err" | awk '{ print $2; exit }')
    row "ours $cell m" "$cores" "$cells" "${dsm:-?}" "$((rss / 1024))" "run ${wall}s; grid estimate ${estimate} MiB"
    read -r wall rss < <(measure "$cores" env GDAL_NUM_THREADS="$cores" gdal_grid -q -a "average:radius1=$(python3 -c "print($cell/2)"):radius2=$(python3 -c \
      "print($cell/2)"):nodata=-9999" -txe "$gx0" "$gx1" -tye "$gy0" "$gy1" -tr "$cell" "$cell" -ot Float32 \
      "$work/points.vrt" "$work/gdal.tif")
    row "gdal_grid $cell m" "$cores" "$cells" "$wall" "$((rss / 1024))" "average, radius half a cell"
    if command -v CloudCompare >/dev/null; then
      read -r wall rss < <(measure "$cores" CloudCompare -SILENT -O "$work/points.xyz" -RASTERIZE -GRID_STEP "$cell")
      row "CloudCompare $cell m" "$cores" "$cells" "$wall" "$((rss / 1024))" "-RASTERIZE"
    else
      row "CloudCompare $cell m" "$cores" "-" "-" "-" "not installed"
    fi
  done
done
