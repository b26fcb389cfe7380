#!/usr/bin/env bash
# Bundle adjustment of synthetic views-only blocks (about 100 points per
# view, global shutter, nadir grid, 0.5 px noise, perturbed poses, intrinsics
# and points): ours (default options, and without the Huber loss) beside
# colmap's bundle_adjuster on the same perturbed model, pinned to 2 and 8
# cores. Prints one table. Arguments: the block sizes (default 50 500 2000);
# environment: CORES (default "2 8"), TYPES (default "pinhole radial"),
# COLMAP_MAX_VIEWS (larger blocks skip colmap; default 2000).
# colmap 3.8 is Debian's; it is installed here when missing and possible.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=${KORVENDA_BUILD_DIR:-$root/build}/benchmarks/korvenda_ba_benchmark
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(50 500 2000)
cores=${CORES:-2 8}
types=${TYPES:-pinhole radial}
colmap_max=${COLMAP_MAX_VIEWS:-2000}

if [ ! -x "$bench" ]; then
  echo "build korvenda_ba_benchmark first (scripts/build korvenda_ba_benchmark)" >&2
  exit 1
fi
if ! command -v colmap >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ] && ! pgrep -x apt-get >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends colmap >/dev/null 2>&1 || true
fi
have_colmap=0
command -v colmap >/dev/null 2>&1 && have_colmap=1
[ $have_colmap -eq 1 ] || echo "colmap not available: our figures only" >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }

printf '%-6s %-8s %-6s %-22s %10s %10s %10s\n' views type cores program seconds rmse_in rmse_out
for views in "${sizes[@]}"; do
  for type in $types; do
    for c in $cores; do
      mask=0-$((c - 1))
      model=$work/$views-$type
      rm -rf "$model" && mkdir -p "$model/in" "$model/out" "$model/txt"
      line=$(taskset -c "$mask" "$bench" run --views "$views" --type "$type" --threads "$c" --colmap "$model/in")
      printf '%-6s %-8s %-6s %-22s %10s %10s %10s\n' "$views" "$type" "$c" "korvenda (Huber)" \
        "$(echo "$line" | field seconds)" "$(echo "$line" | field rmse_before)" "$(echo "$line" | field rmse_after)"
      line=$(taskset -c "$mask" "$bench" run --views "$views" --type "$type" --threads "$c" --loss 0)
      printf '%-6s %-8s %-6s %-22s %10s %10s %10s\n' "$views" "$type" "$c" "korvenda (squared)" \
        "$(echo "$line" | field seconds)" "$(echo "$line" | field rmse_before)" "$(echo "$line" | field rmse_after)"
      if [ $have_colmap -eq 1 ] && [ "$views" -le "$colmap_max" ]; then
        start=$(date +%s.%N)
        taskset -c "$mask" colmap bundle_adjuster --input_path "$model/in" --output_path "$model/out" \
          --BundleAdjustment.max_num_iterations 500 --BundleAdjustment.function_tolerance 1e-6 \
          --BundleAdjustment.gradient_tolerance 1e-10 --BundleAdjustment.parameter_tolerance 1e-8 \
          --BundleAdjustment.refine_principal_point 1 >"$model/colmap.log" 2>&1
        end=$(date +%s.%N)
        colmap model_converter --input_path "$model/out" --output_path "$model/txt" --output_type TXT >/dev/null 2>&1
        line=$("$bench" evaluate --views "$views" --type "$type" --model "$model/txt")
        printf '%-6s %-8s %-6s %-22s %10.3f %10s %10s\n' "$views" "$type" "$c" "colmap bundle_adjuster" \
          "$(echo "$end - $start" | bc)" "$(echo "$line" | field rmse_before)" "$(echo "$line" | field rmse_after)"
      fi
    done
  done
done
