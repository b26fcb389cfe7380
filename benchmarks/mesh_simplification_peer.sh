#!/usr/bin/env bash
# Simplification of a generated 2,000,000-triangle terrain with fine relief to 200,000
# triangles: ours (MeshSimplification::run, plus MeshCleanup::run with the fusion's options)
# beside python3-open3d's simplify_quadric_decimation and, when meshlabserver is installed,
# MeshLab's "Quadric Edge Collapse Decimation" (under xvfb-run), on 2 and 8 cores. Prints one
# table: wall time and the symmetric sampled Hausdorff distance to the source (mean, 95 %,
# max; open3d RaycastingScene distances). Usage: benchmarks/mesh_simplification_peer.sh [GRID]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
run=$build/benchmarks/korvenda_mesh_simplification_run
grid=${1:-1001}
target=$(( (grid - 1) * (grid - 1) / 5 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$run" --dump "$work" --grid "$grid"

for threads in 2 8; do
  taskset -c 0-$((threads - 1)) "$run" --run "$work" --threads "$threads" --target "$target" --grid "$grid" 2>/dev/null
done > "$work/ours.jsonl"

for threads in 2 8; do
  OMP_NUM_THREADS=$threads taskset -c 0-$((threads - 1)) /usr/bin/python3 - "$work" "$threads" "$target" <<'PY'
import json, os, sys, time
import open3d as o3d
d, threads, target = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
mesh = o3d.io.read_triangle_mesh(os.path.join(d, "terrain.ply"))
start = time.perf_counter()
out = mesh.simplify_quadric_decimation(target_number_of_triangles=target)
seconds = time.perf_counter() - start
o3d.io.write_triangle_mesh(os.path.join(d, f"open3d_{threads}.ply"), out)
print(json.dumps({"threads": threads, "simplify s": seconds, "triangles": len(out.triangles)}))
PY
done > "$work/open3d.jsonl"

: > "$work/meshlab.jsonl"
if command -v meshlabserver >/dev/null 2>&1 && command -v xvfb-run >/dev/null 2>&1; then
  cat > "$work/decimate.mlx" <<EOF2
<!DOCTYPE FilterScript>
<FilterScript>
 <filter name="Quadric Edge Collapse Decimation">
  <Param type="RichInt" value="$target" name="TargetFaceNum"/>
  <Param type="RichFloat" value="0" name="TargetPerc"/>
  <Param type="RichFloat" value="0.3" name="QualityThr"/>
  <Param type="RichBool" value="false" name="PreserveBoundary"/>
  <Param type="RichBool" value="true" name="PreserveNormal"/>
  <Param type="RichBool" value="true" name="OptimalPlacement"/>
  <Param type="RichBool" value="true" name="PlanarQuadric"/>
 </filter>
</FilterScript>
EOF2
  for threads in 2 8; do
    start=$(date +%s.%N)
    taskset -c 0-$((threads - 1)) xvfb-run -a meshlabserver -i "$work/terrain.ply" -o "$work/meshlab_$threads.ply" \
      -s "$work/decimate.mlx" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "{\"threads\": $threads, \"simplify s\": $(echo "$end - $start" | bc)}" >> "$work/meshlab.jsonl"
  done
fi

/usr/bin/python3 - "$work" <<'PY'
import json, os, sys
import numpy as np
import open3d as o3d
d = sys.argv[1]
source = o3d.io.read_triangle_mesh(os.path.join(d, "terrain.ply"))
def scene(mesh):
    s = o3d.t.geometry.RaycastingScene()
    s.add_triangles(o3d.t.geometry.TriangleMesh.from_legacy(mesh))
    return s
source_scene = scene(source)
if hasattr(o3d.utility, "random"):
    o3d.utility.random.seed(5)
source_samples = np.asarray(source.sample_points_uniformly(400000).points, dtype=np.float32)
def hausdorff(path):
    mesh = o3d.io.read_triangle_mesh(path)
    samples = np.asarray(mesh.sample_points_uniformly(400000).points, dtype=np.float32)
    there = source_scene.compute_distance(o3d.core.Tensor(samples)).numpy()
    back = scene(mesh).compute_distance(o3d.core.Tensor(source_samples)).numpy()
    both = np.concatenate([there, back])
    return len(mesh.triangles), both.mean(), np.percentile(both, 95), both.max()
rows = []
for tool in ("ours", "open3d", "meshlab"):
    for line in open(os.path.join(d, tool + ".jsonl")):
        r = json.loads(line)
        path = os.path.join(d, f"{tool}_{r['threads']}.ply")
        if not os.path.exists(path):
            continue
        n, mean, p95, top = hausdorff(path)
        extra = f"{r['cleanup s']:.2f}" if "cleanup s" in r else "-"
        rows.append((tool, r["threads"], r["simplify s"], n, mean, p95, top, extra))
print(f"{'tool':<8} {'cores':>5} {'simplify s':>10} {'triangles':>10} {'H mean':>8} {'H 95%':>8} {'H max':>8} {'cleanup s':>9}")
for tool, th, s, n, mean, p95, top, extra in rows:
    print(f"{tool:<8} {th:>5} {s:>10.2f} {n:>10} {mean:>8.4f} {p95:>8.4f} {top:>8.4f} {extra:>9}")
if not os.path.getsize(os.path.join(d, "meshlab.jsonl")):
    print("meshlabserver not installed: MeshLab not run")
PY
