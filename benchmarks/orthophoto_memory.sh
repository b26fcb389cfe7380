#!/bin/sh
# Wall time, peak memory and throughput of the traditional orthophoto on the
# rendered nadir site: a cells x cells surface at each resolution factor.
# Usage: benchmarks/orthophoto_memory.sh [build folder] [cells] [factors...]
# e.g. benchmarks/orthophoto_memory.sh build 1000 16 25 50 (1, 4 and 16 blocks).
set -eu
build=${1:-build}
cells=${2:-1000}
shift 2 2>/dev/null || shift $#
factors=${*:-16 25 50}
printf '%-6s %-4s %-14s %-6s %-9s %-8s %-10s %-12s\n' cells f pixels blocks seconds Mpx/s peak_MB bytes/pixel
for f in $factors; do
  out=$(mktemp)
  /usr/bin/time -f '%M' -o "$out.time" "$build/benchmarks/korvenda_orthophoto_run" "$cells" "$f" >"$out"
  read -r c ff pixels blocks seconds rate tiles <"$out"
  peak=$(tail -n 1 "$out.time")
  awk -v c="$c" -v f="$ff" -v p="$pixels" -v b="$blocks" -v s="$seconds" -v r="$rate" -v k="$peak" \
    'BEGIN { printf "%-6s %-4s %-14s %-6s %-9s %-8s %-10.0f %-12.2f\n", c, f, p, b, s, r, k / 1024, k * 1024 / p }'
  rm -f "$out" "$out.time"
done
