#!/usr/bin/env bash
# Cutting a cloud, a mesh and an orthophoto to one 50-corner star polygon:
# wall seconds of the cut and peak resident memory of the whole process, ours
# on 2 and 8 threads beside the peers that are installed:
#   cloud: model.laz beside Open3D's SelectionPolygonVolume.crop_point_cloud and
#          CloudCompare -CROP2D (both read our PLY export; their seconds are the crop alone);
#   mesh:  a 2,000,000-triangle heightfield (no peer: source triangles a second);
#   ortho: a W x H GeoTIFF orthophoto beside gdalwarp -cutline -crop_to_cutline -dstalpha -multi.
# "block" is one 16384-pixel block (RGBA), the memory the cut is meant to stay within
# beside the compressed orthophoto and one decoded tile.
# Usage: benchmarks/region_clip_vs_peers.sh [W] [H] [CELLS] (40000 20000 1000).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
w=${1:-40000}
h=${2:-20000}
cells=${3:-1000}
run=$root/build/benchmarks/korvenda_region_clip_run
laz=${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach/model.laz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# star X0 Y0 X1 Y1 NAME: a 50-corner star inside the box, as "x y" lines and as a CSV of
# WKT (without a CRS, so gdalwarp takes the raster's).
star() {
  /usr/bin/python3 - "$@" <<'PY'
import math, sys
x0, y0, x1, y1 = map(float, sys.argv[1:5])
cx, cy, rx, ry = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
pts = [(cx + (0.45 if k % 2 else 0.9) * rx * math.cos(2 * math.pi * k / 50),
        cy + (0.45 if k % 2 else 0.9) * ry * math.sin(2 * math.pi * k / 50)) for k in range(50)]
with open(sys.argv[5] + '.txt', 'w') as f:
    f.writelines('%.17g %.17g\n' % p for p in pts)
with open(sys.argv[5] + '.csv', 'w') as f:
    f.write('id,WKT\n1,"POLYGON ((%s))"\n' % ', '.join('%.17g %.17g' % p for p in pts + pts[:1]))
PY
}

# timed CMD...: prints "seconds peakMB" of the command, or "failed -" (its output goes to $work/out).
timed() {
  if /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err"; then
    read -r s kb <"$work/time"
    echo "$s $((kb / 1024))"
  else
    echo "failed -"
  fi
}

row() { printf '%-34s %8s %10s %12s %10s\n' "$@"; }
row "case" "threads" "seconds" "kept" "MB peak"

if [ -f "$laz" ]; then
  box=$(/usr/bin/python3 -c "
import struct, sys
d = open(sys.argv[1], 'rb').read(227)
mx, nx, my, ny = struct.unpack_from('<4d', d, 179)
print(nx, ny, mx, my)" "$laz")
  star $box "$work/cloud"
  for t in 2 8; do
    read -r s kept mb < <("$run" cloud "$laz" "$work/cloud.txt" "$t")
    row "korvenda cloud (model.laz)" "$t" "$s" "$kept" "$mb"
  done
  "$run" cloud "$laz" "$work/cloud.txt" 1 "$work/cloud.ply"
  if /usr/bin/python3 -c "import open3d" 2>/dev/null; then
    for t in 2 8; do
      OMP_NUM_THREADS=$t /usr/bin/time -f '%e %M' -o "$work/time" /usr/bin/python3 - "$work/cloud.ply" "$work/cloud.txt" >"$work/out" <<'PY'
import sys, time, numpy as np, open3d as o3d
pcd = o3d.io.read_point_cloud(sys.argv[1])
poly = np.loadtxt(sys.argv[2])
vol = o3d.visualization.SelectionPolygonVolume()
vol.orthogonal_axis = "Z"
vol.axis_min, vol.axis_max = -1e9, 1e9
vol.bounding_polygon = o3d.utility.Vector3dVector(np.c_[poly, np.zeros(len(poly))])
start = time.time()
kept = vol.crop_point_cloud(pcd)
print('%.3f %d' % (time.time() - start, len(kept.points)))
PY
      read -r s kept <"$work/out"
      read -r _ kb <"$work/time"
      row "open3d crop_point_cloud" "$t" "$s" "$kept" "$((kb / 1024))"
    done
  else
    row "open3d crop_point_cloud" "-" "not installed" "" ""
  fi
  if command -v CloudCompare >/dev/null; then
    r=$(timed CloudCompare -SILENT -O "$work/cloud.ply" -CROP2D Z 50 $(tr '\n' ' ' <"$work/cloud.txt"))
    row "CloudCompare -CROP2D (with load)" "-" "${r% *}" "-" "${r#* }"
  else
    row "CloudCompare -CROP2D" "-" "not installed" "" ""
  fi
else
  row "cloud: model.laz missing" "-" "" "" ""
fi

star 500000 5000000 $((500000 + cells)) $((5000000 + cells)) "$work/mesh"
for t in 2 8; do
  read -r s kept rate mb < <("$run" mesh "$cells" "$work/mesh.txt" "$t")
  row "korvenda mesh ($((2 * cells * cells)) tri)" "$t" "$s" "$kept" "$mb"
  row "  source triangles a second" "$t" "$rate" "" ""
done

x1=$(/usr/bin/python3 -c "print(500000 + $w * 0.05)")
y0=$(/usr/bin/python3 -c "print(5001000 - $h * 0.05)")
star 500000 "$y0" "$x1" 5001000 "$work/ortho"
block=$(( (h < 16384 ? h : 16384) * (w < 16384 ? w : 16384) * 4 / 1048576 ))
for t in 2 8; do
  read -r s kept before mb < <("$run" ortho "$w" "$h" "$work/ortho.txt" "$t")
  row "korvenda ortho ${w}x${h}" "$t" "$s" "$kept tiles" "$mb"
done
row "  (orthophoto held before the cut)" "" "" "" "$before"
row "  (one block)" "" "" "" "$block"
if command -v gdalwarp >/dev/null; then
  "$run" ortho "$w" "$h" "$work/ortho.txt" 8 "$work/ortho.tif"
  for t in 2 8; do
    r=$(timed gdalwarp -q -overwrite -cutline "$work/ortho.csv" -crop_to_cutline -dstalpha -multi \
      -wo NUM_THREADS=$t --config GDAL_NUM_THREADS "$t" "$work/ortho.tif" "$work/peer.tif")
    row "gdalwarp -cutline" "$t" "${r% *}" "-" "${r#* }"
  done
fi
