#!/usr/bin/env bash
# Opening and saving a project that holds one cloud of N points (colours,
# normals, GPS times) through `korvenda --script`, beside cp and md5sum of the
# same file; page cache warm, best of three. Usage:
# benchmarks/project_file_peer.sh [N] (20000000). With KORVENDA_BASELINE set to
# another build's korvenda, its open and save are measured on the same file.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
n=${1:-20000000}
korvenda=$root/build/bin/korvenda
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

points_mb=$("$root/build/benchmarks/korvenda_project_file_run" "$work/p.Kvp" "$n")
echo '' >"$work/open.js"
echo 'project.save(argv[1]);' >"$work/save.js"

# Best wall time of three runs in ms; prints "ms peak_MB".
best() {
  local best_ms=999999999 peak=0
  for _ in 1 2 3; do
    local out ms kb
    /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1
    out=$(tail -1 "$work/time")
    ms=$(awk '{ printf "%.0f", $1 * 1000 }' <<<"$out")
    kb=$(awk '{ print $2 }' <<<"$out")
    ((ms < best_ms)) && best_ms=$ms peak=$((kb / 1024))
  done
  echo "$best_ms $peak"
}

cat "$work/p.Kvp" >/dev/null
size=$(($(stat -c %s "$work/p.Kvp") / 1024 / 1024))
start=$(best "$korvenda" --script "$work/open.js")
open=$(best "$korvenda" "$work/p.Kvp" --script "$work/open.js")
both=$(best "$korvenda" "$work/p.Kvp" --script "$work/save.js" -- "$work/q.Kvp")
# A real copy: cp may clone the file's extents instead of copying its bytes.
copy=$(best cp --reflink=never "$work/p.Kvp" "$work/c.Kvp")
# The same copy flushed to disk, as a save is.
synced=$(best dd if="$work/p.Kvp" of="$work/d.Kvp" bs=4M conv=fdatasync status=none)
md5=$(best md5sum "$work/p.Kvp")
saved=$(($(stat -c %s "$work/q.Kvp") / 1024 / 1024))

if [[ -n ${KORVENDA_BASELINE:-} ]]; then
  base_open=$(best "$KORVENDA_BASELINE" "$work/p.Kvp" --script "$work/open.js")
  base_both=$(best "$KORVENDA_BASELINE" "$work/p.Kvp" --script "$work/save.js" -- "$work/q.Kvp")
fi

printf 'points=%s (%s MB in memory) file=%s MB, saved copy %s MB\n' "$n" "$points_mb" "$size" "$saved"
printf '%-28s %10s %10s\n' "" "ms" "peak MB"
printf '%-28s %10s %10s\n' "korvenda start, no project" ${start}
printf '%-28s %10s %10s\n' "korvenda open" ${open}
printf '%-28s %10s %10s\n' "korvenda open + save" ${both}
if [[ -n ${KORVENDA_BASELINE:-} ]]; then
  printf '%-28s %10s %10s\n' "baseline open" ${base_open}
  printf '%-28s %10s %10s\n' "baseline open + save" ${base_both}
fi
printf '%-28s %10s %10s\n' "cp" ${copy}
printf '%-28s %10s %10s\n' "dd, fdatasync" ${synced}
printf '%-28s %10s %10s\n' "md5sum" ${md5}
