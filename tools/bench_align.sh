#!/usr/bin/env bash
# Aligns each photo folder with korvenda (examples/align.js, then
# korvenda_bundle_stats) and with colmap (SIFT on the CPU, exhaustive
# matching, incremental mapper, model_analyzer, model_aligner onto the EXIF
# GPS positions) on the same thread count, and prints one table.
#
#   tools/bench_align.sh [--threads N] [--modes global,incremental,hybrid] FOLDER[:EPSG]...
#
# --modes lists the alignment modes korvenda runs (default: global).
# FOLDER holds the JPEG photographs; EPSG is the projected CRS the GPS
# positions are converted into (e.g. lund/images:32633). Without it the GPS
# columns stay empty; with it a row "georeferenced with telemetry" follows
# each korvenda alignment: the same project after examples/georeference.js
# telemetry, its wall time that of georeferenceWithTelemetry alone. colmap rows are skipped when colmap is missing.
# Wall time and peak memory come from GNU time (/usr/bin/time); a tool of
# several steps reports the sum of the wall times and the largest peak.
# KORVENDA_BUILD_DIR chooses the build (default: build), KORVENDA_BENCH_DIR
# keeps the work folders (default: a new temporary folder).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVENDA_BUILD_DIR:-$root/build}
threads=$(nproc)
modes=global
while [ $# -ge 2 ]; do
  case $1 in
    --threads) threads=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: tools/bench_align.sh [--threads N] [--modes LIST] FOLDER[:EPSG]..." >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "bench_align: GNU time (/usr/bin/time) is missing" >&2; exit 2; }
work=${KORVENDA_BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/korvenda-bench-align.XXXXXX")}
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen OMP_NUM_THREADS=$threads

# Runs a command under GNU time, appending "seconds kilobytes" to $1.
timed() {
  local log=$1; shift
  /usr/bin/time -f "%e %M" -a -o "$log" "$@"
}
# Sum of the seconds and largest peak (MB) of a time log.
totals() {
  awk '{ s += $1; if ($2 > m) m = $2 } END { printf "%.1f %.0f\n", s, m / 1024 }' "$1"
}
row() { printf '|'; printf ' %s |' "$@"; printf '\n'; }

# "name X Y Z" per photograph: the EXIF GPS position in EPSG:$2.
gps_reference() {
  local folder=$1 epsg=$2 name lat lon alt
  for photo in "$folder"/*.[jJ][pP][gG] "$folder"/*.[jJ][pP][eE][gG]; do
    [ -e "$photo" ] || continue
    name=$(basename "$photo")
    read -r lat lon alt < <(exiv2 -q -Pkv -g Exif.GPSInfo "$photo" 2>/dev/null | python3 -c '
import sys
tags = dict(line.split(None, 1) for line in sys.stdin.read().splitlines() if len(line.split(None, 1)) == 2)
def dms(key):
    parts = [float(a) / float(b) for a, b in (p.split("/") for p in tags[key].split())]
    return parts[0] + parts[1] / 60 + parts[2] / 3600
try:
    lat = dms("Exif.GPSInfo.GPSLatitude") * (-1 if tags.get("Exif.GPSInfo.GPSLatitudeRef", "N").strip() == "S" else 1)
    lon = dms("Exif.GPSInfo.GPSLongitude") * (-1 if tags.get("Exif.GPSInfo.GPSLongitudeRef", "E").strip() == "W" else 1)
    a, b = tags.get("Exif.GPSInfo.GPSAltitude", "0/1").split("/")
    print(lat, lon, float(a) / float(b))
except (KeyError, ValueError, ZeroDivisionError):
    pass
') || continue
    [ -n "${lat:-}" ] || continue
    echo "$lat $lon $alt" | cs2cs -f "%.4f" EPSG:4326 "EPSG:$epsg" | awk -v n="$name" '{ print n, $1, $2, $3 }'
  done
}

ours() {
  local folder=$1 epsg=$2 dataset=$3 mode=$4 out=$work/$3/korvenda-$4
  rm -rf "$out"; mkdir -p "$out"
  local args=(--script "$root/examples/align.js" -- "$folder" "$out/project.Kvp" --threads "$threads" --mode "$mode")
  [ -n "$epsg" ] && args+=(--epsg "$epsg")
  if ! timed "$out/time" "$build/bin/korvenda" "${args[@]}" >"$out/log" 2>&1; then
    row "$dataset" korvenda "$mode" failed - - - - - - -; return
  fi
  local stats; stats=$("$build/bin/korvenda_bundle_stats" "$out/project.Kvp")
  local value; value() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$stats"; }
  read -r seconds peak < <(totals "$out/time")
  # Residuals against the pose priors of the EXIF telemetry (align.js runs no
  # telemetry orientation: the block stays where the driver puts it).
  local gps_mean=- gps_median=- gps_rms=-
  if [ -n "$epsg" ] && [ "$(value gps_count)" != 0 ]; then
    gps_mean=$(value gps_mean); gps_median=$(value gps_median); gps_rms=$(value gps_rms)
  fi
  row "$dataset" korvenda "$mode" "$(value oriented)" "$(value tie_points)" "$(value reprojection_mean)" \
    "$gps_mean" "$gps_median" "$gps_rms" "$seconds" "$peak"
  [ -n "$epsg" ] && georeferenced "$out" "$dataset" "$mode"
  return 0
}

# The aligned project of $1 adjusted to its telemetry (examples/georeference.js).
georeferenced() {
  local out=$1 dataset=$2 mode=$3 label="georeferenced with telemetry ($3)"
  cp "$out/project.Kvp" "$out/georeferenced.Kvp"
  if ! timed "$out/georeference-time" "$build/bin/korvenda" --script "$root/examples/georeference.js" \
         "$out/georeferenced.Kvp" -- telemetry >"$out/georeference-log" 2>&1; then
    row "$dataset" korvenda "$label" failed - - - - - - -; return
  fi
  local stats; stats=$("$build/bin/korvenda_bundle_stats" "$out/georeferenced.Kvp")
  local value; value() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$stats"; }
  local seconds; seconds=$(sed -n 's/^adjusted in \([0-9.]*\) s$/\1/p' "$out/georeference-log")
  read -r _ peak < <(totals "$out/georeference-time")
  row "$dataset" korvenda "$label" "$(value oriented)" "$(value tie_points)" "$(value reprojection_mean)" \
    "$(value gps_mean)" "$(value gps_median)" "$(value gps_rms)" "${seconds:--}" "$peak"
}

colmap_run() {
  local folder=$1 epsg=$2 dataset=$3 out=$work/$3/colmap
  rm -rf "$out"; mkdir -p "$out/sparse"
  local total; total=$(find "$folder" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | wc -l)
  if ! { timed "$out/time" colmap feature_extractor --database_path "$out/db" --image_path "$folder" \
           --SiftExtraction.use_gpu 0 --SiftExtraction.num_threads "$threads" &&
         timed "$out/time" colmap exhaustive_matcher --database_path "$out/db" \
           --SiftMatching.use_gpu 0 --SiftMatching.num_threads "$threads" &&
         timed "$out/time" colmap mapper --database_path "$out/db" --image_path "$folder" \
           --output_path "$out/sparse" --Mapper.num_threads "$threads"; } >"$out/log" 2>&1 ||
     [ ! -d "$out/sparse/0" ]; then
    row "$dataset" colmap incremental failed - - - - - - -; return
  fi
  read -r seconds peak < <(totals "$out/time")
  local analysis; analysis=$(colmap model_analyzer --path "$out/sparse/0" 2>&1)
  local registered points error
  registered=$(sed -n 's/.*Registered images: *\([0-9]*\).*/\1/p' <<<"$analysis")
  points=$(sed -n 's/.*Points: *\([0-9]*\).*/\1/p' <<<"$analysis")
  error=$(sed -n 's/.*Mean reprojection error: *\([0-9.]*\).*/\1/p' <<<"$analysis")
  local gps_mean=- gps_median=- gps_rms=-
  if [ -n "$epsg" ]; then
    gps_reference "$folder" "$epsg" >"$out/reference.txt"
    mkdir -p "$out/aligned"
    if colmap model_aligner --input_path "$out/sparse/0" --output_path "$out/aligned" \
         --ref_images_path "$out/reference.txt" --ref_is_gps 0 --alignment_type custom \
         --robust_alignment 1 --robust_alignment_max_error 3.0 >>"$out/log" 2>&1 &&
       colmap model_converter --input_path "$out/aligned" --output_path "$out/aligned" \
         --output_type TXT >>"$out/log" 2>&1; then
      # |camera centre - GPS position| of the registered photographs, as korvenda_bundle_stats measures.
      read -r gps_mean gps_median gps_rms < <(python3 - "$out/aligned/images.txt" "$out/reference.txt" <<'PY'
import sys, statistics
import numpy as np
reference = {}
for line in open(sys.argv[2]):
    name, x, y, z = line.split()
    reference[name] = np.array([float(x), float(y), float(z)])
lines = [l for l in open(sys.argv[1]) if l.strip() and not l.startswith("#")]
residuals = []
for header in lines[0::2]:
    f = header.split()
    qw, qx, qy, qz, tx, ty, tz = map(float, f[1:8])
    name = f[9]
    if name not in reference:
        continue
    R = np.array([[1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qx * qz + qy * qw)],
                  [2 * (qx * qy + qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw)],
                  [2 * (qx * qz - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy)]])
    centre = -R.T @ np.array([tx, ty, tz])
    residuals.append(float(np.linalg.norm(centre - reference[name])))
if residuals:
    rms = (sum(r * r for r in residuals) / len(residuals)) ** 0.5
    print("%.3f %.3f %.3f" % (sum(residuals) / len(residuals), statistics.median(residuals), rms))
else:
    print("- - -")
PY
)
    fi
  fi
  row "$dataset" colmap incremental "${registered:-0}/$total" "${points:-0}" "${error:--}" "$gps_mean" "$gps_median" \
    "$gps_rms" "$seconds" "$peak"
}

echo "threads: $threads, work folder: $work"
row dataset tool mode registered/total "tie points" "mean reprojection (px)" "GPS residual mean (m)" \
  "GPS residual median (m)" "GPS residual RMS (m)" "wall time (s)" "peak memory (MB)"
row --- --- --- --- --- --- --- --- --- --- ---
for item in "$@"; do
  folder=${item%%:*}; epsg=
  [ "$folder" != "$item" ] && epsg=${item#*:}
  folder=$(cd "$folder" && pwd)
  dataset=$(basename "$(dirname "$folder")")
  [ "$(basename "$folder")" = images ] || dataset=$(basename "$folder")
  # The alignment writes its working folders beside the photographs: work on
  # a copy, so shared (read-only) data stays untouched.
  copy=$work/$dataset/photos
  rm -rf "$copy"; mkdir -p "$copy"
  find "$folder" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) -exec cp {} "$copy" \;
  folder=$copy
  for mode in ${modes//,/ }; do ours "$folder" "$epsg" "$dataset" "$mode"; done
  if command -v colmap >/dev/null; then
    colmap_run "$folder" "$epsg" "$dataset"
  else
    echo "bench_align: colmap is missing, its rows are skipped" >&2
  fi
done
