#!/usr/bin/env bash
# Ray queries and mesh sampling on a 2,000,000-triangle terrain: ours (Google Benchmark) and
# python3-open3d's RaycastingScene (Embree) and sample_points_uniformly on the same mesh and
# rays, with 2 and 8 threads; prints one table. Usage: benchmarks/rays_vs_open3d.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
bench=$build/benchmarks/korvenda_mesh_benchmarks
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --dump-scene="$work"
"$bench" --benchmark_format=json --benchmark_out="$work/ours.json" >/dev/null
for threads in 2 8; do
  cpus=$((threads - 1))
  taskset -c 0-$cpus /usr/bin/python3 - "$work" "$threads" <<'PY'
import json, os, sys, time
import numpy as np
import open3d as o3d
d, threads = sys.argv[1], int(sys.argv[2])
v = np.fromfile(os.path.join(d, "vertices.f32"), dtype=np.float32).reshape(-1, 3)
t = np.fromfile(os.path.join(d, "triangles.u32"), dtype=np.uint32).reshape(-1, 3)
def best(f, n=3):
    out = []
    for _ in range(n):
        s = time.perf_counter(); f(); out.append(time.perf_counter() - s)
    return min(out)
def build():
    scene = o3d.t.geometry.RaycastingScene()
    scene.add_triangles(o3d.core.Tensor(v), o3d.core.Tensor(t))
    scene.cast_rays(o3d.core.Tensor(np.zeros((1, 6), dtype=np.float32)))  # the BVH is built lazily
    return scene
tb = best(build)
scene = build()
res = {"build ms": tb * 1e3}
for name in ("random", "occlusion"):
    r = np.fromfile(os.path.join(d, name + ".f32"), dtype=np.float32).reshape(-1, 7)
    rays = o3d.core.Tensor(np.ascontiguousarray(r[:, :6]))
    if name == "random":
        tc = best(lambda: scene.cast_rays(rays, nthreads=threads))
        res["closest rays/s"] = len(r) / tc
    if hasattr(scene, "test_occlusions"):
        to = best(lambda: scene.test_occlusions(rays, tnear=0.01, tfar=np.inf, nthreads=threads))
        res[name + " any rays/s"] = len(r) / to
mesh = o3d.geometry.TriangleMesh(o3d.utility.Vector3dVector(v.astype(np.float64)), o3d.utility.Vector3iVector(t.astype(np.int32)))
area = mesh.get_surface_area()
res["sample ms"] = best(lambda: mesh.sample_points_uniformly(int(area * 10)), 1) * 1e3
print(json.dumps({"threads": threads, "open3d": res}))
PY
done > "$work/open3d.jsonl"
/usr/bin/python3 - "$work" <<'PY'
import json, os, sys
d = sys.argv[1]
ours = {}
for b in json.load(open(os.path.join(d, "ours.json")))["benchmarks"]:
    name, threads = b["name"].split("/")[0], int(b["name"].split("/")[1])
    ours[(name, threads)] = b
peer = {json.loads(l)["threads"]: json.loads(l)["open3d"] for l in open(os.path.join(d, "open3d.jsonl"))}
print(f"{'threads':>7} {'what':<26} {'ours':>14} {'open3d':>14}")
for th in (2, 8):
    p = peer.get(th, {})
    rows = [("build ms", ours[("BM_BvhBuild", th)]["real_time"], p.get("build ms")),
            ("closest rays/s", ours[("BM_ClosestHit", th)]["rays/s"], p.get("closest rays/s")),
            ("any-hit rays/s", ours[("BM_AnyHit", th)]["rays/s"], p.get("random any rays/s")),
            ("occlusion rays/s", ours[("BM_Occlusion", th)]["rays/s"], p.get("occlusion any rays/s")),
            ("mesh to cloud 10/m2 ms", ours[("BM_MeshToCloud", th)]["real_time"], p.get("sample ms"))]
    for what, a, b in rows:
        bs = f"{b:14.4g}" if b is not None else f"{'n/a':>14}"
        print(f"{th:>7} {what:<26} {a:14.4g} {bs}")
PY
