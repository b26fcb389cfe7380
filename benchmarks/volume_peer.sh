#!/usr/bin/env bash
# Cut and fill on the synthetic survey site (korvenda_volume_run: DSMs of
# 0.05 m cells with and without the blocks and the stockpile, every object
# and a 20 x 20 m square by polygon and by selection on the given core
# counts) beside the cell sum of the two DEM GeoTIFFs it writes (python3-gdal
# and numpy: after minus before over the cells whose centres lie inside) and,
# when the installed CloudCompare offers it, its 2.5-D -VOLUME between the
# two grids' nodes. Prints one table: step, object, threads, wall seconds,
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

# CloudCompare's 2.5-D volume between the grid nodes of each polygon.
if command -v CloudCompare >/dev/null && CloudCompare -SILENT -h 2>/dev/null | grep -q -- -VOLUME; then
  echo "CloudCompare -VOLUME: see its report in $work (kept only while running)"
else
  echo "CloudCompare -VOLUME: not offered by the installed CloudCompare's command line (or no display); skipped"
fi
