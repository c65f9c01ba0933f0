#!/usr/bin/env bash
# Whole-process time of Quor_CLI on a VCV wave (5.7 s, five aliases), as an
# editor pays it: the first note from a fresh bare copy (the wave's analysis
# included) and a later note of another alias, which reuses that analysis.
# Medians of the runs; pinned to one core when taskset is there.
#   bash bench/vcv_note.sh [build folder (default build)] [runs (default 10)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
build=$(cd "$build" && pwd)
bin=$build/bin
fixtures=${ZEPA_VCV_FIXTURE_DIR:-$root/../shared/fixtures/voicebank-vcv}
wave="_かかきかく.wav"
[ -x "$bin/Quor_CLI" ] || { echo "no $bin/Quor_CLI: build first (bash scripts/build.sh)" >&2; exit 1; }
[ -f "$fixtures/$wave" ] || { echo "VCV fixtures not found at $fixtures (set ZEPA_VCV_FIXTURE_DIR)" >&2; exit 1; }
# Pinned by pinning this shell (its children inherit it), so no run pays for
# starting taskset.
command -v taskset >/dev/null && taskset -cp 0 $$ >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Editor calls for two aliases of the wave ("- か" first, "a き" later), a
# one-second note each, with the bank's oto.ini timing.
first=(A3 100 "g0B0H0P86" 647.62 1000 450 -700 100 0)
later=(A3 100 "g0B0H0P86" 1900.22 1000 450 -700 100 0)
now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "median %7.1f ms  min %7.1f ms", m, v[1] }'; }

firsts=()
laters=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/cache"
  mkdir "$work/cache"
  cp "$fixtures/$wave" "$work/cache/$wave"
  chmod u+w "$work/cache/$wave"
  t0=$(now_ns)
  "$bin/Quor_CLI" "$work/cache/$wave" "$work/first.wav" "${first[@]}" >/dev/null 2>&1
  t1=$(now_ns)
  "$bin/Quor_CLI" "$work/cache/$wave" "$work/later.wav" "${later[@]}" >/dev/null 2>&1
  t2=$(now_ns)
  firsts+=("$(( (t1 - t0) / 1000 ))")
  laters+=("$(( (t2 - t1) / 1000 ))")
done
echo "Quor_CLI on a 5.7 s VCV wave, whole process per note, $runs runs, 1.000 s notes at 44100 Hz"
printf '  first note, analysis included  '
printf '%s\n' "${firsts[@]}" | awk '{ print $1 / 1000 }' | median
echo
printf '  later note of another alias    '
printf '%s\n' "${laters[@]}" | awk '{ print $1 / 1000 }' | median
echo
