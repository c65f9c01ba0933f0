#!/usr/bin/env bash
# Whole-process cost of Quor_CLI as an editor pays it, start-up included, on
# the real-voice fixtures (44.1 kHz), pinned to one core when taskset is there:
#   - an empty process (/bin/true), the floor under every line;
#   - start-up: the usage text only (no arguments);
#   - a 400 ms and a 1500 ms note from a prepared voicebank;
#   - the first 400 ms and 1500 ms note from a bare copy of a unit wave
#     (analysis included);
#   - peak memory (maximum resident set) of a 1500 ms note;
#   - one 600 s note: time and peak memory;
#   - genzepa (one thread) on the whole fixture bank, as a fraction of its
#     audio duration;
#   - with ZEPA_BENCH_INSTRUCTIONS=1, instruction counts (callgrind).
# Times are medians (and minima) of the runs.
#   bash bench/resampler.sh [build folder (default build)] [runs (default 30)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-30}
build=$(cd "$build" && pwd)
bin=$build/bin
fixtures=${ZEPA_FIXTURE_DIR:-$root/../shared/fixtures/voicebank-cv}
units=(a ka sa na chi)
[ -x "$bin/Quor_CLI" ] || { echo "no $bin/Quor_CLI: build first (bash scripts/build.sh)" >&2; exit 1; }
[ -f "$fixtures/oto.ini" ] || { echo "fixtures not found at $fixtures (set ZEPA_FIXTURE_DIR)" >&2; exit 1; }
# The core to pin to: ZEPA_BENCH_CPU (default 0). The bench's own shell is
# pinned, and every process it starts inherits that: starting taskset for
# each run would add a second exec to every line.
command -v taskset >/dev/null && taskset -cp "${ZEPA_BENCH_CPU:-0}" $$ >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bank"
for u in "${units[@]}"; do
  cp "$fixtures/$u.wav" "$work/bank/"
  chmod u+w "$work/bank/$u.wav"
done
printf '%s\n' "${units[@]}" > "$work/bank/words.txt"
(cd "$work/bank" && "$bin/genlumo" words.txt && "$bin/genzepa" Lumo.json) >/dev/null 2>&1

# An editor's call for an A3 of the given length (ms) with a flat pitch bend.
note() { echo A3 100 "g0B0H0P86" 0 "$1" 0 0 100 0 '!120' 'AA#200#'; }
# Prints the median and the smallest of the numbers read (milliseconds).
summary() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "median %7.1f ms  min %7.1f ms", m, v[1] }'; }
# Runs "$@" once, printing its wall time in ms (the clock is read without
# starting a process: bash 5's EPOCHREALTIME).
timed() {
  local t0=${EPOCHREALTIME/[.,]/}
  "$@" >/dev/null 2>&1 || true
  local t1=${EPOCHREALTIME/[.,]/}
  awk -v d=$((t1 - t0)) 'BEGIN { print d / 1e3 }'
}
# Peak resident memory (KB) of "$@", from GNU time when it is installed.
peak_kb() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
  else
    echo "?"
  fi
}

echo "Quor_CLI, whole process, $runs runs each, 44100 Hz"
# What starting any process costs here (subtract it from the lines below to
# get the resampler's own share).
printf '  empty process (/bin/true)  '
for ((i = 0; i < runs; i++)); do timed /bin/true; done | summary
echo
printf '  start-up (usage only)      '
for ((i = 0; i < runs; i++)); do timed "$bin/Quor_CLI"; done | summary
echo

for len in 400 1500; do
  read -r -a args <<< "$(note "$len")"
  for u in "${units[@]}"; do
    printf '  prepared bank  %4d ms %-4s ' "$len" "$u"
    for ((i = 0; i < runs; i++)); do timed "$bin/Quor_CLI" "$work/bank/$u.wav" "$work/out.wav" "${args[@]}"; done | summary
    echo
  done
done

for len in 400 1500; do
  read -r -a args <<< "$(note "$len")"
  for u in "${units[@]}"; do
    printf '  bare copy, 1st %4d ms %-4s ' "$len" "$u"
    for ((i = 0; i < runs; i++)); do
      mkdir -p "$work/cache"
      cp "$work/bank/$u.wav" "$work/cache/$u.wav"
      timed "$bin/Quor_CLI" "$work/cache/$u.wav" "$work/out.wav" "${args[@]}"
      rm -rf "$work/cache"
    done | summary
    echo
  done
done

read -r -a args <<< "$(note 1500)"
for u in "${units[@]}"; do
  printf '  peak memory, 1500 ms note from %-4s %s KB\n' "$u" "$(peak_kb "$bin/Quor_CLI" "$work/bank/$u.wav" "$work/out.wav" "${args[@]}")"
done

read -r -a args <<< "$(note 600000)"
t=$(timed "$bin/Quor_CLI" "$work/bank/na.wav" "$work/long.wav" "${args[@]}")
m=$(peak_kb "$bin/Quor_CLI" "$work/bank/na.wav" "$work/long.wav" "${args[@]}")
rm -f "$work/long.wav"
printf '  600 s note from na: %.0f ms, peak memory %s KB\n' "$t" "$m"

# genzepa over every unit of the fixture bank, against the bank's duration.
mkdir "$work/all"
for w in "$fixtures"/*.wav; do
  cp "$w" "$work/all/"
  chmod u+w "$work/all/$(basename "$w")"
done
(cd "$work/all" && ls *.wav | sed 's/\.wav$//' > words.txt && "$bin/genlumo" words.txt)
seconds=$(python3 -c 'import sys, wave
print("%.3f" % sum(w.getnframes() / w.getframerate() for w in map(wave.open, sys.argv[1:])))' "$work"/all/*.wav)
times=()
for ((i = 0; i < 5; i++)); do times+=("$(cd "$work/all" && timed "$bin/genzepa" -j 1 Lumo.json)"); done
med=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 3p)
awk -v t="$med" -v s="$seconds" 'BEGIN { printf "  genzepa, fixture bank (%.2f s of audio): median %.1f ms = %.4f of real time\n", s, t, t / 1000 / s }'

# With ZEPA_BENCH_INSTRUCTIONS=1 and valgrind installed: instructions
# executed per case, which unlike times do not depend on the machine's load.
if [ "${ZEPA_BENCH_INSTRUCTIONS:-0}" = 1 ] && command -v valgrind >/dev/null; then
  instr() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      awk '/Collected/ { printf "%.1f M instructions", $NF / 1e6 }'
  }
  echo "Instructions (callgrind)"
  printf '  empty process (/bin/true)  %s\n' "$(instr /bin/true)"
  printf '  start-up (usage only)      %s\n' "$(instr "$bin/Quor_CLI")"
  for len in 400 1500; do
    read -r -a args <<< "$(note "$len")"
    printf '  prepared bank  %4d ms na   %s\n' "$len" "$(instr "$bin/Quor_CLI" "$work/bank/na.wav" "$work/out.wav" "${args[@]}")"
    mkdir -p "$work/cache"
    cp "$work/bank/ka.wav" "$work/cache/ka.wav"
    printf '  bare copy, 1st %4d ms ka   %s\n' "$len" "$(instr "$bin/Quor_CLI" "$work/cache/ka.wav" "$work/out.wav" "${args[@]}")"
    rm -rf "$work/cache"
  done
fi

# The notes of a VCV wave (five aliases in 5.7 s): the first from a bare copy,
# analysis included, and a later one that reuses it.
if [ -d "${ZEPA_VCV_FIXTURE_DIR:-$root/../shared/fixtures/voicebank-vcv}" ]; then
  bash "$root/bench/vcv_note.sh" "$build" "$(( runs < 10 ? runs : 10 ))"
fi
