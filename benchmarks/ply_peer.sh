#!/usr/bin/env bash
# Binary PLY write and read of N points with colours and normals: ours beside
# python3-open3d on the same cloud size. Usage: benchmarks/ply_peer.sh [N] (10000000).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
n=${1:-10000000}
bench=$root/build/benchmarks/korvenda_io_format_benchmarks
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ours=$(KORVENDA_PLY_BENCH_FILE=$work/ours.ply "$bench" --benchmark_filter="/$n/" --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_PlyBinary/ { split($1, a, "/"); printf "%s %.0f\n", a[1], $3 }')
ours_write=$(echo "$ours" | awk '/Write/ { print $2 }')
ours_read=$(echo "$ours" | awk '/Read/ { print $2 }')

peer=$(/usr/bin/python3 - "$n" "$work" <<'PY'
import sys, time, numpy as np, open3d as o3d
n, work = int(sys.argv[1]), sys.argv[2]
rng = np.random.default_rng(7)
c = o3d.geometry.PointCloud()
c.points = o3d.utility.Vector3dVector(rng.uniform(-500, 500, (n, 3)) + [500000, 5000000, 300])
c.colors = o3d.utility.Vector3dVector(rng.uniform(0, 1, (n, 3)))
c.normals = o3d.utility.Vector3dVector(np.tile([0.0, 0.0, 1.0], (n, 1)))
t = time.perf_counter(); o3d.io.write_point_cloud(work + "/peer.ply", c, write_ascii=False); w = time.perf_counter() - t
t = time.perf_counter(); r = o3d.io.read_point_cloud(work + "/peer.ply"); rd = time.perf_counter() - t
assert len(r.points) == n
print("%.0f %.0f" % (w * 1000, rd * 1000))
PY
)
printf '%-10s %12s %12s\n' "points=$n" "write ms" "read ms"
printf '%-10s %12s %12s\n' "korvenda" "$ours_write" "$ours_read"
printf '%-10s %12s %12s\n' "open3d" "${peer% *}" "${peer#* }"
