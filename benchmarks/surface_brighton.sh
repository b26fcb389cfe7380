#!/usr/bin/env bash
# Surface reconstruction on the 18 brighton_beach photographs, on N threads (default 8) pinned
# to that many cores. A copy of the photographs is aligned (examples/align.js, EPSG:32615 with
# their GPS) and georeferenced to its telemetry (examples/georeference.js); then for each level
# asked for (default: draft low) benchmarks/surface_reconstruction.js runs
# project.surfaceReconstruction (depth maps, filter, fusion, cleanup, colour) and, beside it, the
# Poisson mesh at Medium of the dense cloud of that level. korvenda_surface_depth_views writes
# the same filtered depth maps for python3-open3d's ScalableTSDFVolume (voxel = the median pixel
# footprint, truncation 4 voxels). Every mesh is compared with the folder's model.laz: vertices
# within 0.25 and 0.5 m before and after a rigid point-to-point ICP (mesh vertices to the
# reference, reach 10, 3 then 1 m), median vertex distance, and completeness (share of reference
# points within 0.5 m of the mesh's triangles). Per run: wall time of every stage and peak RSS.
# Prints one table; the peers are skipped with a message when missing.
# Usage: benchmarks/surface_brighton.sh [LEVEL...]
#   KORVENDA_BENCH_THREADS=N; KORVENDA_BENCH_DIR=FOLDER keeps the work there (and reuses its
#   aligned project); KORVENDA_BENCH_PEERS=0 skips Open3D and Poisson; KORVENDA_BENCH_WHOLE=0
#   skips the second run of ours that keeps every triangle (simplificationFactor 1; the default
#   keeps a tenth).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
program=$build/bin/korvenda
views=$build/benchmarks/korvenda_surface_depth_views
data=${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach
threads=${KORVENDA_BENCH_THREADS:-8}
peers=${KORVENDA_BENCH_PEERS:-1}
whole=${KORVENDA_BENCH_WHOLE:-1}
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(draft low)
[ -x "$program" ] || { echo "build korvenda first" >&2; exit 1; }
[ -d "$data/images" ] || { echo "shared data photos/brighton_beach missing: nothing to measure" >&2; exit 0; }
if [ -n "${KORVENDA_BENCH_DIR:-}" ]; then
  work=$KORVENDA_BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
python=/usr/bin/python3
if ! "$python" -c "import open3d" 2>/dev/null; then
  echo "python3-open3d missing: no accuracy figures, Open3D's TSDF skipped" >&2
  python=
fi
export QT_QPA_PLATFORM=offscreen
cpus=$((threads - 1))
pin=(taskset -c 0-$cpus)

# Runs a command under GNU time as stage NAME; its log and "wall_s peak_kB" stay in the work folder.
stage() {
  local name=$1
  shift
  if ! /usr/bin/time -o "$work/$name.time" -f '%e %M' "$@" >"$work/$name.log" 2>&1; then
    echo "$name failed:" >&2
    tail -30 "$work/$name.log" >&2
    exit 1
  fi
}

# Runs one surface call as stage NAME; NAME.split gets the seconds until the reconstruction
# starts, when the call creates its working folder: the depth maps (with the project's loading).
surface() {
  local name=$1 folder=$work/photos/Kvproject/temp/surface
  shift
  rm -rf "$folder"
  local start
  start=$(date +%s.%N)
  (while [ ! -d "$folder" ]; do sleep 0.2; done; echo "$(date +%s.%N) - $start" | bc >"$work/$name.split") &
  local watcher=$!
  stage "$name" "$@"
  kill "$watcher" 2>/dev/null || true
}

# The project writes its temporary folder beside the photographs: work on a copy. A kept work
# folder with an aligned project is reused.
if [ ! -f "$work/project.Kvp" ]; then
  mkdir -p "$work/photos"
  cp "$data"/images/*.JPG "$work/photos/"
  stage align "${pin[@]}" "$program" --script "$root/examples/align.js" -- "$work/photos" "$work/project.Kvp" \
    --epsg 32615 --threads "$threads"
  stage georeference "$program" --script "$root/examples/georeference.js" "$work/project.Kvp" -- telemetry
fi
[ -z "$python" ] || [ -f "$work/model.ply" ] ||
  "$program" --script "$root/examples/convert_cloud.js" -- "$data/model.laz" "$work/model.ply" 32615 >/dev/null

declare -A number=([draft]=5 [low]=4 [medium]=3 [high]=2)
for level in "${levels[@]}"; do
  surface "surface_$level" "${pin[@]}" "$program" --script "$root/benchmarks/surface_reconstruction.js" \
    "$work/project.Kvp" -- "$work/surface_$level.ply" --level "$level"
  if [ "$whole" = 1 ]; then
    surface "surface_all_$level" "${pin[@]}" "$program" --script "$root/benchmarks/surface_reconstruction.js" \
      "$work/project.Kvp" -- "$work/surface_all_$level.ply" --level "$level" --kept 1
  fi
  [ "$peers" = 1 ] || continue
  stage "poisson_$level" "${pin[@]}" "$program" --script "$root/benchmarks/surface_reconstruction.js" \
    "$work/project.Kvp" -- "$work/poisson_$level.ply" --level "$level" --method poisson --threads "$threads"
  if [ -z "$python" ]; then
    continue
  elif [ ! -x "$views" ]; then
    echo "build korvenda_surface_depth_views for Open3D's TSDF: skipped" >&2
    continue
  fi
  mkdir -p "$work/views_$level"
  stage "views_$level" "${pin[@]}" "$views" "$work/project.Kvp" "${number[$level]}" "$threads" "$work/views_$level"
  stage "tsdf_$level" "${pin[@]}" env KORVENDA_BENCH_SCRIPTS="$root/benchmarks" "$python" - "$work/views_$level" \
    "$work/tsdf_$level.ply" <<'PY'
import os, sys
import numpy as np
import open3d as o3d
sys.path.insert(0, os.environ["KORVENDA_BENCH_SCRIPTS"])
from open3d_depth_views import camera_lines, view, volume
folder, out = sys.argv[1], sys.argv[2]
cameras = folder + "/cameras.txt"
origin = np.array([float(x) for x in open(cameras).readline().split()[2:5]])
inputs = [view(line) for line in camera_lines(cameras)]
# The voxel: the median footprint of a pixel over the views' valid depths.
footprints = []
for rgbd, intrinsic, _ in inputs:
    depth = np.asarray(rgbd.depth)
    footprints.append(np.median(depth[depth > 0]) / intrinsic.get_focal_length()[0])
voxel = float(np.median(footprints))
tsdf = volume(voxel)
for rgbd, intrinsic, extrinsic in inputs:
    tsdf.integrate(rgbd, intrinsic, extrinsic)
mesh = tsdf.extract_triangle_mesh()
mesh.translate(origin)
o3d.io.write_triangle_mesh(out, mesh)
print(f"voxel {voxel:.4f} m, {len(mesh.triangles)} triangles")
PY
done

printf '\n%-14s %8s %10s\n' stage wall_s peak_MB
for name in align georeference; do
  read -r wall kb <"$work/$name.time"
  printf '%-14s %8.1f %10d\n' "$name" "$wall" $((kb / 1024))
done
[ -n "$python" ] || exit 0
"$python" - "$work" "$threads" "${levels[@]}" <<'PY'
import os, re, sys
import numpy as np
import open3d as o3d
work, threads, levels = sys.argv[1], sys.argv[2], sys.argv[3:]
reference = o3d.io.read_point_cloud(work + "/model.ply")
centre = reference.get_center()
reference.translate(-centre)
flat = np.asarray(reference.points).copy()
flat[:, 2] = 0
footprint = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(flat))


def read(name):
    text = open(f"{work}/{name}.log").read() if os.path.exists(f"{work}/{name}.log") else ""
    if not os.path.exists(f"{work}/{name}.time"):
        return text, None, None
    wall, kb = open(f"{work}/{name}.time").read().split()[-2:]
    return text, float(wall), int(kb) / 1024


def seconds(text, pattern):
    m = re.search(pattern, text, re.M)
    return float(m.group(1)) if m else float("nan")


def scores(mesh):
    """Vertices within 0.25 / 0.5 m of the reference and their median distance; the share within 0.5 m
    of the vertices above the reference's footprint (a reference point within 1 m in x and y);
    completeness at 0.5 m."""
    vertices = o3d.geometry.PointCloud(mesh.vertices)
    d = np.asarray(vertices.compute_point_cloud_distance(reference))
    v = np.asarray(mesh.vertices).copy()
    v[:, 2] = 0
    above = np.asarray(o3d.geometry.PointCloud(o3d.utility.Vector3dVector(v)).compute_point_cloud_distance(
        footprint)) < 1.0
    # Distances to the triangles through a uniform sample of them every ~5 cm (Open3D's exact
    # RaycastingScene query trips an assertion of its Eigen build on some meshes).
    count = int(min(5e6, max(1e5, mesh.get_surface_area() / 0.05 ** 2)))
    c = np.asarray(reference.compute_point_cloud_distance(mesh.sample_points_uniformly(count)))
    inside = (d[above] < 0.5).mean() * 100 if above.any() else float("nan")
    return (d < 0.25).mean() * 100, (d < 0.5).mean() * 100, np.median(d), (c < 0.5).mean() * 100, inside


print(f"\nsurface meshes of brighton_beach (18 photographs), {threads} threads; reference model.laz "
      f"{len(reference.points)} points. <d: share of vertices within d m of the reference (above ref: of the "
      f"vertices with a reference point within 1 m in x and y); "
      f"complete: share of reference points within 0.5 m of the mesh; depth s: ours until the reconstruction "
      f"starts (loading, depth maps), the dense cloud for Poisson, the depth maps and their filter for the TSDF; "
      f"mesh s: the rest of our call (filter, fusion, cleanup, colour), the Poisson meshing, or the TSDF's "
      f"integration and extraction; total s: the programs' wall time")
print(f"{'level':6} {'method':22} {'depth s':>8} {'mesh s':>8} {'total s':>8} "
      f"{'peak MB':>8} {'triangles':>10} {'ICP m':>6} {'<0.25 before':>12} {'<0.5 before':>11} "
      f"{'<0.25 after':>11} {'<0.5 after':>10} {'<0.5 above ref':>14} {'median m':>8} {'complete':>8}")
for level in levels:
    rows = []
    views_text, views_wall, views_peak = read(f"views_{level}")
    views_depth = seconds(views_text, r"depthmaps_s ([0-9.]+)") + seconds(views_text, r"filter_s ([0-9.]+)")
    for name, run in (("ours (surface)", f"surface_{level}"), ("ours, all triangles", f"surface_all_{level}")):
        text, wall, peak = read(run)
        if wall is None:
            continue
        # The program mutes the libraries' own lines: the split comes from the working folder's birth,
        # else from the peer's input run, which computes the same depth maps.
        split = f"{work}/{run}.split"
        depth = float(open(split).read()) if os.path.exists(split) else views_depth
        rows.append((name, f"{run}.ply", depth, wall - depth, wall, peak))
    text, wall, peak = read(f"poisson_{level}")
    if wall is not None:
        rows.append(("Poisson of dense cloud", f"poisson_{level}.ply", seconds(text, r"^dense ([0-9.]+) s"),
                     seconds(text, r"^poisson ([0-9.]+) s"), wall, peak))
    tsdf_text, tsdf_wall, tsdf_peak = read(f"tsdf_{level}")
    if views_wall is not None and tsdf_wall is not None:
        rows.append(("Open3D ScalableTSDF", f"tsdf_{level}.ply", views_depth, tsdf_wall, views_wall + tsdf_wall,
                     max(views_peak, tsdf_peak)))
    for name, path, depth, fusion, wall, peak in rows:
        mesh = o3d.io.read_triangle_mesh(f"{work}/{path}")
        mesh.remove_duplicated_vertices()
        mesh.remove_degenerate_triangles()
        mesh.remove_unreferenced_vertices()
        mesh.translate(-centre)
        before = scores(mesh)
        # Coarse to fine: the telemetry's height may be metres off the reference.
        transform = np.eye(4)
        vertices = o3d.geometry.PointCloud(mesh.vertices)
        for reach in (10.0, 3.0, 1.0):
            transform = o3d.pipelines.registration.registration_icp(
                vertices, reference, reach, transform,
                o3d.pipelines.registration.TransformationEstimationPointToPoint(),
                o3d.pipelines.registration.ICPConvergenceCriteria(max_iteration=50)).transformation
        v = np.asarray(mesh.vertices)
        moved = v @ transform[:3, :3].T + transform[:3, 3]
        move = np.linalg.norm(moved - v, axis=1).max() if len(v) else 0.0
        mesh.transform(transform)
        after = scores(mesh)
        print(f"{level:6} {name:22} {depth:8.1f} {fusion:8.1f} {wall:8.1f} {peak:8.0f} "
              f"{len(mesh.triangles):10d} {move:6.2f} {before[0]:11.1f}% {before[1]:10.1f}% {after[0]:10.1f}% "
              f"{after[1]:9.1f}% {after[4]:13.1f}% {after[2]:8.3f} {after[3]:7.1f}%")
PY
