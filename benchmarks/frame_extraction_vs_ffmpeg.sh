#!/usr/bin/env bash
# Frame extraction throughput and peak memory: ours (every 10th frame, and the
# smart selection) beside the ffmpeg command line (select every 10th frame to
# JPEG) on the same synthetic flight video and the same cores.
# Usage: benchmarks/frame_extraction_vs_ffmpeg.sh [THREADS...]   (default 8 2)
# KORVENDA_VIDEO_FRAMES (600), KORVENDA_VIDEO_SIZE (1920x1080) and
# KORVENDA_SMART_FRAMES (frames the smart run reads; 600, 0 skips it) size the runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run=${KORVENDA_BUILD_DIR:-$root/build}/benchmarks/korvenda_frame_extraction_run
threads=("${@:-8 2}")
frames=${KORVENDA_VIDEO_FRAMES:-600}
size=${KORVENDA_VIDEO_SIZE:-1920x1080}
smartFrames=${KORVENDA_SMART_FRAMES:-$frames}
[ -x "$run" ] || { echo "build korvenda_frame_extraction_run first" >&2; exit 1; }
command -v ffmpeg >/dev/null || echo "ffmpeg is missing: only our side runs" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$run" video "$work/flight.mov" "$frames" "${size%x*}" "${size#*x}"
if [ "$smartFrames" = 0 ]; then
  :
elif [ "$smartFrames" != "$frames" ]; then
  "$run" video "$work/smart.mov" "$smartFrames" "${size%x*}" "${size#*x}"
else
  cp "$work/flight.mov" "$work/smart.mov"
fi

printf '%-26s %-3s %7s %8s %9s %10s\n' side thr frames written video_fps peak_MiB
measure() { # label threads frames command...
  local label=$1 t=$2 n=$3
  shift 3
  rm -rf "$work/out" && mkdir -p "$work/out"
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/mem" taskset -c "0-$((t - 1))" "$@" >/dev/null 2>"$work/err" ||
    { echo "$label failed:" >&2; tail -5 "$work/err" >&2; return; }
  end=$(date +%s.%N)
  local written seconds
  written=$(find "$work/out" -name '*.jpg' | wc -l)
  seconds=$(echo "$end - $start" | bc -l)
  printf '%-26s %-3s %7s %8s %9.1f %10.0f\n' "$label" "$t" "$n" "$written" \
    "$(echo "$n / $seconds" | bc -l)" "$(echo "$(cat "$work/mem") / 1024" | bc -l)"
}

for t in ${threads[@]}; do
  measure "ours nth-frame (N=10)" "$t" "$frames" "$run" extract "$work/flight.mov" nth "$t" "$work/out"
  if command -v ffmpeg >/dev/null; then
    measure "ffmpeg select every 10th" "$t" "$frames" ffmpeg -nostdin -loglevel error -threads "$t" \
      -i "$work/flight.mov" -vf "select=not(mod(n\,10))" -vsync vfr -q:v 1 "$work/out/f-%07d.jpg"
  fi
  if [ "$smartFrames" != 0 ]; then
    measure "ours smart" "$t" "$smartFrames" "$run" extract "$work/smart.mov" smart "$t" "$work/out"
  fi
done
