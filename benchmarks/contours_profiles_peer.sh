#!/usr/bin/env bash
# Contour lines of the DSM of ../shared/data/photos/brighton_beach/model.laz
# (default cells of 0.05 m, a level every 0.25 m) on 1 and 8 cores, their
# simplification, and a profile along the site's diagonal with transverse
# profiles every 5 m through all points; beside gdal_contour on the same
# GeoTIFF (single-threaded, timed on 1 and 8 cores). Prints one table: step,
# threads, size (contour vertices, profiles, cells), wall and CPU seconds,
# peak RSS.
# Usage: benchmarks/contours_profiles_peer.sh [cell] [interval]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run=${KORVENDA_TERRAIN_RUN:-$root/build/benchmarks/korvenda_terrain_run}
model=${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach/model.laz
cell=${1:-0.05}
interval=${2:-0.25}
[ -x "$run" ] || { echo "build korvenda_terrain_run first: $run"; exit 1; }
[ -f "$model" ] || { echo "missing: $model"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

taskset -c 0-7 "$run" "$model" "$cell" "$interval" "$work/dsm.tif" 1 8
if command -v gdal_contour >/dev/null; then
  for n in 1 8; do
    rm -f "$work/gdal.gpkg"
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" taskset -c "0-$((n - 1))" \
      gdal_contour -q -i "$interval" -a elev "$work/dsm.tif" "$work/gdal.gpkg"
    read -r wall user system rss <"$work/time"
    vertices=$(/usr/bin/python3 -c "from osgeo import ogr
l = ogr.Open('$work/gdal.gpkg').GetLayer(0)
print(sum(f.GetGeometryRef().GetPointCount() for f in l))" 2>/dev/null || echo '?')
    printf '%-16s %7d %10s %9.3f %9.3f %9.1f\n' gdal_contour "$n" "$vertices" "$wall" \
      "$(echo "$user + $system" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
  done
else
  echo "gdal_contour missing: peer skipped"
fi
