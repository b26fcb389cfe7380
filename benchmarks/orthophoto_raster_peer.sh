#!/usr/bin/env bash
# Writing a W x H orthophoto as GeoTIFF, PNG and JPEG: seconds and peak
# memory of ours, beside gdal_translate turning our GeoTIFF into a JPEG.
# "band" is one band of decoded 16384-row tiles (RGBA), the memory the
# writers are meant to stay within (plus the compressed orthophoto itself).
# Usage: benchmarks/orthophoto_raster_peer.sh [W] [H] [THREADS] (40000 20000 8).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
w=${1:-40000}
h=${2:-20000}
threads=${3:-8}
run=$root/build/benchmarks/korvenda_raster_write_run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-24s %8s %12s %12s %10s\n' "${w}x${h}, ${threads} thr" "seconds" "MB before" "MB peak" "MB band"
for suffix in tif png jpg; do
  read -r seconds before peak band < <("$run" "$work/ortho.$suffix" "$w" "$h" "$threads")
  printf '%-24s %8s %12s %12s %10s\n' "korvenda $suffix" "$seconds" "$before" "$peak" "$band"
  [ "$suffix" = tif ] || rm -f "$work/ortho.$suffix"
done
peer=$( { /usr/bin/time -f '%e %M' gdal_translate -q -of JPEG -b 1 -b 2 -b 3 --config GDAL_NUM_THREADS "$threads" \
  "$work/ortho.tif" "$work/peer.jpg" >/dev/null; } 2>&1 | tail -n 1)
read -r seconds kb <<<"$peer"
printf '%-24s %8s %12s %12s %10s\n' "gdal_translate tif->jpg" "$seconds" "-" "$((kb / 1024))" "-"
