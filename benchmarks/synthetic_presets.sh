#!/usr/bin/env bash
# Rendering time of the synthetic presets on 2 and 8 threads.
# Usage: benchmarks/synthetic_presets.sh [BUILD_DIR] [PRESET...]
# Without presets it times the ones the test suites render (plane-box-64,
# plane-box-160, site-nadir, site-rolling); "all" times every preset.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
shift || true
tool=$build/bin/korvenda_synthetic_scene
if [ ! -x "$tool" ]; then
  echo "missing $tool: build the target korvenda_synthetic_scene first" >&2
  exit 1
fi
presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(plane-box-64 plane-box-160 site-nadir site-rolling)
elif [ "${presets[0]}" = all ]; then
  mapfile -t presets < <("$tool" --list | cut -f1)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-16s %10s %10s\n' preset "2 threads" "8 threads"
total2=0
for preset in "${presets[@]}"; do
  row=()
  for threads in 2 8; do
    start=$(date +%s.%N)
    "$tool" --preset "$preset" --seed 1 --threads "$threads" --out "$work/$preset-$threads"
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    row+=("$(printf '%.2f s' "$seconds")")
    if [ "$threads" = 2 ]; then total2=$(awk -v a="$total2" -v b="$seconds" 'BEGIN { print a + b }'); fi
  done
  printf '%-16s %10s %10s\n' "$preset" "${row[0]}" "${row[1]}"
done
printf '%-16s %10s\n' total "$(printf '%.2f s' "$total2")"
