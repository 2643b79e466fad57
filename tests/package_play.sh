#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# Part of tests/package_test.sh, run with the source and build trees hidden:
# plays the game from the unpacked package in WORK/root.
#   package_play.sh WORK HIDDEN_DIR...
set -euo pipefail
work=$1
shift
fail() { echo "package test: $*" >&2; exit 1; }
for d in "$@"; do [[ -z "$(ls -A "$d")" ]] || fail "$d is not hidden"; done
games="$work/root/usr/games"
data="$work/root/usr/share/games/tapquest"
cd "$work"
# The current folder is never searched: a broken assets/ here changes nothing.
mkdir -p assets/scenes assets/config
printf '{' >assets/scenes/Boot.json
printf '{' >assets/config/ads.json
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The whole game, Boot to End, headless, from both binaries.
for b in tapquest-headless tapquest; do
  flag=(); [[ $b == tapquest ]] && flag=(--headless)
  "$games/$b" "${flag[@]}" --autoplay --trace "$work/$b.jsonl" 2>"$work/$b.err" || { cat "$work/$b.err"; fail "$b --autoplay failed"; }
  grep -q '"ev":"scene_start","name":"End"' "$work/$b.jsonl" || fail "$b --autoplay did not reach End"
done

# A screenshot: art and the text font found.
"$games/tapquest" --screenshot "$work/shots" --at 0.5 --scene Menu 2>"$work/shot.err" || { cat "$work/shot.err"; fail "screenshot"; }
[[ ! -s "$work/shot.err" ]] || { cat "$work/shot.err"; fail "the screenshot warned"; }
[[ -s "$work/shots/Menu-0.5.png" ]] || fail "no screenshot"

# The window: an existing player's progress (group 4 open) is read from the
# usual place, the button of group 4 taps, music and the click sound play
# from the installed clips, with no warning.
run_window() {  # NAME: env for the run follows as VAR=value words
  local name=$1; shift
  env "$@" timeout 30 xvfb-run -a -s "-screen 0 1080x1920x24" \
    "$games/tapquest" --scene Menu --choose Level4 --trace "$work/$name.jsonl" >"$work/$name.out" 2>"$work/$name.err" ||
    { cat "$work/$name.err"; fail "window run $name failed"; }
  grep -v -e '^tapquest: info: ' "$work/$name.err" >"$work/$name.warn" || true
  [[ ! -s "$work/$name.warn" ]] || { cat "$work/$name.warn"; fail "window run $name warned"; }
  grep -q '"ev":"tap","obj":"btn4"' "$work/$name.jsonl" || fail "$name: group 4 was not open: progress not read"
  grep -q '"ev":"sound","clip":"buttonClick"' "$work/$name.jsonl" || fail "$name: no click sound"
}
mkdir -p "$work/home/.local/share/tapquest" "$work/xdg/tapquest"
echo '{"HighScore": 12}' >"$work/home/.local/share/tapquest/prefs.json"
echo '{"HighScore": 12}' >"$work/xdg/tapquest/prefs.json"
run_window home -u XDG_DATA_HOME HOME="$work/home"
run_window xdg HOME="$work/nohome" XDG_DATA_HOME="$work/xdg"

# The installed Ogg clips in the window: SDL's disk audio driver keeps what
# the mixer sends out through Level 1, played from the package's clips and
# from their WAVs; the two are as loud (K-weighted as EBU R 128 weighs it,
# from the first sound to the end of the last: tests/loudness.py) within 0.5 LU.
for kind in ogg wav; do
  dir=$data
  [[ $kind == wav ]] && dir="$work/wav-data"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$kind.raw" timeout 60 xvfb-run -a -s "-screen 0 540x960x24" \
    "$games/tapquest" --assets "$dir" --scene Level1 --choose Bomb --prefs "$work/$kind-prefs.json" \
    --trace "$work/$kind-audio.jsonl" >"$work/$kind-audio.err" 2>&1 ||
    { cat "$work/$kind-audio.err"; fail "window run on the disk audio driver ($kind clips) failed"; }
  grep -q '"ev":"sound"' "$work/$kind-audio.jsonl" || fail "no sound played in Level 1 ($kind clips)"
  ! grep -q "cannot play sound file" "$work/$kind-audio.err" || { cat "$work/$kind-audio.err"; fail "$kind clips not played"; }
done
read -r ogg wav <<<"$(python3 "$work/loudness.py" "$work/ogg.raw" "$work/wav.raw" | tr '\n' ' ')"
python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - float(sys.argv[2])) > 0.5)' "$ogg" "$wav" ||
  fail "the window's Level 1 is $ogg LUFS from the Ogg clips, $wav LUFS from the WAVs: more than 0.5 LU apart"
echo "package test: the window's Level 1 is $ogg LUFS from the Ogg clips, $wav LUFS from their WAVs"

# The binaries without their data: one line naming the folder and --assets.
mkdir -p "$work/bare/usr/games"
cp "$games/tapquest-headless" "$work/bare/usr/games/"
status=0
"$work/bare/usr/games/tapquest-headless" --autoplay >/dev/null 2>"$work/bare.err" || status=$?
[[ $status -eq 2 ]] || fail "without data: exit $status, not 2"
[[ $(wc -l <"$work/bare.err") -eq 1 ]] || { cat "$work/bare.err"; fail "without data: not one line"; }
grep -q "^tapquest: no game data in $work/bare/usr/share/games/tapquest .*--assets" "$work/bare.err" ||
  { cat "$work/bare.err"; fail "without data: the line does not name the folder and --assets"; }
# ... and --assets points it at the data.
"$work/bare/usr/games/tapquest-headless" --assets "$data" --scene Level1 --seconds 2 >/dev/null ||
  fail "--assets does not find the data"
