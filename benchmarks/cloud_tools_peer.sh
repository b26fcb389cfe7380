#!/usr/bin/env bash
# Cloud normals and grid sampling on ../shared/data/photos/brighton_beach/model.laz
# (or FILE) beside the peers that are installed, each pinned to the same cores:
#   normals: ours with every point orienting and with sample ratio 0.1;
#            python3-open3d estimate_normals (20 nearest) plus
#            orient_normals_consistent_tangent_plane(7); CloudCompare -OCTREE_NORMALS;
#   grid:    ours at 0.5 m spacing and 0.25 m radius (mean mode); gdal_grid -a average
#            with the same radius over the same node lattice.
# Prints one table: case, cores, wall seconds (loading excluded for ours), peak RSS MiB.
# Usage: benchmarks/cloud_tools_peer.sh [FILE] [CORES...] (default cores: 8 2).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run=$root/build/benchmarks/korvenda_cloud_tools_run
file=${1:-${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach/model.laz}
shift || true
cores=("$@")
[ ${#cores[@]} -gt 0 ] || cores=(8 2)
[ -f "$file" ] || { echo "missing: $file"; exit 0; }
[ -x "$run" ] || { echo "build korvenda_cloud_tools_run first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$run" points "$file" 1 "$work/xyz.bin" >/dev/null

row() { printf '%-44s %5s %9s %9s\n' "$@"; }
# Wall seconds and peak RSS (MiB) of a command, from GNU time.
timed() { /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }
          awk '{ printf "%s %.1f\n", $1, $2 / 1024 }' "$work/time"; }
ours() { OMP_NUM_THREADS=$n "${pin[@]}" "$run" "$@" | awk '{ print $5, $6 }'; }

row case cores seconds "RSS MiB"
for n in "${cores[@]}"; do
  pin=(taskset -c "0-$((n - 1))")
  read -r s m < <(ours normals "$file" "$n" 1); row "ours: calculateNormals (all orient)" "$n" "$s" "$m"
  read -r s m < <(ours normals "$file" "$n" 0.1); row "ours: calculateNormals (sampleRatio 0.1)" "$n" "$s" "$m"
  if /usr/bin/python3 -c 'import open3d' 2>/dev/null; then
    read -r s m < <(OMP_NUM_THREADS=$n "${pin[@]}" /usr/bin/python3 - "$work/xyz.bin" <<'PY'
import resource, sys, time, numpy, open3d
xyz = numpy.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 3).astype(numpy.float64)
pc = open3d.geometry.PointCloud(open3d.utility.Vector3dVector(xyz))
start = time.monotonic()
pc.estimate_normals(open3d.geometry.KDTreeSearchParamKNN(20))
pc.orient_normals_consistent_tangent_plane(7)
print(f"{time.monotonic() - start:.3f} {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.1f}")
PY
)
    row "open3d: estimate_normals + orient(7)" "$n" "$s" "$m"
  else
    row "open3d: python3-open3d missing" "$n" - -
  fi
  if command -v CloudCompare >/dev/null; then
    read -r s m < <(timed "${pin[@]}" CloudCompare -SILENT -O "$file" -OCTREE_NORMALS auto -NO_TIMESTAMP -SAVE_CLOUDS)
    row "CloudCompare: -OCTREE_NORMALS (with loading)" "$n" "$s" "$m"
  else
    row "CloudCompare: not installed" "$n" - -
  fi
  read -r s m < <(ours grid "$file" "$n" 0.5 0.25); row "ours: grid 0.5 m, radius 0.25 m" "$n" "$s" "$m"
  if command -v gdal_grid >/dev/null; then
    if [ ! -f "$work/xyz.csv" ]; then
      # The same points and the same node lattice (nodes on multiples of 0.5 in local units).
      /usr/bin/python3 - "$work" <<'PY'
import math, struct, sys
work = sys.argv[1]
data = open(f"{work}/xyz.bin", "rb").read()
pts = struct.iter_unpack("<3f", data)
lo = [math.inf] * 2; hi = [-math.inf] * 2
with open(f"{work}/xyz.csv", "w") as out:
    out.write("x,y,z\n")
    for x, y, z in pts:
        out.write(f"{x:.4f},{y:.4f},{z:.4f}\n")
        lo = [min(lo[0], x), min(lo[1], y)]; hi = [max(hi[0], x), max(hi[1], y)]
s = 0.5
c0, c1 = math.floor((lo[0] + s / 2) / s), math.floor((hi[0] + s / 2) / s)
r0, r1 = math.floor((lo[1] + s / 2) / s), math.floor((hi[1] + s / 2) / s)
open(f"{work}/grid.args", "w").write(f"{c0 * s - s / 2} {c1 * s - s / 2} {r0 * s - s / 2} {r1 * s - s / 2} {c1 - c0} {r1 - r0}\n")
open(f"{work}/xyz.vrt", "w").write(f"""<OGRVRTDataSource><OGRVRTLayer name="xyz"><SrcDataSource>{work}/xyz.csv</SrcDataSource>
<GeometryType>wkbPoint</GeometryType><GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/></OGRVRTLayer></OGRVRTDataSource>""")
PY
    fi
    read -r x0 x1 y0 y1 cols rows < "$work/grid.args"
    read -r s m < <(timed "${pin[@]}" gdal_grid --config GDAL_NUM_THREADS "$n" -q -a average:radius1=0.25:radius2=0.25:min_points=1 \
      -txe "$x0" "$x1" -tye "$y0" "$y1" -outsize "$cols" "$rows" -of GTiff -ot Float32 -l xyz "$work/xyz.vrt" "$work/grid.tif")
    row "gdal_grid: -a average (with CSV reading)" "$n" "$s" "$m"
  else
    row "gdal_grid: not installed" "$n" - -
  fi
done
