#!/usr/bin/env bash
# The fusion's initial octree (spawning, k-way merge, chunked balancing, treetops) on an 18-view
# nadir flight over a ray-cast terrain, at draft (500 px wide maps) and low (1000 px), with 2 and
# 8 threads; beside it python3-open3d's ScalableTSDFVolume.integrate of the same depth maps at
# our finest cell size (the nearest peer of "voxelise these depth maps"). Open3D needs about a
# minute per view at that size, so it integrates the first KORVENDA_O3D_VIEWS views (default 2)
# and its time is scaled to all views (column o3d_s_all). Prints one table.
# Usage: benchmarks/fusion_octree_peer.sh [WIDTH...]   (default 500 1000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
run=$build/benchmarks/korvenda_fusion_octree_run
[ -x "$run" ] || { echo "build korvenda_fusion_octree_run first" >&2; exit 1; }
widths=("${@:-500 1000}")
o3dViews=${KORVENDA_O3D_VIEWS:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-5s %-3s %7s %7s %8s %9s %10s %9s %10s %9s %10s %11s %10s\n' width thr spawn_s merge_s merge_MBps \
  balance_s treetops_s total_s nodes peak_MiB finest_m o3d_s_all o3d_MiB
for w in ${widths[@]}; do
  scene=$work/w$w
  "$run" "$scene" scene "$w" 8 >/dev/null
  for t in 8 2; do
    line=$(taskset -c 0-$((t - 1)) "$run" "$scene" run "$w" "$t" 2>/dev/null | tail -1)
    read -r _ _ _ _ _ _ _ sp _ me _ mb _ ba _ tr _ _ _ _ _ nodes _ _ _ fine _ peak <<<"$line"
    total=$(python3 -c "print(f'{$sp + $me + $ba + $tr:.3f}')")
    peer=$(KORVENDA_BENCH_DIR=$root/benchmarks taskset -c 0-$((t - 1)) /usr/bin/time -f '%M' /usr/bin/python3 - "$scene/cameras.txt" "$fine" "$o3dViews" 2>"$work/time" <<'PY'
import os, sys, time
sys.path.insert(0, os.environ["KORVENDA_BENCH_DIR"])
from open3d_depth_views import camera_lines, view, volume
cams, voxel, first = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
lines = camera_lines(cams)
views = len(lines)
vol = volume(voxel)
elapsed = 0.0
for line in lines[:first]:
    inputs = view(line)
    s = time.perf_counter()
    vol.integrate(*inputs)
    elapsed += time.perf_counter() - s
print(f"{elapsed / min(first, views) * views:.1f}")
PY
)
    o3dmib=$(python3 -c "print(f'{$(tail -1 "$work/time") / 1024:.0f}')")
    printf '%-5s %-3s %7s %7s %8s %9s %10s %9s %10s %9s %10s %11s %10s\n' "$w" "$t" "$sp" "$me" "$mb" "$ba" "$tr" \
      "$total" "$nodes" "$peak" "$fine" "$peer" "$o3dmib"
  done
done
