#!/usr/bin/env bash
# Triangulation of the same seeded random polygons by ours (Google Benchmark) and by
# python3-mapbox-earcut (the C++ earcut behind a Python call), one core; prints one table.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
bench=$build/benchmarks/korvenda_algorithms_benchmarks
rings=$(mktemp -d)
trap 'rm -rf "$rings"' EXIT
taskset -c 0 "$bench" --benchmark_filter='BM_Earclip(Triangulate|Checks|Clipping)/' --benchmark_format=json \
  --benchmark_out="$rings/ours.json" >/dev/null
"$bench" --dump-rings="$rings"
taskset -c 0 /usr/bin/python3 - "$rings" <<'PY'
import json, os, sys, timeit
import numpy as np, mapbox_earcut
d = sys.argv[1]
ours = {}
for b in json.load(open(os.path.join(d, "ours.json")))["benchmarks"]:
    name, v, h = b["name"].split("/")
    ours[(name, int(v), int(h))] = b["real_time"]
print(f"{'vertices':>8} {'holes':>5} {'ours us':>10} {'checks':>10} {'clipping':>10} {'earcut us':>10}")
for v in (100, 1000, 10000):
    for h in (0, 10):
        rings = json.load(open(os.path.join(d, f"rings_{v}_{h}.json")))
        verts = np.array([p for r in rings for p in r], dtype=np.float32).reshape(-1, 2)
        ends = np.cumsum([len(r) for r in rings]).astype(np.uint32)
        n = 20 if v >= 10000 else 200
        t = min(timeit.repeat(lambda: mapbox_earcut.triangulate_float32(verts, ends), number=n, repeat=3)) / n * 1e6
        print(f"{v:>8} {h:>5} {ours[('BM_EarclipTriangulate', v, h)]:>10.1f} "
              f"{ours[('BM_EarclipChecks', v, h)]:>10.1f} {ours[('BM_EarclipClipping', v, h)]:>10.1f} {t:>10.1f}")
PY
