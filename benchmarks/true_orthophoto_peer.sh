#!/usr/bin/env bash
# True orthophotos under a virtual X server (Mesa llvmpipe) on 8 and 2 cores:
# of the DSM (0.05 m cells) of ../shared/data/photos/brighton_beach/model.laz
# at 0.02 m and 0.005 m, of a synthetic grid of 1000 x 1000 cells at 50,000
# pixels a side, of the cloud itself at 0.02 m beside a numpy raster of the
# highest point per pixel (python3-numpy; its time excludes reading the
# points), and merging four layers of 10,000 pixels a side. One process per
# case: wall seconds of the step and of the whole process, peak RSS in MiB.
# Usage: benchmarks/true_orthophoto_peer.sh [quick]   (quick: smaller sizes)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run=${KORVENDA_TRUE_ORTHO_RUN:-$root/build/benchmarks/korvenda_true_orthophoto_run}
korvenda=${KORVENDA_BIN:-$root/build/bin/korvenda}
model=${KORVENDA_SHARED_DATA:-$root/../shared/data}/photos/brighton_beach/model.laz
[ -x "$run" ] || { echo "build the benchmark first: $run"; exit 1; }
[ -f "$model" ] || { echo "missing: $model"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
quick=${1:-}

# Runs a command pinned to the first n cores under a virtual display;
# prints "step_line process_seconds rss_MiB".
measure() {
  local n=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "0-$((n - 1))" \
    xvfb-run -a -s "-noreset -screen 0 640x480x24" "$@" >"$work/out" 2>"$work/err" ||
    { cat "$work/err" >&2; return 1; }
  read -r seconds kib <"$work/time"
  # xvfb-run's own peak is the server's; the step line carries the program's.
  printf '%s %s\n' "$(tail -n 1 "$work/out")" "$seconds"
}

printf '%-10s %5s %17s %9s %9s %9s\n' case cores size step_s rss_MiB total_s
cases=()
if [ "$quick" = quick ]; then
  cases+=("dsm $model 0.05 0.02" "grid 1000 12000" "points $model 0.02" "merge 4000 4")
else
  cases+=("dsm $model 0.05 0.02" "dsm $model 0.05 0.005" "grid 1000 50000" "points $model 0.02" "merge 10000 4")
fi
for c in "${cases[@]}"; do
  for n in 8 2; do
    # shellcheck disable=SC2086
    line=$(measure "$n" "$run" $c)
    read -r name size step rss total <<<"$line"
    printf '%-10s %5s %17s %9s %9s %9s\n' "$name" "$n" "$size" "$step" "$rss" "$total"
  done
done

# The peer: the highest point per 0.02 m pixel with numpy, from the points as x,y,z.
if /usr/bin/python3 -c 'import numpy' 2>/dev/null && [ -x "$korvenda" ]; then
  cat >"$work/export.js" <<JS
var pc = project.loadPointCloud('$model');
pc.save('$work/points.xyz');
JS
  QT_QPA_PLATFORM=offscreen "$korvenda" --script "$work/export.js" >/dev/null 2>&1
  cat >"$work/raster.py" <<'PY'
import sys, time
import numpy as np
xyz = np.loadtxt(sys.argv[1], delimiter=",", usecols=(0, 1, 2))
start = time.perf_counter()
s = 0.02
col = np.floor((xyz[:, 0] - xyz[:, 0].min()) / s).astype(np.int64)
row = np.floor((xyz[:, 1].max() - xyz[:, 1]) / s).astype(np.int64)
w, h = col.max() + 1, row.max() + 1
top = np.full(w * h, -np.inf)
np.maximum.at(top, row * w + col, xyz[:, 2])
print("numpy %dx%d %.3f" % (w, h, time.perf_counter() - start))
PY
  for n in 8 2; do
    /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "0-$((n - 1))" /usr/bin/python3 "$work/raster.py" "$work/points.xyz" >"$work/out"
    read -r name size step <"$work/out"
    read -r seconds kib <"$work/time"
    printf '%-10s %5s %17s %9s %9.1f %9s\n' "$name" "$n" "$size" "$step" "$(echo "$kib / 1024" | bc -l)" "$seconds"
  done
else
  echo "numpy peer skipped: python3-numpy or the korvenda program missing"
fi
