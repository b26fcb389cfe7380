#!/usr/bin/env bash
# X-ray standard views of ../shared/data/photos/brighton_beach/model.laz at
# 0.02 (top, front, right, line detection on the front view) through
# build/bin/korvenda_xray, on 8 and 2 cores: wall seconds of the whole run
# (loading included), the render time the tool reports and peak RSS; beside
# numpy's 2-D histogram of the same points on the top view's grid.
# Usage: benchmarks/xray_views.sh [resolution]   (default 0.02)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=${KORVENDA_XRAY:-$root/build/bin/korvenda_xray}
korvenda=${KORVENDA_BIN:-$root/build/bin/korvenda}
model=${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach/model.laz
resolution=${1:-0.02}
python=${KORVENDA_PYTHON:-/usr/bin/python3}
[ -x "$tool" ] || { echo "build the tool first: $tool"; exit 1; }
[ -f "$model" ] || { echo "missing: $model"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

measure() {
  local n=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "0-$((n - 1))" "$@" >"$work/out" 2>"$work/err" ||
    { cat "$work/err" >&2; return 1; }
  echo "$(cat "$work/time") $(tr '\n' ' ' <"$work/out")"
}
row() { printf '%-16s %5s %8s %9s  %s\n' "$@"; }

row case cores wall_s rss_MiB tool_output
for cores in 8 2; do
  for view in top front right; do
    extra=()
    [ "$view" = front ] && extra=(--lines)
    read -r wall rss rest < <(measure "$cores" "$tool" "$model" "$view" "$resolution" "$work/$view.png" "${extra[@]}")
    row "xray_$view" "$cores" "$wall" "$((rss / 1024))" "$rest"
  done
done

if [ -x "$korvenda" ] && "$python" -c "import numpy" 2>/dev/null; then
  printf "var pc = project.loadPointCloud('%s');\npc.save('%s');\n" "$model" "$work/points.xyz" >"$work/export.js"
  "$korvenda" --script "$work/export.js" >/dev/null 2>&1
  cat >"$work/hist.py" <<PY
import numpy as np, time, sys
p = np.loadtxt("$work/points.xyz", delimiter=",", usecols=(0, 1))
t = time.time()
r = $resolution
x0, y1 = p[:, 0].min(), p[:, 1].max()
w = int(round((p[:, 0].max() - x0) / r)); h = int(round((y1 - p[:, 1].min()) / r))
c = np.trunc((p[:, 0] - x0) / r).astype(np.int64); rr = np.trunc((y1 - p[:, 1]) / r).astype(np.int64)
k = (c < w) & (rr < h)
n = np.bincount(rr[k] * w + c[k], minlength=w * h)
print("size %dx%d nonbackground %d numpy_s %.3f" % (w, h, np.count_nonzero(n), time.time() - t))
PY
  for cores in 8 2; do
    read -r wall rss rest < <(measure "$cores" "$python" "$work/hist.py")
    row numpy_top "$cores" "$wall" "$((rss / 1024))" "$rest"
  done
else
  echo "numpy peer skipped: needs build/bin/korvenda and python3-numpy"
fi
