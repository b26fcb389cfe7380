#!/usr/bin/env bash
# The whole fusion run (korvenda_fusion_run: spawning, treetops, the coarse-to-fine walk through
# the bench host solver, merged export) on the 18-view synthetic flight, beside python3-open3d's
# ScalableTSDFVolume on the same depth maps at our finest cell (integrate, then marching cubes).
# Both meshes are measured against the true terrain over the flight's footprint (mean and max
# vertical distance, share of vertices within half a finest cell). One table.
# Usage: benchmarks/fusion_run_peer.sh [WIDTH [THREADS [BUDGET [ITERATIONS]]]]   (500 8 500000 30)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
ours=$build/benchmarks/korvenda_fusion_run
scene=$build/benchmarks/korvenda_fusion_octree_run
for b in "$ours" "$scene"; do [ -x "$b" ] || { echo "build $(basename "$b") first" >&2; exit 1; }; done
width=${1:-500}
threads=${2:-8}
budget=${3:-500000}
iterations=${4:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-22s %8s %10s %12s %10s %9s %9s\n' method wall_s triangles mean_dist_m max_dist_m within_% peak_MiB
for solver in field tgv; do
  line=$(taskset -c 0-$((threads - 1)) "$ours" "$work/ours_$solver" "$width" "$threads" "$budget" "$solver" \
    "$iterations" 2>/dev/null | tail -1)
  read -r -a f <<<"$line"
  python3 - "${f[@]}" <<'PY'
import sys
a = dict(zip(sys.argv[1::2], sys.argv[2::2]))
wall = float(a["walk_s"]) + float(a["export_s"])
print(f"{'ours (' + a['solver'] + ')':<22} {wall:8.1f} {a['triangles']:>10} {a['mean_dist_m']:>12} {a['max_dist_m']:>10} "
      f"{a['within_half_voxel'].rstrip('%'):>9} {a['peak_MiB']:>9}")
PY
  finest=$(sed -n 's/.* finest_m \([0-9.]*\).*/\1/p' <<<"$line")
done

"$scene" "$work/scene" scene "$width" "$threads" >/dev/null
KORVENDA_BENCH_DIR=$root/benchmarks taskset -c 0-$((threads - 1)) /usr/bin/time -f '%M' /usr/bin/python3 - \
  "$work/scene/cameras.txt" "$finest" \
  2>"$work/time" <<'PY'
import os, sys, time
import numpy as np
sys.path.insert(0, os.environ["KORVENDA_BENCH_DIR"])
from open3d_depth_views import camera_lines, view, volume
cams, voxel = sys.argv[1], float(sys.argv[2])
vol = volume(voxel)
start = time.perf_counter()
for line in camera_lines(cams):
    vol.integrate(*view(line))
mesh = vol.extract_triangle_mesh()
wall = time.perf_counter() - start
v = np.asarray(mesh.vertices)
keep = (v[:, 0] >= 0) & (v[:, 0] <= 150) & (v[:, 1] >= 0) & (v[:, 1] <= 80)
v = v[keep]
d = np.abs(v[:, 2] - (3 * np.sin(v[:, 0] / 9) * np.cos(v[:, 1] / 13) + 0.02 * v[:, 0]))
within = 100.0 * np.mean(d <= 0.5 * voxel) if len(d) else 0.0
print(f"{'Open3D scalable TSDF':<22} {wall:8.1f} {len(mesh.triangles):>10} {d.mean():12.4f} {d.max():10.3f} "
      f"{within:9.1f}", end="")
PY
printf ' %9.0f\n' "$(( $(tail -1 "$work/time") / 1024 ))"
