#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The Debian package as a player gets it: built by CPack from the build tree,
# its file list and dependencies checked, unpacked with dpkg -x into a scratch
# root, its desktop file, AppStream metadata and icons validated, and the game
# played from the unpacked files alone: in a private mount namespace with the
# source and build trees hidden under empty tmpfs mounts, so nothing can come
# from them. The window game runs under Xvfb and reads an existing player's
# progress from the usual place.
#   tests/package_test.sh BUILD_DIR SOURCE_DIR [sanitize]
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/tq-package.XXXXXX)
trap '[[ -n "${TQ_KEEP_WORK:-}" ]] && echo "kept $work" || rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

# ---- the package -----------------------------------------------------------
(cd "$work" && cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/pkg/tapquest_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | sort >"$work/files"

for f in /usr/games/tapquest /usr/games/tapquest-headless \
         /usr/share/games/tapquest/config/ads.json /usr/share/games/tapquest/scenes/Boot.json \
         /usr/share/applications/io.github.tapquest.Tapquest.desktop \
         /usr/share/metainfo/io.github.tapquest.Tapquest.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/tapquest.svg \
         /usr/share/icons/hicolor/48x48/apps/tapquest.png /usr/share/icons/hicolor/256x256/apps/tapquest.png \
         /usr/share/man/man6/tapquest.6 /usr/share/doc/tapquest/copyright; do
  grep -qx "$f" "$work/files" || fail "the package has no $f"
done
outside=$(grep -v -e '^/$' -e '^/usr/' "$work/files" || true)
[[ -z "$outside" ]] || fail "files outside /usr: $outside"
# Every scene, every art file and every sound recipe, each recipe with its clip.
for kind in scenes art; do
  (cd "$source/assets/$kind" && find . -type f | sed "s|^\.|/usr/share/games/tapquest/$kind|" | sort) >"$work/want"
  missing=$(comm -23 "$work/want" "$work/files")
  [[ -z "$missing" ]] || fail "missing from the package: $missing"
done
for recipe in "$source"/assets/sounds/*.json; do
  stem=$(basename "$recipe" .json)
  [[ $stem == levels ]] && continue  # the loudness table, not a clip
  grep -qx "/usr/share/games/tapquest/sounds/$stem.ogg" "$work/files" || fail "no sound clip $stem.ogg"
done
! grep -q '/sounds/.*\.wav$' "$work/files" || fail "WAV clips in the package: the game plays the .ogg ones"
depends=$(dpkg-deb -f "$deb" Depends)
for p in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 fonts-dejavu-core; do
  [[ ",$depends," =~ [,\ ]$p[\ ,\(] ]] || fail "Depends lacks $p: $depends"
done
[[ "$(dpkg-deb -f "$deb" Section)" == games ]] || fail "not in section games"

# ---- unpacked --------------------------------------------------------------
root="$work/root"
dpkg -x "$deb" "$root"
# (A sanitizer build names its source files in its diagnostics: not a build to ship.)
if [[ "${3:-}" != sanitize ]]; then
  for b in tapquest tapquest-headless; do
    if grep -q -a -F -e "$source" -e "$build" "$root/usr/games/$b"; then fail "$b has a build path compiled in"; fi
  done
fi
desktop-file-validate "$root/usr/share/applications/io.github.tapquest.Tapquest.desktop" || fail "desktop file"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.tapquest.Tapquest.metainfo.xml" >"$work/as.log" 2>&1 ||
  { cat "$work/as.log"; fail "AppStream metadata"; }
python3 "$source/tests/check_icons.py" "$root/usr/share/icons/hicolor" || fail "icons"

# ---- played from the unpacked files alone ---------------------------------
cp "$source/tests/package_play.sh" "$work/play.sh"
# For the window's loudness check: the build's WAV of each clip, in a copy of
# the installed data where each .ogg holds its WAV's bytes (SDL_mixer tells a
# clip's format by its content), and the loudness meter.
cp -r "$root/usr/share/games/tapquest" "$work/wav-data"
for clip in "$work"/wav-data/sounds/*.ogg; do cp "$build/tapquest-data/sounds/$(basename "$clip" .ogg).wav" "$clip"; done
cp "$source/tests/loudness.py" "$work/loudness.py"
hide=("$source")
[[ "$build" == "$source"/* ]] || hide+=("$build")
# As root a mount namespace of its own; otherwise inside a user namespace.
ns=(-m)
unshare -m true 2>/dev/null || ns=(-r -m)
unshare "${ns[@]}" --propagation private bash -c '
  set -e
  work=$1; shift
  for d in "$@"; do mount -t tmpfs -o size=1m,mode=0755 tapquest-hidden "$d"; done
  exec bash "$work/play.sh" "$work" "$@"' hide "$work" "${hide[@]}"
echo "package test: passed"
