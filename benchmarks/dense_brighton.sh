#!/usr/bin/env bash
# The whole dense road on the 18 brighton_beach photographs: examples/dense.js loads them
# (EPSG:32615 with their GPS), aligns them and computes the dense cloud at each level asked
# for (default: draft low), on N threads (default 8). Per run: wall time of every stage
# and peak RSS; then python3-open3d compares each cloud with the folder's model.laz:
# rigid ICP, precision and recall at 0.1, 0.25, 0.5 and 1 m before and after it, point
# counts and 10 cm voxel counts. Prints one table.
# Usage: benchmarks/dense_brighton.sh [LEVEL...]   (KORVENDA_BENCH_THREADS=N)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
program=$build/bin/korvenda
data=${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach
threads=${KORVENDA_BENCH_THREADS:-8}
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(draft low)
[ -x "$program" ] || { echo "build korvenda first" >&2; exit 1; }
[ -d "$data/images" ] || { echo "shared data photos/brighton_beach missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The project writes its temporary folder beside the photographs: work on a copy.
mkdir -p "$work/photos"
cp "$data"/images/*.JPG "$work/photos/"
"$program" --script "$root/examples/convert_cloud.js" -- "$data/model.laz" "$work/model.ply" 32615 >/dev/null

cpus=$((threads - 1))
for level in "${levels[@]}"; do
  rm -rf "$work/photos/Kvproject"
  /usr/bin/time -v -o "$work/$level.time" taskset -c 0-$cpus "$program" --script "$root/examples/dense.js" -- \
    "$work/photos" "$work/$level.ply" --epsg 32615 --level "$level" --threads "$threads" >"$work/$level.log" 2>&1 \
    || { echo "$level failed:" >&2; cat "$work/$level.log" >&2; exit 1; }
done

/usr/bin/python3 - "$work" "$threads" "${levels[@]}" <<'PY'
import re, sys
import numpy as np
import open3d as o3d
work, threads, levels = sys.argv[1], sys.argv[2], sys.argv[3:]
reference = o3d.io.read_point_cloud(work + "/model.ply")
centre = reference.get_center()
reference.translate(-centre)
ref_tree = o3d.geometry.KDTreeFlann(reference)
ref_voxels = len(reference.voxel_down_sample(0.1).points)
thresholds = (0.1, 0.25, 0.5, 1.0)

def scores(ours):
    d_ours = np.asarray(ours.compute_point_cloud_distance(reference))
    d_ref = np.asarray(reference.compute_point_cloud_distance(ours))
    # Recall over the part of the model that our cloud covers (its box in x and y).
    lo, hi = ours.get_min_bound(), ours.get_max_bound()
    r = np.asarray(reference.points)
    inside = (r[:, 0] >= lo[0]) & (r[:, 0] <= hi[0]) & (r[:, 1] >= lo[1]) & (r[:, 1] <= hi[1])
    d_ref = d_ref[inside]
    return [((d_ours < t).mean(), (d_ref < t).mean()) for t in thresholds]

print(f"dense road on brighton_beach (18 photographs), {threads} threads; reference {len(reference.points)} "
      f"points, {ref_voxels} 10-cm voxels")
head = "level  load s  align s  dense s  total s  peak RSS MB  points  voxels  ICP move m  " + \
       "  ".join(f"P/R@{t}m before" for t in thresholds) + "  " + "  ".join(f"P/R@{t}m after" for t in thresholds)
print(head)
for level in levels:
    log = open(f"{work}/{level}.log").read()
    stage = {k: float(v) for k, v in re.findall(r"^(load|align|dense) ([0-9.]+) s", log, re.M)}
    timing = open(f"{work}/{level}.time").read()
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", timing).group(1)) / 1024
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([0-9.]+)", timing)
    total = (int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3)))
    ours = o3d.io.read_point_cloud(f"{work}/{level}.ply")
    ours.translate(-centre)
    before = scores(ours)
    icp = o3d.pipelines.registration.registration_icp(
        ours, reference, 2.0, np.eye(4), o3d.pipelines.registration.TransformationEstimationPointToPoint(),
        o3d.pipelines.registration.ICPConvergenceCriteria(max_iteration=50))
    moved = np.asarray(ours.points) @ icp.transformation[:3, :3].T + icp.transformation[:3, 3]
    move = np.linalg.norm(moved - np.asarray(ours.points), axis=1).max() if len(moved) else 0.0
    ours.transform(icp.transformation)
    after = scores(ours)
    voxels = len(ours.voxel_down_sample(0.1).points)
    cells = "  ".join(f"{p:.2f}/{r:.2f}" for p, r in before) + "  " + "  ".join(f"{p:.2f}/{r:.2f}" for p, r in after)
    print(f"{level:6} {stage.get('load', 0):6.1f} {stage.get('align', 0):8.1f} {stage.get('dense', 0):8.1f} "
          f"{total:8.1f} {rss:12.0f} {len(ours.points):7d} {voxels:7d} {move:11.2f}  {cells}")
PY
