#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tapquest authors
# SPDX-License-Identifier: Zlib
# The Debian packages as a player gets them. The release packages are built
# the way a packager builds them (the package preset: Debian's hardening
# flags), twice, in two folders: once from the source tree, once from the
# same tree seen at another path (a bind mount in a mount namespace of its
# own), and the two sets of .debs must be the same bytes. Then lintian
# --pedantic judges them (no tag that the packages' override files do not
# hold), their file lists, fields and dependencies are checked, an install
# to a prefix whose binaries are not on PATH (~/.local) starts from its
# desktop file, and the game is played from the unpacked packages alone: in
# a private mount namespace with the source and build trees hidden under
# empty tmpfs mounts, so nothing can come from them. The window game runs
# under Xvfb and reads an existing player's progress from the usual place.
#
# A sanitizer build is no build to ship: with "sanitize" the packages are the
# ones that build makes (its own CPack configuration), checked and played the
# same way, without the release build's checks (lintian, the second build).
#   tests/package_test.sh BUILD_DIR SOURCE_DIR [sanitize]
# The package builds stay in BUILD_DIR/package-builds/, so that a second run
# builds only what changed. JOBS=N: the parallel jobs of the two builds.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
mode=${3:-release}
work=$(mktemp -d /tmp/tq-package.XXXXXX)
trap '[[ -n "${TQ_KEEP_WORK:-}" ]] && echo "kept $work" || rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }
version=$(sed -n 's/^project(tapquest VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
[[ -n "$version" ]] || fail "no version in CMakeLists.txt"

# As root a mount namespace of its own; otherwise inside a user namespace.
ns=(-m)
unshare -m true 2>/dev/null || ns=(-r -m)

# ---- the packages ----------------------------------------------------------
# pack CPACK_CONFIG OUT: both packages into OUT, with no SOURCE_DATE_EPOCH
# given: the build sets it itself.
pack() {
  mkdir -p "$2"
  (cd "$2" && env -u SOURCE_DATE_EPOCH cpack -G DEB -B "$2" --config "$1" >"$2/cpack.log" 2>&1) ||
    { cat "$2/cpack.log"; fail "cpack failed"; }
}
# build_release SOURCE BUILD LOG: configures the package preset from SOURCE
# into BUILD and builds it. The compiler launcher (ccache) is left out: the
# two builds are compiled, not copied from a cache.
build_release() {
  env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER bash -c '
    set -e
    cmake -S "$1" --preset package -B "$2" >"$3" 2>&1
    cmake --build "$2" -j "$4" >>"$3" 2>&1' build "$@" "$jobs" ||
    { tail -n 40 "$3"; fail "the package build in $2 failed"; }
}

if [[ $mode == sanitize ]]; then
  pack "$build/CPackConfig.cmake" "$work/pkg"
else
  jobs=$(( (${JOBS:-4} + 1) / 2 ))
  builds="$build/package-builds"
  mkdir -p "$builds/one" "$builds/two/src" "$builds/two/build"
  build_release "$source" "$builds/one" "$work/one.log" &
  one=$!
  # The second: the same tree at another path, built and packed there.
  if ! unshare "${ns[@]}" --propagation private bash -c '
    set -e
    mount --bind "$1" "$2/src"
    shift 2
    "$@"' second "$source" "$builds/two" \
    bash -c "$(declare -f fail build_release pack); jobs=$jobs; set -euo pipefail
             build_release \"\$1\" \"\$2\" \"\$3\"; pack \"\$2/CPackConfig.cmake\" \"\$4\"" \
    second "$builds/two/src" "$builds/two/build" "$work/two.log" "$work/two"; then
    wait $one || true
    fail "the second package build failed"
  fi
  wait $one || fail "the first package build failed"
  pack "$builds/one/CPackConfig.cmake" "$work/pkg"

  # Reproducible: the same bytes from both folders.
  for deb in "$work"/pkg/*.deb; do
    other="$work/two/$(basename "$deb")"
    [[ -f "$other" ]] || fail "the second build made no $(basename "$deb")"
    cmp "$deb" "$other" ||
      { diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$other") || true; fail "$(basename "$deb") differs between two builds"; }
  done
  # Every file's time is the last commit's (the source's own checkout), or the
  # newest release's date in CHANGELOG.md (no checkout: a source tarball).
  newest=$(sed -n 's/^## \([0-9.]*\) - \([0-9-]*\)$/\1 \2/p' "$source/CHANGELOG.md" | head -n 1)
  [[ "${newest% *}" == "$version" ]] || fail "CHANGELOG.md's newest release is not $version: $newest"
  release_epoch=$(date -u -d "${newest#* }" +%s)
  if [[ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" == "$source" ]]; then
    epoch=$(git -C "$source" log -1 --format=%ct)
  else
    epoch=$release_epoch
  fi
  mkdir -p "$work/tarball"
  cp "$source/CHANGELOG.md" "$work/tarball/"
  got=$(env -u SOURCE_DATE_EPOCH cmake -DSOURCE="$work/tarball" -P "$source/cmake/source_date_epoch.cmake")
  [[ "$got" == "$release_epoch" ]] || fail "without git the time is $got, not the release's $release_epoch"
  want_time=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
  for deb in "$work"/pkg/*.deb; do
    times=$(TZ=UTC dpkg-deb -c "$deb" | awk '{print $4 " " $5}' | sort -u)
    [[ "$times" == "$want_time" ]] || fail "$(basename "$deb"): file times $times, not the source's $want_time"
  done
  # The AppStream metadata's release is the changelog's.
  grep -q "<release version=\"$version\" date=\"${newest#* }\"" "$source/dist/io.github.tapquest.Tapquest.metainfo.xml" ||
    fail "the AppStream metadata has no release $newest"

  # lintian, every tag shown (info, pedantic, experimental): none may be left
  # but those the override files hold, and each override gives its reason on
  # the line above it. An override that no longer matches is a tag too.
  lintian -I -E --pedantic --fail-on error,warning,info,pedantic,experimental "$work"/pkg/*.deb >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian failed"; }
  tags=$(grep -E '^[EWIPX]: ' "$work/lintian.log" || true)
  [[ -z "$tags" ]] || { echo "$tags"; fail "lintian tags without an override"; }
  shopt -s nullglob
  for o in "$source"/dist/lintian/*; do
    awk -v f="$o" '/^#/ { why = 1; next } /^[^#[:space:]]/ && !why { print f ": no reason above: " $0; bad = 1 }
                   { why = 0 } END { exit bad }' "$o" || fail "an override without its reason"
  done
  shopt -u nullglob
fi

game=$(ls "$work"/pkg/tapquest_*.deb)
data=$(ls "$work"/pkg/tapquest-data_*.deb)
listing() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|' | sort; }
listing "$game" >"$work/game.files"
listing "$data" >"$work/data.files"
has() {  # LIST FILE...
  local list=$1; shift
  for f in "$@"; do grep -qx "$f" "$work/$list.files" || fail "the package $list has no $f"; done
}
has game /usr/games/tapquest /usr/games/tapquest-headless \
         /usr/share/applications/io.github.tapquest.Tapquest.desktop \
         /usr/share/metainfo/io.github.tapquest.Tapquest.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/tapquest.svg \
         /usr/share/icons/hicolor/48x48/apps/tapquest.png /usr/share/icons/hicolor/256x256/apps/tapquest.png \
         /usr/share/man/man6/tapquest.6.gz /usr/share/man/man6/tapquest-headless.6.gz \
         /usr/share/doc/tapquest/copyright /usr/share/doc/tapquest/changelog.gz
has data /usr/share/games/tapquest/config/ads.json /usr/share/games/tapquest/scenes/Boot.json \
         /usr/share/doc/tapquest-data/copyright /usr/share/doc/tapquest-data/changelog.gz
for list in game data; do
  outside=$(grep -v -e '^/$' -e '^/usr/' "$work/$list.files" || true)
  [[ -z "$outside" ]] || fail "files outside /usr in $list: $outside"
done
# All the data is in the data package, and none of it in the other.
if grep -q '^/usr/share/games/' "$work/game.files"; then fail "data in the package tapquest"; fi
# Every scene, every art file, every screenshot and every sound recipe, each
# recipe with its clip.
for kind in assets/scenes assets/art dist/screenshots; do
  (cd "$source/$kind" && find . -type f | sed "s|^\.|/usr/share/games/tapquest/${kind#*/}|" | sort) >"$work/want"
  missing=$(comm -23 "$work/want" "$work/data.files")
  [[ -z "$missing" ]] || fail "missing from the package tapquest-data: $missing"
done
for recipe in "$source"/assets/sounds/*.json; do
  stem=$(basename "$recipe" .json)
  [[ $stem == levels ]] && continue  # the loudness table, not a clip
  has data "/usr/share/games/tapquest/sounds/$stem.ogg"
done
! grep -q '/sounds/.*\.wav$' "$work/data.files" || fail "WAV clips in the package: the game plays the .ogg ones"
# Fields: the binary package needs its libraries and the data of its own
# version; the data package is one for every architecture.
depends=$(dpkg-deb -f "$game" Depends)
for p in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 fonts-dejavu-core fonts-noto-core fonts-noto-cjk; do
  [[ ",$depends," =~ [,\ ]$p[\ ,\(] ]] || fail "Depends lacks $p: $depends"
done
[[ ",$depends," == *", tapquest-data (= $version),"* || ",$depends," == *",tapquest-data (= $version),"* ]] ||
  fail "Depends lacks tapquest-data (= $version): $depends"
[[ "$(dpkg-deb -f "$data" Architecture)" == all ]] || fail "tapquest-data is not Architecture: all"
[[ -z "$(dpkg-deb -f "$data" Depends)" ]] || fail "tapquest-data depends on something"
for deb in "$game" "$data"; do
  [[ "$(dpkg-deb -f "$deb" Section)" == games ]] || fail "$(basename "$deb") not in section games"
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "$(basename "$deb") is not version $version"
  [[ "$(dpkg-deb -f "$deb" Homepage)" == https://* ]] || fail "$(basename "$deb") has no Homepage"
done

# ---- unpacked --------------------------------------------------------------
root="$work/root"
dpkg -x "$game" "$root"
dpkg -x "$data" "$root"
# (A sanitizer build names its source files in its diagnostics: not a build to ship.)
if [[ $mode != sanitize ]]; then
  for b in tapquest tapquest-headless; do
    if grep -q -a -F -e "$source" -e "$build" "$root/usr/games/$b"; then fail "$b has a build path compiled in"; fi
  done
fi
desktop="$root/usr/share/applications/io.github.tapquest.Tapquest.desktop"
desktop-file-validate "$desktop" || fail "desktop file"
grep -qx 'Exec=/usr/games/tapquest' "$desktop" || fail "the desktop file's Exec is not /usr/games/tapquest"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.tapquest.Tapquest.metainfo.xml" >"$work/as.log" 2>&1 ||
  { cat "$work/as.log"; fail "AppStream metadata"; }
# Its screenshots are the ones the data package ships.
shots=$(sed -n 's|.*<image[^>]*>.*/\([^/<]*\)</image>.*|\1|p' "$root/usr/share/metainfo/io.github.tapquest.Tapquest.metainfo.xml")
[[ -n "$shots" ]] || fail "the AppStream metadata names no screenshot"
for s in $shots; do
  [[ -f "$root/usr/share/games/tapquest/screenshots/$s" ]] || fail "screenshot $s is not in the data package"
done
python3 "$source/tests/check_icons.py" "$root/usr/share/icons/hicolor" || fail "icons"
for page in tapquest tapquest-headless; do
  man -l "$root/usr/share/man/man6/$page.6.gz" 2>&1 | grep -q '^ENVIRONMENT' || fail "man page $page unreadable"
done

# ---- installed under a prefix whose binaries are not on PATH --------------
# (~/.local: ~/.local/games): the desktop file's Exec names the binary by its
# full path, quoted as desktop entries quote it (this prefix has a space).
if [[ $mode != sanitize ]]; then
  prefix="$work/a home/.local"
  cmake --install "$builds/one" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
  local_desktop="$prefix/share/applications/io.github.tapquest.Tapquest.desktop"
  desktop-file-validate "$local_desktop" || fail "the installed desktop file"
  exec_line=$(grep '^Exec=' "$local_desktop")
  [[ "$exec_line" == "Exec=\"$prefix/games/tapquest\"" ]] || fail "Exec under $prefix: $exec_line"
  [[ "$("$prefix/games/tapquest" --version)" == *"$version"* ]] || fail "the installed binary does not run"
fi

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
unshare "${ns[@]}" --propagation private bash -c '
  set -e
  work=$1; shift
  for d in "$@"; do mount -t tmpfs -o size=1m,mode=0755 tapquest-hidden "$d"; done
  exec bash "$work/play.sh" "$work" "$@"' hide "$work" "${hide[@]}"
echo "package test: passed"
