#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The real window under Xvfb, started in an Arabic and in a Japanese locale,
# draws Level 7's box label in that language as HarfBuzz itself shapes it
# (hb-view, Debian's libharfbuzz-bin, with the Noto font fontconfig gives for
# the script): Arabic joined and right to left, not in unjoined letters nor
# in left-to-right order; Japanese in its glyphs, not in the missing-glyph
# boxes of the Latin font. The label is cut from a screenshot of the window
# and compared, ink box against ink box, by normalised cross-correlation.
#   tests/window_scripts.sh path/to/tapquest path/to/tapquest-data
set -euo pipefail
game=$1
data=$2
export TQ_XVFB_SCREEN=1080x1920  # the window at the design size: a label's pixels are its em size
source "$(dirname "$0")/support/xvfb_window.sh"

# The label plate on the box (level7/box.svg's inner card, inside its outline).
crop=220x80+490+920
label_px=46

fail() { echo "window scripts: $*"; exit 1; }

# An image's ink (dark on light), cut to its ink box and brought to one size.
ink() { convert "$1" -colorspace Gray -threshold 60% -negate -trim +repage -resize '240x60!' "$2"; }
ncc() { compare -metric NCC "$1" "$2" null: 2>&1 || true; }
# Whether $1 > $2 (decimal numbers).
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

text_of() {  # the catalogue's text for an id
  /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$data/text/$1.json" "$2"
}

# Shows $2's locale ($1) in a window until Level 7's label has settled; the label's crop into $3.
shoot() {
  local locale=$1 out=$2
  rm -f "$work/trace.jsonl"
  LANG=$locale LC_ALL= LC_MESSAGES= "$game" --scene Level7 --trace "$work/trace.jsonl" --prefs "$work/prefs-$locale.json" \
    >"$work/out.log" 2>&1 &
  pid=$!
  wait_for_line "$work/trace.jsonl" "$work/out.log" '"scene_start","name":"Level7"'
  local last="" now same=0
  for _ in $(seq 300); do
    import -window "$(game_window)" -crop "$crop" +repage "$out"
    now=$(md5sum <"$out")
    # Settled: a light plate with dark words on it, the same in three shots running.
    if [[ "$now" == "$last" ]] && [[ $(convert "$out" -colorspace Gray -threshold 60% -negate \
      -format '%[fx:mean>0.02 && mean<0.5]' info:) == 1 ]]; then
      same=$((same + 1))
      [[ $same -ge 2 ]] && break
    else
      same=0
    fi
    last=$now
    sleep 0.1
  done
  [[ $same -ge 2 ]] || fail "the label never settled in $locale"
  kill -TERM "$pid"
  wait "$pid" || fail "the game in $locale ended with $?: $(cat "$work/out.log")"
}

# hb-view's drawing of $2 with fontconfig's font for the family $1, shaped
# with its own defaults, then with the options after $3.
reference() {
  local family=$1 words=$2 out=$3
  shift 3
  local match file index
  match=$(fc-match -f '%{file}|%{index}|%{family[0]}' "$family:bold")
  IFS='|' read -r file index got <<<"$match"
  [[ "$got" == "$family" ]] || fail "fontconfig has no $family (got $got)"
  hb-view --font-file="$file" --face-index="$index" --font-size=$label_px --margin=8 --output-format=png \
    --output-file="$out" "$@" -- "$words"
}

# Arabic: the label as HarfBuzz shapes it, against its letters unjoined
# (shaped as if Latin: no joining forms) and against it laid left to right.
words=$(text_of ar level7.boxLabel)
shoot ar_EG.UTF-8 "$work/ar.png"
ink "$work/ar.png" "$work/ar.ink.png"
reference "Noto Sans Arabic" "$words" "$work/ar.ref.png"
reference "Noto Sans Arabic" "$words" "$work/ar.latn.png" --script=Latn --direction=ltr
reference "Noto Sans Arabic" "$words" "$work/ar.ltr.png" --direction=ltr
for r in ref latn ltr; do ink "$work/ar.$r.png" "$work/ar.$r.ink.png"; done
shaped=$(ncc "$work/ar.ink.png" "$work/ar.ref.ink.png")
unjoined=$(ncc "$work/ar.ink.png" "$work/ar.latn.ink.png")
ltr=$(ncc "$work/ar.ink.png" "$work/ar.ltr.ink.png")
echo "arabic \"$words\": like HarfBuzz's shaping $shaped, unjoined $unjoined, left to right $ltr"
above "$shaped" 0.85 || fail "the Arabic label is not drawn as HarfBuzz shapes it ($shaped)"
above "$shaped" "$(awk -v a="$unjoined" -v b="$ltr" 'BEGIN { print (a > b ? a : b) + 0.1 }')" ||
  fail "the Arabic label looks as much unjoined ($unjoined) or left to right ($ltr) as shaped ($shaped)"

# Japanese: the label in Noto Sans CJK JP's glyphs, against the boxes
# (.notdef) DejaVu Sans Bold draws for kana it does not have.
words=$(text_of ja level7.boxLabel)
shoot ja_JP.UTF-8 "$work/ja.png"
ink "$work/ja.png" "$work/ja.ink.png"
reference "Noto Sans CJK JP" "$words" "$work/ja.ref.png"
reference "DejaVu Sans" "$words" "$work/ja.boxes.png"
for r in ref boxes; do ink "$work/ja.$r.png" "$work/ja.$r.ink.png"; done
glyphs=$(ncc "$work/ja.ink.png" "$work/ja.ref.ink.png")
boxes=$(ncc "$work/ja.ink.png" "$work/ja.boxes.ink.png")
echo "japanese \"$words\": like its glyphs $glyphs, like missing-glyph boxes $boxes"
above "$glyphs" 0.85 || fail "the Japanese label is not drawn in its glyphs ($glyphs)"
above "$glyphs" "$(awk -v b="$boxes" 'BEGIN { print b + 0.1 }')" ||
  fail "the Japanese label looks as much like missing-glyph boxes ($boxes) as its glyphs ($glyphs)"
echo "window scripts: Arabic shaped right to left, Japanese in its glyphs"
