#!/usr/bin/env bash
# Cut and fill on the synthetic survey site (korvenda_volume_run: DSMs of
# 0.05 m cells with and without the blocks and the stockpile, every object
# and a 20 x 20 m square by polygon and by selection on the given core
# counts) beside the cell sum of the two DEM GeoTIFFs it writes (python3-gdal
# and numpy: after minus before over the cells whose centres lie inside) and,
# when the installed CloudCompare offers it, its 2.5-D -VOLUME between the
# two grids' cell centres (timed with loading). Prints one table: step, object, threads, wall seconds,
# fill, truth, error against the truth in %, peak RSS in MiB.
# Usage: benchmarks/volume_peer.sh [CELLS [THREADS...]]   (default: 2000 2 8)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run=${KORVENDA_VOLUME_RUN:-$root/build/bin/korvenda_volume_run}
[ -x "$run" ] || run=$root/build/benchmarks/korvenda_volume_run
[ -x "$run" ] || { echo "build korvenda_volume_run first"; exit 1; }
cells=${1:-2000}
shift || true
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(2 8)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
max=$(printf '%s\n' "${threads[@]}" | sort -n | tail -1)

taskset -c "0-$((max - 1))" "$run" "$cells" "$work" "${threads[@]}"

# The cell sum of the two GeoTIFFs inside each polygon.
/usr/bin/python3 - "$work" <<'PY'
import resource, sys, time
import numpy as np
from osgeo import gdal
work = sys.argv[1]
def grid(name):
    ds = gdal.Open(f"{work}/{name}")
    band = ds.GetRasterBand(1)
    a = band.ReadAsArray().astype(np.float64)
    nodata = band.GetNoDataValue()
    if nodata is not None:
        a[a == nodata] = np.nan
    return a, ds.GetGeoTransform()
start = time.perf_counter()
before, gt = grid("before.tif")
after, gt2 = grid("after.tif")
assert gt == gt2 and before.shape == after.shape, "the two grids differ"
load = time.perf_counter() - start
xs = gt[0] + (np.arange(before.shape[1]) + 0.5) * gt[1]
ys = gt[3] + (np.arange(before.shape[0]) + 0.5) * gt[5]
cell = abs(gt[1] * gt[5])
rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
for line in open(f"{work}/polygons.txt"):
    name, x0, y0, x1, y1, truth = line.split()
    x0, y0, x1, y1, truth = map(float, (x0, y0, x1, y1, truth))
    t = time.perf_counter()
    cols = (xs >= x0) & (xs <= x1)
    rows = (ys >= y0) & (ys <= y1)
    d = after[np.ix_(rows, cols)] - before[np.ix_(rows, cols)]
    fill = np.nansum(np.clip(d, 0, None)) * cell
    wall = time.perf_counter() - t
    print(f"{'cellsum':<10} {name:<10} {1:7d} {wall:9.3f} {fill:10.3f} {truth:10.3f} "
          f"{100 * (fill - truth) / truth:8.3f} {rss:9.1f}")
print(f"(cell sum: loading both GeoTIFFs took {load:.3f} s)")
PY

# CloudCompare's 2.5-D volume (-VOLUME, ground first) between the grids'
# cell centres inside each polygon, exported as x y z; timed with loading.
if ! command -v CloudCompare >/dev/null; then
  echo "CloudCompare: not installed; skipped"
  exit 0
fi
cell=$(/usr/bin/python3 -c "from osgeo import gdal; print(abs(gdal.Open('$work/before.tif').GetGeoTransform()[1]))")
while read -r name x0 y0 x1 y1 truth; do
  /usr/bin/python3 - "$work" "$x0" "$y0" "$x1" "$y1" <<'PY'
import sys
import numpy as np
from osgeo import gdal
work, x0, y0, x1, y1 = sys.argv[1], *map(float, sys.argv[2:])
for name, out in (("before.tif", "ground.xyz"), ("after.tif", "ceil.xyz")):
    ds = gdal.Open(f"{work}/{name}")
    gt = ds.GetGeoTransform()
    a = ds.GetRasterBand(1).ReadAsArray().astype(np.float64)
    xs = gt[0] + (np.arange(a.shape[1]) + 0.5) * gt[1]
    ys = gt[3] + (np.arange(a.shape[0]) + 0.5) * gt[5]
    cols = (xs >= x0) & (xs <= x1)
    rows = (ys >= y0) & (ys <= y1)
    x, y = np.meshgrid(xs[cols], ys[rows])
    np.savetxt(f"{work}/{out}", np.c_[x.ravel(), y.ravel(), a[np.ix_(rows, cols)].ravel()], fmt="%.4f")
PY
  rm -f "$work"/VolumeCalculationReport*.txt
  (cd "$work" && /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "0-$((max - 1))" CloudCompare -SILENT \
    -AUTO_SAVE OFF -O ground.xyz -O ceil.xyz -VOLUME -GRID_STEP "$cell" -GROUND_IS_FIRST >/dev/null 2>&1) ||
    { echo "CloudCompare -VOLUME failed on $name"; continue; }
  read -r s m <"$work/time"
  fill=$(sed -n 's/^Added volume: (+)//p' "$work"/VolumeCalculationReport*.txt)
  awk -v n="$name" -v t="$max" -v s="$s" -v f="$fill" -v v="$truth" -v m="$m" 'BEGIN {
    printf "%-10s %-10s %7d %9.3f %10.3f %10.3f %8.3f %9.1f\n", "cloudcomp", n, t, s, f, v, 100 * (f - v) / v, m / 1024 }'
done <"$work/polygons.txt"
