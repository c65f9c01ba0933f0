#!/usr/bin/env bash
# Whole-process time of Quor_CLI per note, start-up included, as an editor
# pays it: a 1-second note from a prepared voicebank, and the first note from
# a bare copy of a unit wave (analysis included), on the real-voice fixtures.
# Pinned to one core when taskset is there.
#   bash bench/resampler.sh [build folder (default build)] [runs (default 20)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-20}
build=$(cd "$build" && pwd)
bin=$build/bin
fixtures=${ZEPA_FIXTURE_DIR:-$root/../shared/fixtures/voicebank-cv}
units=(a ka sa na chi)
[ -x "$bin/Quor_CLI" ] || { echo "no $bin/Quor_CLI: build first (bash scripts/build.sh)" >&2; exit 1; }
[ -f "$fixtures/oto.ini" ] || { echo "fixtures not found at $fixtures (set ZEPA_FIXTURE_DIR)" >&2; exit 1; }
pin=()
command -v taskset >/dev/null && pin=(taskset -c 0)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bank"
for u in "${units[@]}"; do
  cp "$fixtures/$u.wav" "$work/bank/"
  chmod u+w "$work/bank/$u.wav"
done
printf '%s\n' "${units[@]}" > "$work/bank/words.txt"
(cd "$work/bank" && "$bin/genlumo" words.txt && "$bin/genzepa" Lumo.json) >/dev/null

# An editor's call for a one-second A3 with a flat pitch bend.
note=(A3 100 "g0B0H0P86" 0 1000 0 0 100 0 '!120' 'AA#200#')
now_ns() { date +%s%N; }
# Prints the median and the smallest of the numbers read (milliseconds).
summary() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "median %7.1f ms  min %7.1f ms  (%.3f of the note)", m, v[1], m / 1000 }'; }

echo "Quor_CLI, whole process per note, $runs runs each, 1.000 s note at 44100 Hz"
for u in "${units[@]}"; do
  times=()
  for ((i = 0; i < runs; i++)); do
    t0=$(now_ns)
    "${pin[@]}" "$bin/Quor_CLI" "$work/bank/$u.wav" "$work/out.wav" "${note[@]}" >/dev/null 2>&1
    t1=$(now_ns)
    times+=("$(( (t1 - t0) / 1000 ))")
  done
  printf '  prepared bank  %-4s ' "$u"
  printf '%s\n' "${times[@]}" | awk '{ print $1 / 1000 }' | summary
  echo
done
for u in "${units[@]}"; do
  times=()
  for ((i = 0; i < runs; i++)); do
    mkdir -p "$work/cache$i"
    cp "$work/bank/$u.wav" "$work/cache$i/$u.wav"
    t0=$(now_ns)
    "${pin[@]}" "$bin/Quor_CLI" "$work/cache$i/$u.wav" "$work/out.wav" "${note[@]}" >/dev/null 2>&1
    t1=$(now_ns)
    times+=("$(( (t1 - t0) / 1000 ))")
    rm -rf "$work/cache$i"
  done
  printf '  bare copy, 1st %-4s ' "$u"
  printf '%s\n' "${times[@]}" | awk '{ print $1 / 1000 }' | summary
  echo
done
