#!/usr/bin/env bash
# LAS format 3 of N points: our write, load and layer read (points per second,
# peak memory), then tests/peers/las-info.js (@loaders.gl/las under Node)
# reading the same file. Usage: benchmarks/las_peer.sh [N] (10000000).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
n=${1:-10000000}
bench=$root/build/benchmarks/korvenda_las_benchmarks
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KORVENDA_LAS_BENCH_FILE=$work/ours.las

printf '%-22s %10s %14s %10s\n' "points=$n" "ms" "points/s" "peak MB"
for case in BM_LasWrite BM_LasRead BM_LasLayerRead; do
  "$bench" --benchmark_filter="^$case/$n/" --benchmark_format=csv 2>/dev/null |
    awk -F, -v name="$case" 'NR > 1 && $1 ~ name { printf "%-22s %10.0f %14.3g %10.0f\n", name, $3, $(NF-0), $(NF-1) }' |
    sed 's/"//g'
done
if command -v node >/dev/null && [ -d "$root/tests/peers/node_modules/@loaders.gl/las" ]; then
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/peak" node --max-old-space-size=8192 "$root/tests/peers/las-info.js" "$KORVENDA_LAS_BENCH_FILE" >/dev/null
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  printf '%-22s %10d %14.3g %10.0f\n' "loaders.gl (las-info)" "$ms" "$(echo "$n * 1000 / $ms" | bc -l)" "$(( $(cat "$work/peak") / 1024 ))"
else
  echo "loaders.gl: node or tests/peers/node_modules missing (scripts/setup runs npm ci)"
fi
