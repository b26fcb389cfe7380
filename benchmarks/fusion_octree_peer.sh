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
    peer=$(taskset -c 0-$((t - 1)) /usr/bin/time -f '%M' /usr/bin/python3 - "$scene/cameras.txt" "$fine" "$o3dViews" 2>"$work/time" <<'PY'
import sys, time
import numpy as np
import open3d as o3d
cams, voxel, first = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
lines = [l for l in open(cams).read().split("\n")[1:] if l.strip()]
views = len(lines)
vol = o3d.pipelines.integration.ScalableTSDFVolume(
    voxel_length=voxel, sdf_trunc=4 * voxel, color_type=o3d.pipelines.integration.TSDFVolumeColorType.NoColor)
elapsed = 0.0
for line in lines[:first]:
    f = line.split()
    path, w, h = f[0], int(f[1]), int(f[2])
    fx, fy, cx, cy = map(float, f[3:7])
    R = np.array(list(map(float, f[7:16]))).reshape(3, 3)
    C = np.array(list(map(float, f[16:19])))
    raw = open(path, "rb").read()
    head = raw.index(b";", raw.index(b";", raw.index(b";") + 1) + 1) + 1
    depth = np.frombuffer(raw[head:], dtype=np.float32).reshape(h, w)
    ext = np.eye(4)
    ext[:3, :3] = R
    ext[:3, 3] = -R @ C
    grey = o3d.geometry.Image(np.zeros((h, w, 3), dtype=np.uint8))
    rgbd = o3d.geometry.RGBDImage.create_from_color_and_depth(
        grey, o3d.geometry.Image(np.ascontiguousarray(depth)), depth_scale=1.0, depth_trunc=1e6,
        convert_rgb_to_intensity=False)
    intr = o3d.camera.PinholeCameraIntrinsic(w, h, fx, fy, cx, cy)
    s = time.perf_counter()
    vol.integrate(rgbd, intr, ext)
    elapsed += time.perf_counter() - s
print(f"{elapsed / min(first, views) * views:.1f}")
PY
)
    o3dmib=$(python3 -c "print(f'{$(tail -1 "$work/time") / 1024:.0f}')")
    printf '%-5s %-3s %7s %7s %8s %9s %10s %9s %10s %9s %10s %11s %10s\n' "$w" "$t" "$sp" "$me" "$mb" "$ba" "$tr" \
      "$total" "$nodes" "$peak" "$fine" "$peer" "$o3dmib"
  done
done
