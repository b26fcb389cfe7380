#!/usr/bin/env bash
# Reading a DXF drawing of about MB megabytes written by python3-ezdxf (lines,
# lightweight polylines and texts on a few layers): ours beside ezdxf's own
# read of the same file. Usage: benchmarks/dxf_peer.sh [MB] (100).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mb=${1:-100}
bench=$root/build/benchmarks/korvenda_io_dxf_benchmarks
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drawing=$work/drawing.dxf

/usr/bin/python3 - "$mb" "$drawing" <<'PY'
import os, random, sys, ezdxf
mb, path = float(sys.argv[1]), sys.argv[2]
random.seed(7)
doc = ezdxf.new("R2000")
for name in ("roads", "walls", "labels"):
    doc.layers.add(name)
msp = doc.modelspace()
# About 0.58 kB per round of entities in the written file.
for i in range(int(mb * 1720)):
    x, y = 500000 + random.uniform(0, 1000), 5000000 + random.uniform(0, 1000)
    msp.add_line((x, y, 300.0), (x + 1, y + 2, 301.0), dxfattribs={"layer": "roads"})
    msp.add_lwpolyline([(x, y), (x + 3, y), (x + 3, y + 3), (x, y + 3)], close=True, dxfattribs={"layer": "walls"})
    msp.add_text("P%d" % i, dxfattribs={"layer": "labels", "insert": (x, y, 300.0), "height": 0.2})
doc.saveas(path)
PY
size=$(stat -c %s "$drawing")

peer_ms=$(/usr/bin/python3 - "$drawing" <<'PY'
import sys, time, ezdxf
t = time.perf_counter(); ezdxf.readfile(sys.argv[1]); print("%.0f" % ((time.perf_counter() - t) * 1000))
PY
)
ours_ms=$(KORVENDA_DXF_BENCH_FILE=$drawing "$bench" --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_DxfParse/ { printf "%.0f", $3 }')

rate() { awk -v b="$size" -v ms="$1" 'BEGIN { printf "%.1f", b / 1e6 / (ms / 1000) }'; }
printf '%-12s %10s %10s\n' "MB=$((size / 1000000))" "read ms" "MB/s"
printf '%-12s %10s %10s\n' "korvenda" "$ours_ms" "$(rate "$ours_ms")"
printf '%-12s %10s %10s\n' "ezdxf" "$peer_ms" "$(rate "$peer_ms")"
