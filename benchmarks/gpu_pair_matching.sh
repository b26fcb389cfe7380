#!/usr/bin/env bash
# GPU feature extraction and GPU putative matching of
# ../shared/data/photos/brighton_beach against the CPU road on 8 cores: the
# pair-selection run (extraction_s, selection_s) once per CUDA device and once
# without devices.
# Goal: ten times faster per device. Skips without an NVIDIA device.
# Usage: benchmarks/gpu_pair_matching.sh [THREADS]   (default 8)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
data=${KORVENDA_SHARED_DATA:-$root/../shared/data}
run=${KORVENDA_BUILD_DIR:-$root/build}/benchmarks/korvenda_pair_selection_run
threads=${1:-8}
[ -x "$run" ] || { echo "build korvenda_pair_selection_run first" >&2; exit 1; }
if ! command -v nvidia-smi >/dev/null || ! nvidia-smi -L >/dev/null 2>&1; then
  echo "no CUDA device: skipped" >&2
  exit 0
fi
images=$data/photos/brighton_beach/images
[ -d "$images" ] || { echo "missing $images: skipped" >&2; exit 0; }
printf '%-8s %-3s %s\n' side thr figures
printf '%-8s %-3s %s\n' cpu "$threads" "$(KORVENDA_CUDA_DEVICES= "$run" photos "$images" "$threads" 2>/dev/null | tail -1)"
for device in $(nvidia-smi --query-gpu=index --format=csv,noheader); do
  printf '%-8s %-3s %s\n' "gpu$device" "$threads" \
    "$(KORVENDA_CUDA_DEVICES=$device "$run" photos "$images" "$threads" 2>/dev/null | tail -1)"
done
