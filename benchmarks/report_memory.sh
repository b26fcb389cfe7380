#!/bin/sh
# Peak memory and wall time of the measurement report's heavy steps: the
# overview of a large orthophoto (it resamples tile by tile before composing;
# composing first would need width x height x 4 bytes) and the profile
# graphs. No peer: the document stage is not built.
# Usage: benchmarks/report_memory.sh [build folder] [threads...]
set -eu
build=${1:-build}
shift 1 2>/dev/null || shift $#
threads=${*:-2 8}
printf '%-9s %-8s %-14s %-8s %-9s %-8s %-10s\n' step threads size seconds result peak_MB limit_MB
for t in $threads; do
  for run in "overview 40000 20000" "graphs 50 10000"; do
    out=$(mktemp)
    # shellcheck disable=SC2086
    /usr/bin/time -f '%M' -o "$out.time" "$build/benchmarks/korvenda_report_run" $run "$t" >"$out"
    read -r step a b seconds result <"$out"
    peak=$(tail -n 1 "$out.time")
    limit=-
    [ "$step" = overview ] && limit=1024
    awk -v s="$step" -v t="$t" -v a="$a" -v b="$b" -v sec="$seconds" -v r="$result" -v k="$peak" -v l="$limit" \
      'BEGIN { printf "%-9s %-8s %-14s %-8s %-9s %-8.0f %-10s\n", s, t, a "x" b, sec, r, k / 1024, l }'
    rm -f "$out" "$out.time"
  done
done
