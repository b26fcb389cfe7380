#!/usr/bin/env bash
# The textured-mesh road on the brighton_beach photographs: examples/dense.js loads them
# (EPSG:32615 with their GPS), aligns them and computes the draft dense cloud into a
# project; examples/mesh.js then meshes that cloud at Medium, simplifies it to at most
# 1,000,000 triangles, textures it and saves brighton.obj. Runs on each thread count asked
# for (default: 2 8), pinned to that many cores. Prints one table: seconds of every stage
# and texturing step, peak RSS and atlas pixels. Set KORVENDA_BENCH_PHOTOS to a list of
# file names for a reduced run (e.g. "DJI_0019.JPG DJI_0020.JPG ...").
# Usage: benchmarks/texture_brighton.sh [THREADS...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
program=$build/bin/korvenda
data=${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(2 8)
[ -x "$program" ] || { echo "build korvenda first" >&2; exit 1; }
[ -d "$data/images" ] || { echo "shared data photos/brighton_beach missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf "%-8s %8s %8s %8s %9s %8s %9s %12s %10s\n" threads align_s dense_s mesh_s simplify_s texture_s save_s peak_RSS_MB atlas_Mpx
for threads in "${counts[@]}"; do
  run=$work/$threads
  mkdir -p "$run/photos"
  if [ -n "${KORVENDA_BENCH_PHOTOS:-}" ]; then
    for name in $KORVENDA_BENCH_PHOTOS; do cp "$data/images/$name" "$run/photos/"; done
  else
    cp "$data"/images/*.JPG "$run/photos/"
  fi
  cpus=$((threads - 1))
  taskset -c 0-$cpus "$program" --script "$root/examples/dense.js" -- "$run/photos" "$run/draft.ply" \
    --epsg 32615 --level draft --threads "$threads" --project "$run/brighton.Kvp" >"$run/dense.log" 2>&1 \
    || { echo "dense failed:" >&2; tail -20 "$run/dense.log" >&2; exit 1; }
  /usr/bin/time -v -o "$run/mesh.time" taskset -c 0-$cpus "$program" --script "$root/examples/mesh.js" -- \
    "$run/brighton.Kvp" "$run/brighton.obj" >"$run/mesh.log" 2>&1 \
    || { echo "mesh failed:" >&2; tail -20 "$run/mesh.log" >&2; exit 1; }
  stage() { sed -n "s/^.*$1 \([0-9.]*\) s.*$/\1/p" "$2" | head -1; }
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\)/\1/p' "$run/mesh.time")
  pixels=$(/usr/bin/python3 -c "
import glob
import numpy as np
import open3d as o3d
print(round(sum(np.asarray(o3d.io.read_image(p)).shape[0] * np.asarray(o3d.io.read_image(p)).shape[1]
                for p in glob.glob('$run/brighton_*.*')) / 1e6, 1))" 2>/dev/null || echo "?")
  printf "%-8s %8s %8s %8s %9s %8s %9s %12s %10s\n" "$threads" "$(stage align "$run/dense.log")" \
    "$(stage dense "$run/dense.log")" "$(stage mesh "$run/mesh.log")" "$(stage simplify "$run/mesh.log")" \
    "$(stage texture "$run/mesh.log")" "$(stage save "$run/mesh.log")" "$((rss / 1024))" "$pixels"
  grep -E "^(Ceres Solver Report|calculateTextureAtlasData)" "$run/mesh.log" | head -4 || true
done
