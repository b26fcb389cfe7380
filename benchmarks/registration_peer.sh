#!/usr/bin/env bash
# Automatic multiview registration on ../shared/data/photos/brighton_beach/model.laz
# (or FILE) cut into three tiles along x, each its own random half of its
# points, the outer tiles 1 and 2 overlapping the middle tile 0 by a third and
# moved by 0.2 degrees about their centres and 0.2 m:
#   ours:         "Normal" (5 rounds, 10 %) and "Precise" (10 rounds, 10 %), normals of
#                 every point included (their share in brackets);
#   open3d:       point-to-plane registration_icp of each tile's 10 % sample onto
#                 tile 0's (maximum distance 0.5 m), normals (20 nearest) of tile 0's
#                 sample included;
#   CloudCompare: point-to-point -ICP of each sample onto tile 0's (loading included).
# Prints one table: case, cores, wall seconds, peak RSS MiB, and the largest
# rotation (degrees) and displacement at a tile's centre (m) left over.
# Usage: benchmarks/registration_peer.sh [FILE] [CORES...] (default cores: 8 2).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run=$root/build/benchmarks/korvenda_registration_run
file=${1:-${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach/model.laz}
shift || true
cores=("$@")
[ ${#cores[@]} -gt 0 ] || cores=(8 2)
[ -f "$file" ] || { echo "missing: $file"; exit 0; }
[ -x "$run" ] || { echo "build korvenda_registration_run first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$run" "$file" 1 fast "$work" >/dev/null 2>&1

row() { printf '%-40s %5s %9s %9s %10s %9s\n' "$@"; }
# Errors of the transformations (one file per tile, 4 x 4 rows) against truth.txt.
errors() {
  /usr/bin/python3 - "$work" "$@" <<'PY'
import math, sys, numpy
work, files = sys.argv[1], sys.argv[2:]
truth = [list(map(float, l.split())) for l in open(f"{work}/truth.txt")]
worst_deg = worst_shift = 0.0
for line, path in zip(truth, files):
    m = numpy.array(line[:16]).reshape(4, 4); c = numpy.array(line[16:19])
    found = numpy.loadtxt(path).reshape(4, 4)
    left = found @ m
    cosine = max(-1.0, min(1.0, (numpy.trace(left[:3, :3]) - 1) / 2))
    worst_deg = max(worst_deg, math.degrees(math.acos(cosine)))
    worst_shift = max(worst_shift, numpy.linalg.norm(left[:3, :3] @ c + left[:3, 3] - c))
print(f"{worst_deg:.6f} {worst_shift:.5f}")
PY
}

row case cores seconds "RSS MiB" "rot deg" "shift m"
for n in "${cores[@]}"; do
  pin=(taskset -c "0-$((n - 1))")
  for mode in normal precise; do
    read -r _ _ s sn m d t < <(OMP_NUM_THREADS=$n "${pin[@]}" "$run" "$file" "$n" "$mode" 2>/dev/null)
    row "ours: $mode (normals ${sn} s)" "$n" "$s" "$m" "$d" "$t"
  done
  if /usr/bin/python3 -c 'import open3d' 2>/dev/null; then
    read -r s m < <(OMP_NUM_THREADS=$n "${pin[@]}" /usr/bin/python3 - "$work" <<'PY'
import resource, sys, time, numpy, open3d
work = sys.argv[1]
def tile(k):
    xyz = numpy.fromfile(f"{work}/tile{k}.bin", dtype='<f8').reshape(-1, 3)
    return open3d.geometry.PointCloud(open3d.utility.Vector3dVector(xyz))
tiles = [tile(k) for k in range(3)]
start = time.monotonic()
tiles[0].estimate_normals(open3d.geometry.KDTreeSearchParamKNN(20))
for k in (1, 2):
    result = open3d.pipelines.registration.registration_icp(
        tiles[k], tiles[0], 0.5, numpy.identity(4),
        open3d.pipelines.registration.TransformationEstimationPointToPlane())
    numpy.savetxt(f"{work}/open3d{k}.txt", result.transformation)
print(f"{time.monotonic() - start:.3f} {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.1f}")
PY
)
    read -r d t < <(errors "$work/open3d1.txt" "$work/open3d2.txt")
    row "open3d: registration_icp point-to-plane" "$n" "$s" "$m" "$d" "$t"
  else
    row "open3d: python3-open3d missing" "$n" - - - -
  fi
  if command -v CloudCompare >/dev/null; then
    for k in 0 1 2; do
      [ -f "$work/tile$k.xyz" ] || /usr/bin/python3 -c "
import numpy, sys; numpy.savetxt(sys.argv[2], numpy.fromfile(sys.argv[1], dtype='<f8').reshape(-1, 3), fmt='%.4f')" \
        "$work/tile$k.bin" "$work/tile$k.xyz"
    done
    total=0; peak=0
    for k in 1 2; do
      rm -f "$work"/*REGISTRATION_MATRIX*
      # A third of each outer tile overlaps the reference: ICP with a 40 % final overlap.
      QT_QPA_PLATFORM=offscreen /usr/bin/time -f '%e %M' -o "$work/time" "${pin[@]}" CloudCompare -SILENT \
        -NO_TIMESTAMP -O "$work/tile$k.xyz" -O "$work/tile0.xyz" -ICP -MIN_ERROR_DIFF 1e-6 -ITER 30 -OVERLAP 40 \
        -RANDOM_SAMPLING_LIMIT 1000000 >/dev/null 2>&1 || true
      matrix=$(ls "$work"/*REGISTRATION_MATRIX* 2>/dev/null | head -1)
      [ -n "$matrix" ] && cp "$matrix" "$work/cc$k.txt"
      read -r s m < "$work/time"
      total=$(echo "$total + $s" | bc); peak=$(( m > peak ? m : peak ))
    done
    if [ -f "$work/cc1.txt" ] && [ -f "$work/cc2.txt" ]; then
      read -r d t < <(errors "$work/cc1.txt" "$work/cc2.txt")
    else
      d=failed; t=-
    fi
    row "CloudCompare: -ICP (with loading)" "$n" "$total" "$(echo "scale=1; $peak / 1024" | bc)" "$d" "$t"
  else
    row "CloudCompare: not installed" "$n" - - - -
  fi
done
