#!/usr/bin/env bash
# zepa-sing against the per-note way of singing a song: a 100-note song
# (the notes of the CV song fixture, repeated) rendered by zepa-sing with one
# and with four threads, and the same notes through 100 Quor_CLI processes
# joined by sox. The unit analyses are made first (both reuse them).
# Prints the median of the runs, the speed-ups and zepa-sing's peak memory.
#   bash bench/sing.sh [build folder (default build)] [runs (default 3)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
build=$(cd "$build" && pwd)
bin=$build/bin
shared=${ZEPA_SHARED_DIR:-$root/../shared}
fixtures=$shared/fixtures/voicebank-cv
for p in zepa-sing Quor_CLI; do
  [ -x "$bin/$p" ] || { echo "no $bin/$p: build first (bash scripts/build.sh)" >&2; exit 1; }
done
[ -f "$fixtures/oto.ini" ] || { echo "fixtures not found at $fixtures (set ZEPA_SHARED_DIR)" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is needed for the per-note mix" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$fixtures" "$work/bank"
chmod -R u+w "$work/bank"

# The song: the sung notes of kasata.ust (lyric, note), 480 ticks each at
# 120 BPM, a rest after every ten notes; flat pitch, so that the per-note
# calls carry the same pitch as the song.
lyrics=(ka sa ta na a ma ra ga chi)
nums=(57 59 60 62 64 62 60 59 57)
names=(A3 B3 C4 D4 E4 D4 C4 B3 A3)
notes=100
{
  printf '[#SETTING]\r\nTempo=120\r\nFlags=\r\n'
  n=0
  for ((i = 0; i < notes; i++)); do
    printf '[#%04d]\r\nLength=480\r\nLyric=%s\r\nNoteNum=%d\r\n' $n "${lyrics[$((i % 9))]}" "${nums[$((i % 9))]}"
    n=$((n + 1))
    if (((i + 1) % 10 == 0)); then printf '[#%04d]\r\nLength=480\r\nLyric=R\r\nNoteNum=60\r\n' $n; n=$((n + 1)); fi
  done
  printf '[#TRACKEND]\r\n'
} > "$work/song.ust"

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

"$bin/zepa-sing" -b "$work/bank" -o "$work/warm.wav" "$work/song.ust" 2>/dev/null  # the analyses

sing_ms() {
  local t0 t1
  t0=$(now_ns)
  "$bin/zepa-sing" -j "$1" -b "$work/bank" -o "$work/song.wav" "$work/song.ust" 2>/dev/null
  t1=$(now_ns)
  echo $(((t1 - t0) / 1000000))
}

# The per-note way: one Quor_CLI call per note with the alias' timing, as an
# editor makes them (length = note + preutterance - next preutterance + next
# overlap), then sox places each note at its start minus its preutterance.
percall_ms() {
  local t0 t1 i lyric name offset consonant cutoff pre ovl next_pre next_ovl len at mix=()
  declare -A O C X P V
  while IFS=, read -r key offset consonant cutoff pre ovl; do
    key=${key#$'\xEF\xBB\xBF'}
    name=${key%%.wav=*}
    O[$name]=${offset:-0} C[$name]=$consonant X[$name]=$cutoff P[$name]=$pre V[$name]=${ovl%$'\r'}
  done < "$work/bank/oto.ini"
  t0=$(now_ns)
  for ((i = 0; i < notes; i++)); do
    lyric=${lyrics[$((i % 9))]}
    next=${lyrics[$(((i + 1) % 9))]}
    pre=${P[$lyric]}
    if (((i + 1) % 10 == 0)); then next_pre=0 next_ovl=0; else next_pre=${P[$next]} next_ovl=${V[$next]}; fi
    len=$((500 + pre - next_pre + next_ovl))
    values=$((len * 120 * 96 / 60000 + 1))
    "$bin/Quor_CLI" "$work/bank/$lyric.wav" "$work/n$i.wav" "${names[$((i % 9))]}" 100 "" "${O[$lyric]}" "$len" \
      "${C[$lyric]}" "${X[$lyric]}" 100 0 '!120' "AA#$((values - 1))#" >/dev/null 2>&1
    at=$(( (i + i / 10) * 500 + 500 - pre ))
    mix+=(-v 1 "|sox $work/n$i.wav -p pad $(awk "BEGIN { print $at / 1000 }")")
  done
  sox -m "${mix[@]}" "$work/percall.wav" 2>/dev/null
  t1=$(now_ns)
  echo $(((t1 - t0) / 1000000))
}

echo "A $notes-note song (CV fixture bank, 44.1 kHz), median of $runs runs"
j1=$(for ((r = 0; r < runs; r++)); do sing_ms 1; done | median)
j4=$(for ((r = 0; r < runs; r++)); do sing_ms 4; done | median)
pc=$(for ((r = 0; r < runs; r++)); do percall_ms; done | median)
printf '  %d Quor_CLI processes + sox mix  %7d ms\n' "$notes" "$pc"
printf '  zepa-sing -j 1                  %7d ms  (%.1fx faster than per note)\n' "$j1" "$(awk "BEGIN { print $pc / $j1 }")"
printf '  zepa-sing -j 4                  %7d ms  (%.1fx faster than -j 1)\n' "$j4" "$(awk "BEGIN { print $j1 / $j4 }")"
for j in 1 4; do
  /usr/bin/time -o "$work/mem" -f '%M' "$bin/zepa-sing" -j $j -b "$work/bank" -o "$work/song.wav" "$work/song.ust" 2>/dev/null
  kb=$(tail -1 "$work/mem")
  printf '  zepa-sing -j %d peak memory      %7.1f MB\n' $j "$(awk "BEGIN { print $kb / 1024 }")"
done
