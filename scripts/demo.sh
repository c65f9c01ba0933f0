#!/usr/bin/env bash
# The whole toolchain on a voicebank it makes itself: installs what is
# missing, builds, sings five syllables with espeak-ng, turns them into a
# voicebank (genlumo, levelset, genzepa, lumo2oto), renders a short phrase
# note by note through Quor_CLI exactly as an editor calls it, and joins the
# notes into out/phrase.wav; then zepa-sing sings the project
# examples/demo-song.ust with the same voicebank into out/song.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
echo "== Building (build/)"
bash scripts/build.sh >/dev/null

bin=$root/build/bin
out=$root/out
bank=$out/demo-bank
notes=$out/notes
rm -rf "$bank" "$notes"
mkdir -p "$bank" "$notes"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# espeak-ng speaks at 22.05 kHz and, left alone, low and short. The female
# voice raised by 150 % with no intonation range at the slowest rate gives a
# steady vowel of about a second near 154 Hz; the pause it appends is cut.
syllables=(ka sa na ma la)
echo "== Singing the syllables ${syllables[*]} with espeak-ng into $bank (44.1 kHz mono 16-bit)"
for s in "${syllables[@]}"; do
  text="${s:0:1}aaaaaa"
  espeak-ng -m -v en+f3 -s 80 -w "$scratch/$s.wav" \
    "<speak><prosody pitch=\"+150%\" range=\"0%\">$text</prosody></speak>"
  sox "$scratch/$s.wav" -r 44100 -c 1 -b 16 "$bank/$s.wav" reverse silence 1 0.02 0.3% reverse
  printf '   %s.wav  %.2f s\n' "$s" "$(soxi -D "$bank/$s.wav")"
done
printf '%s\n' "${syllables[@]}" > "$bank/words.txt"

echo "== genlumo: the unit list Lumo.json"
(cd "$bank" && "$bin/genlumo" words.txt)
echo "== levelset: even loudness"
(cd "$bank" && "$bin/levelset" Lumo.json >/dev/null)
echo "== genzepa: onset, F0, pitch pulses and HNM frames of every unit"
(cd "$bank" && "$bin/genzepa" Lumo.json)
echo "== lumo2oto: oto.ini for editors"
(cd "$bank" && "$bin/lumo2oto" Lumo.json)
sed 's/^/   /' "$bank/oto.ini"

# A pitch-bend string as editors write it: two Base64 characters per 12-bit
# cent value (negative ones wrap at 4096), "#N#" repeating the last value N
# more times; one value every 1/96 beat.
b64=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/
cents() {
  local v=$1
  ((v < 0)) && v=$((v + 4096))
  printf '%s%s' "${b64:$((v >> 6)):1}" "${b64:$((v & 63)):1}"
}
# flat N: N values of 0.
flat() { printf 'AA#%d#' "$(($1 - 1))"; }
# glide FROM STEPS N: from FROM cents up to 0 over STEPS values, then 0 to N values.
glide() {
  local from=$1 steps=$2 n=$3 i
  for ((i = 0; i < steps; i++)); do cents $((from - from * i / steps)); done
  printf 'AA#%d#' $((n - steps - 1))
}
# vibrato N: 0 for a third of the note, then +-40 cents at 6 Hz (120 BPM: 16 values a cycle).
vibrato() {
  local n=$1 i c
  local wave=(0 15 28 37 40 37 28 15 0 -15 -28 -37 -40 -37 -28 -15)
  printf 'AA#%d#' $((n / 3 - 1))
  for ((i = n / 3; i < n; i++)); do c=${wave[$((i % 16))]}; cents "$c"; done
}

# The phrase at 120 BPM (a beat is 500 ms): unit, note, beats, bend.
tempo=120
phrase=(
  "ka C4 1 flat"
  "sa D4 1 flat"
  "na E4 2 glide"
  "ma G4 1 flat"
  "la E4 1 flat"
  "ka D4 1 flat"
  "na C4 3 vibrato"
)
lead_ms=300
# The arguments as a shell would need them, paths from the project folder,
# long bend strings shortened.
show() {
  local a
  for a in "$@"; do
    a=${a#"$root"/}
    ((${#a} > 40)) && a="${a:0:36}..."
    if [[ $a =~ ^[A-Za-z0-9_./#+=-]+$ ]]; then printf ' %s' "$a"; else printf " '%s'" "$a"; fi
  done
}
echo "== Quor_CLI, one process per note, called as an editor calls it"
start_ms=0
mix=()
total_ms=0
i=0
for line in "${phrase[@]}"; do
  read -r unit note beats bend <<<"$line"
  i=$((i + 1))
  # oto.ini: unit.wav=alias,offset,consonant,cutoff,preutterance,overlap (ms)
  IFS=, read -r _ offset consonant cutoff pre _ < <(grep "^$unit\.wav=" "$bank/oto.ini" | sed 's/^[^=]*=//')
  pre=${pre%.*}
  dur_ms=$((beats * 60000 / tempo))
  # The note sounds from its beat on; what comes before the onset (the
  # preutterance) is rendered ahead of it.
  length_ms=$((dur_ms + pre))
  values=$((length_ms * tempo * 96 / 60000 + 1))
  case $bend in
    flat) pb=$(flat "$values") ;;
    glide) pb=$(glide -300 24 "$values") ;;
    vibrato) pb=$(vibrato "$values") ;;
  esac
  file=$(printf '%s/%02d-%s-%s.wav' "$notes" "$i" "$unit" "$note")
  args=("$bank/$unit.wav" "$file" "$note" 100 "g0B50H0P86" "$offset" "$length_ms" "$consonant" "$cutoff"
        100 0 "!$tempo" "$pb")
  t0=$(date +%s%N)
  "$bin/Quor_CLI" "${args[@]}" >/dev/null 2>"$scratch/err" || {
    echo "Quor_CLI failed (status $?):" >&2
    cat "$scratch/err" >&2
    exit 1
  }
  t1=$(date +%s%N)
  printf '   %4d ms  Quor_CLI%s\n' $(((t1 - t0) / 1000000)) "$(show "${args[@]}")"
  at_ms=$((lead_ms + start_ms - pre))
  mix+=(-v 1 "|sox $(printf '%q' "$file") -p pad $(awk "BEGIN { print $at_ms / 1000 }")")
  start_ms=$((start_ms + dur_ms))
done

echo "== Joining the notes at their beats into out/phrase.wav"
sox -m "${mix[@]}" "$out/phrase.wav" gain -n -3 pad 0 0.3
printf '   %s  %.2f s, %s Hz\n' "out/phrase.wav" "$(soxi -D "$out/phrase.wav")" "$(soxi -r "$out/phrase.wav")"

echo "== zepa-sing: the song examples/demo-song.ust (VoiceDir ../out/demo-bank) in one process into out/song.wav"
"$bin/zepa-sing" -o "$out/song.wav" examples/demo-song.ust
printf '   %s  %.2f s, %s Hz\n' "out/song.wav" "$(soxi -D "$out/song.wav")" "$(soxi -r "$out/song.wav")"
echo
echo "Done. The phrase is $out/phrase.wav (C4 D4 E4 G4 E4 D4 C4 at 120 BPM);"
echo "the single notes are in $notes, the voicebank in $bank;"
echo "the same tune sung from a project file by zepa-sing is $out/song.wav."
