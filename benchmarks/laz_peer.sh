#!/usr/bin/env bash
# LAZ codec beside laz-perf (WASM under Node, tests/peers): our encoding of a
# generated N-point format-3 strip, then the decoding of that file and of
# ../shared/data/photos/brighton_beach/model.laz by us (las::Reader, one
# thread) and by laz-perf (tests/peers/laz-dump.js, one thread).
# Usage: benchmarks/laz_peer.sh [N] (10000000).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
n=${1:-10000000}
bench=$root/build/benchmarks/korvenda_laz_benchmarks
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generated=$work/strip.laz
model=${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach/model.laz

# Prints one row: name, points, milliseconds, points per second.
row() { printf '%-34s %10s %10.0f %14.3g\n' "$1" "$2" "$3" "$(echo "$2 * 1000 / $3" | bc -l)"; }
ours() { # case file -> ms
  KORVENDA_LAZ_BENCH_FILE=$2 "$bench" --benchmark_filter="^$1" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR > 1 { gsub(/"/, "", $3); print $3; exit }'
}
count() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(375); c=struct.unpack_from("<I",d,107)[0]; print(c or struct.unpack_from("<Q",d,247)[0])' "$1"; }

printf '%-34s %10s %10s %14s\n' "case" "points" "ms" "points/s"
row "ours: encode strip (format 3)" "$n" "$(ours "BM_LazEncode/$n/" "$generated")"
echo "  strip.laz: $(stat -c %s "$generated") bytes ($(echo "$(stat -c %s "$generated") / $n" | bc -l | cut -c1-5) bytes/point)"
for file in "$generated" "$model"; do
  [ -f "$file" ] || { echo "missing: $file"; continue; }
  points=$(count "$file")
  row "ours: decode $(basename "$file")" "$points" "$(ours BM_LazDecode "$file")"
  if command -v node >/dev/null && [ -d "$root/tests/peers/node_modules/laz-perf" ]; then
    ms=$(node "$root/tests/peers/laz-dump.js" "$file" timed | python3 -c 'import json,sys; print(json.load(sys.stdin)["ms"])')
    row "laz-perf: decode $(basename "$file")" "$points" "$ms"
  else
    echo "laz-perf: node or tests/peers/node_modules missing (scripts/setup runs npm ci)"
  fi
done
