#!/usr/bin/env bash
# Poisson meshes of a dense cloud on 8 cores: ours (MeshCalculation at Medium
# and High, density-trimmed) beside python3-open3d's bare
# create_from_point_cloud_poisson and, when meshlabserver is installed,
# MeshLab's "Surface Reconstruction: Screened Poisson", at the same depth;
# the peers trimmed at 0.8 x their mean density. Normals come from our normal
# estimation (7 neighbours), turned up. Prints one table: wall time, peak RSS,
# counts and the distances of the mesh vertices to the cloud (mean, 95 %,
# max, share within one octree cell).
# Usage: benchmarks/poisson_mesh_peer.sh [CLOUD] [LEVELS]  (default: the
# brighton beach model.laz; levels "2 1" = Medium, High). OMP_WAIT_POLICY
# is passive for every program, so that a loaded machine does not starve
# the solvers' threads.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
data=${KORVENDA_SHARED_DATA:-$root/../shared/data}
cloud=${1:-$data/photos/brighton_beach/model.laz}
levels=${2:-"2 1"}
export OMP_WAIT_POLICY=passive
if [ ! -f "$cloud" ]; then
  echo "cloud missing: $cloud (shared data absent?)" >&2
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/benchmarks/korvenda_cloud_tools_run" normals "$cloud" 8 1.0 "$work/rows.f32" >/dev/null

depth_of() { case $1 in 0) echo 13;; 1) echo 12;; 2) echo 10;; 3) echo 6;; esac; }

: > "$work/runs.jsonl"
for level in $levels; do
  depth=$(depth_of "$level")
  taskset -c 0-7 "$build/benchmarks/korvenda_poisson_mesh_run" "$work/rows.f32" "$level" \
    "$work/korvenda_$depth.ply" | sed "s|}$|, \"mesh\": \"korvenda_$depth.ply\"}|" >> "$work/runs.jsonl"

  taskset -c 0-7 /usr/bin/python3 - "$work" "$depth" >> "$work/runs.jsonl" <<'PY'
import json, os, resource, sys, time
import numpy as np
import open3d as o3d
d, depth = sys.argv[1], int(sys.argv[2])
rows = np.fromfile(os.path.join(d, "rows.f32"), dtype=np.float32).reshape(-1, 6).astype(np.float64)
rows[rows[:, 5] < 0, 3:6] *= -1
pc = o3d.geometry.PointCloud()
pc.points = o3d.utility.Vector3dVector(rows[:, 0:3])
pc.normals = o3d.utility.Vector3dVector(rows[:, 3:6])
pc.colors = o3d.utility.Vector3dVector(np.full((len(rows), 3), 128.0))
start = time.perf_counter()
mesh, density = o3d.geometry.TriangleMesh.create_from_point_cloud_poisson(pc, depth=depth, n_threads=8)
seconds = time.perf_counter() - start
density = np.asarray(density)
mesh.remove_vertices_by_mask(density < 0.8 * density.mean())
name = f"open3d_{depth}.ply"
o3d.io.write_triangle_mesh(os.path.join(d, name), mesh)
print(json.dumps({"tool": "open3d", "depth": depth, "seconds": round(seconds, 2),
                  "peak MiB": round(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024),
                  "points": len(rows), "vertices": len(mesh.vertices), "triangles": len(mesh.triangles),
                  "mesh": name}))
PY

  if command -v meshlabserver >/dev/null 2>&1 && command -v xvfb-run >/dev/null 2>&1; then
    /usr/bin/python3 - "$work" <<'PY'
import os, sys
import numpy as np
import open3d as o3d
d = sys.argv[1]
rows = np.fromfile(os.path.join(d, "rows.f32"), dtype=np.float32).reshape(-1, 6).astype(np.float64)
rows[rows[:, 5] < 0, 3:6] *= -1
pc = o3d.geometry.PointCloud()
pc.points = o3d.utility.Vector3dVector(rows[:, 0:3])
pc.normals = o3d.utility.Vector3dVector(rows[:, 3:6])
o3d.io.write_point_cloud(os.path.join(d, "oriented.ply"), pc)
PY
    cat > "$work/poisson.mlx" <<EOF2
<!DOCTYPE FilterScript>
<FilterScript>
 <filter name="Surface Reconstruction: Screened Poisson">
  <Param type="RichInt" value="$depth" name="depth"/>
  <Param type="RichInt" value="5" name="fullDepth"/>
  <Param type="RichFloat" value="1.5" name="samplesPerNode"/>
  <Param type="RichFloat" value="4" name="pointWeight"/>
  <Param type="RichFloat" value="1.1" name="scale"/>
  <Param type="RichInt" value="8" name="iters"/>
  <Param type="RichBool" value="true" name="preClean"/>
 </filter>
</FilterScript>
EOF2
    start=$(date +%s.%N)
    taskset -c 0-7 xvfb-run -a meshlabserver -i "$work/oriented.ply" -o "$work/meshlab_$depth.ply" \
      -s "$work/poisson.mlx" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    echo "{\"tool\": \"meshlab\", \"depth\": $depth, \"seconds\": $(echo "$end - $start" | bc), \"mesh\": \"meshlab_$depth.ply\"}" \
      >> "$work/runs.jsonl"
  else
    echo "meshlabserver or xvfb-run missing: MeshLab skipped" >&2
  fi
done

/usr/bin/python3 - "$work" <<'PY'
import json, os, sys
import numpy as np
import open3d as o3d
d = sys.argv[1]
rows = np.fromfile(os.path.join(d, "rows.f32"), dtype=np.float32).reshape(-1, 6).astype(np.float64)
cloud = o3d.geometry.PointCloud()
cloud.points = o3d.utility.Vector3dVector(rows[:, 0:3])
extent = (rows[:, 0:3].max(axis=0) - rows[:, 0:3].min(axis=0)).max()
print(f"{'tool':9} {'depth':>5} {'wall s':>8} {'peak MiB':>9} {'vertices':>10} {'triangles':>10} "
      f"{'mean':>8} {'95 %':>8} {'max':>8} {'<= cell':>8}")
for line in open(os.path.join(d, "runs.jsonl")):
    if not line.startswith("{"):
        continue  # a peer's own output
    run = json.loads(line)
    path = os.path.join(d, run["mesh"])
    if not os.path.exists(path):
        continue
    mesh = o3d.io.read_triangle_mesh(path)
    vertices = o3d.geometry.PointCloud(mesh.vertices)
    dist = np.asarray(vertices.compute_point_cloud_distance(cloud))
    cell = 1.1 * extent / 2 ** run["depth"]
    stats = (dist.mean(), np.percentile(dist, 95), dist.max(), (dist <= cell).mean() * 100) if len(dist) else (0,) * 4
    print(f"{run['tool']:9} {run['depth']:5d} {float(run['seconds']):8.1f} {str(run.get('peak MiB', '-')):>9} "
          f"{len(mesh.vertices):10d} {len(mesh.triangles):10d} {stats[0]:8.3f} {stats[1]:8.3f} {stats[2]:8.3f} "
          f"{stats[3]:7.1f}%")
PY
