#!/usr/bin/env bash
# The Debian packages: built by CPack into a scratch folder, named veltrach_<version>_<arch>.deb
# and veltrach-rendezvous_<version>_<arch>.deb, each holding exactly its installed files under
# /usr, depending on the libraries its binary links (and the game on the font packages), and
# passing lintian (no errors); the game's desktop-file-validate and appstreamcli validate, the
# service's systemd unit systemd-analyze verify. The tools' own words are printed for the
# record.
# Usage: package_test.sh path/to/build
set -euo pipefail

BUILD=$(cd "$1" && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Lintian's words on a package, printed; no errors allowed.
lintian_passes() {
  local status=0
  lintian --fail-on error --allow-root --display-info --pedantic "$1" >"$WORK/lintian.log" 2>&1 ||
    status=$?
  if [ -s "$WORK/lintian.log" ]; then sed 's/^/  /' "$WORK/lintian.log"; else echo "  no tags"; fi
  [ "$status" = 0 ] || fail "lintian found errors in $(basename "$1")"
}
for tool in cpack dpkg-deb dpkg-shlibdeps fakeroot lintian desktop-file-validate appstreamcli \
  systemd-analyze; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps)"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/veltrach-package.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
[ -n "$version" ] || fail "no package version in $BUILD/CPackConfig.cmake"
deb="$WORK/veltrach_${version}_$(dpkg --print-architecture).deb"
service_deb="$WORK/veltrach-rendezvous_${version}_$(dpkg --print-architecture).deb"

echo "package: cpack"
cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK" >"$WORK/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$WORK/cpack.log")"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$WORK")"
[ -f "$service_deb" ] || fail "no $(basename "$service_deb"); cpack made: $(ls "$WORK")"
echo "package: $(basename "$deb") and $(basename "$service_deb")"

echo "package: the files are the install's, under /usr"
expected="usr/games/veltrach
usr/share/applications/veltrach.desktop
usr/share/doc/veltrach/changelog.gz
usr/share/doc/veltrach/copyright
usr/share/icons/hicolor/128x128/apps/veltrach.png
usr/share/icons/hicolor/256x256/apps/veltrach.png
usr/share/icons/hicolor/48x48/apps/veltrach.png
usr/share/icons/hicolor/64x64/apps/veltrach.png
usr/share/man/man6/veltrach.6.gz
usr/share/metainfo/net.veltrach.veltrach.metainfo.xml
usr/share/veltrach/pics/back.bmp
usr/share/veltrach/pics/comp.bmp
usr/share/veltrach/pics/icon.bmp
usr/share/veltrach/pics/none.bmp
usr/share/veltrach/pics/p1h.bmp
usr/share/veltrach/pics/p2h.bmp
usr/share/veltrach/pics/pad1.bmp
usr/share/veltrach/pics/pad2.bmp
usr/share/veltrach/pics/pad3.bmp
usr/share/veltrach/pics/pad4.bmp
usr/share/veltrach/pics/pad5.bmp
usr/share/veltrach/pics/pad6.bmp
usr/share/veltrach/pics/pad7.bmp
usr/share/veltrach/pics/pad8.bmp
usr/share/veltrach/pics/shellm.bmp
usr/share/veltrach/pics/tanks.bmp
usr/share/veltrach/sounds/destroyed.wav
usr/share/veltrach/sounds/draw.wav
usr/share/veltrach/sounds/hit.wav
usr/share/veltrach/sounds/shot.wav
usr/share/veltrach/sounds/start.wav
usr/share/veltrach/sounds/win.wav"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
[ "$actual" = "$expected" ] ||
  fail "the package holds other files than expected:$(diff <(echo "$expected") <(echo "$actual"))"

echo "package: dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "  Depends: $depends"
for needed in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 libenet7 libxext6 libc6 \
  fonts-liberation fonts-comic-neue; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "the package does not depend on $needed"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package is not in the games section"

echo "package: lintian"
lintian_passes "$deb"

dpkg-deb -x "$deb" "$WORK/tree"
echo "package: desktop-file-validate"
desktop-file-validate "$WORK/tree/usr/share/applications/veltrach.desktop" ||
  fail "the desktop entry is not valid"
echo "  no complaints"

echo "package: appstreamcli validate"
appstreamcli validate --no-net --explain \
  "$WORK/tree/usr/share/metainfo/net.veltrach.veltrach.metainfo.xml" 2>&1 | sed 's/^/  /'
[ "${PIPESTATUS[0]}" = 0 ] || fail "the AppStream metadata is not valid"

echo "package: one licence, the MIT licence, in LICENSE, the copyright file and the metadata"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
copyright="$WORK/tree/usr/share/doc/veltrach/copyright"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file does not name the MIT (Expat) licence"
# The copyright file's licence text, its continuation lines unfolded, is LICENSE's own.
diff <(awk 'text { sub(/^ /, ""); sub(/^\.$/, ""); print } /^License: Expat$/ { text = 1 }' \
  "$copyright" | sed -n '/^Permission is hereby granted/,$p') \
  <(sed -n '/^Permission is hereby granted/,$p' "$SOURCE/LICENSE") >"$WORK/licence.diff" ||
  fail "the copyright file's licence differs from LICENSE: $(cat "$WORK/licence.diff")"
grep -q '^Copyright (c) 2026 The Veltrach developers$' "$SOURCE/LICENSE" &&
  grep -qx 'Copyright: 2026 The Veltrach developers' "$copyright" ||
  fail "LICENSE and the copyright file name different holders"
grep -q '<project_license>MIT</project_license>' \
  "$WORK/tree/usr/share/metainfo/net.veltrach.veltrach.metainfo.xml" ||
  fail "the AppStream metadata does not say MIT"
# No address where none is needed: the metadata, the menu entry, the manual page, the copyright.
if grep -rl 'example\.org' "$WORK/tree/usr/share/metainfo" "$WORK/tree/usr/share/applications" \
  "$copyright" || zgrep -l 'example\.org' "$WORK/tree/usr/share/man/man6/veltrach.6.gz"; then
  fail "a placeholder address is left in the files above"
fi
[ -z "$(dpkg-deb -f "$deb" Homepage)" ] || fail "the package names a homepage that does not exist"

echo "package: the rendezvous service's files are its install's, under /usr"
expected="usr/lib/systemd/system/veltrach-rendezvous.service
usr/sbin/veltrach-rendezvous
usr/share/doc/veltrach-rendezvous/changelog.gz
usr/share/doc/veltrach-rendezvous/copyright
usr/share/man/man8/veltrach-rendezvous.8.gz"
actual=$(dpkg-deb -c "$service_deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
[ "$actual" = "$expected" ] ||
  fail "the service's package holds other files than expected:$(diff <(echo "$expected") <(echo "$actual"))"
depends=$(dpkg-deb -f "$service_deb" Depends)
echo "  Depends: $depends"
for needed in libnettle8 libc6; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "the service's package does not depend on $needed"
done
for unwanted in libsdl2-2.0-0 libenet7 zlib1g; do
  grep -Eq "(^|, )$unwanted( |,|$)" <<<"$depends" && fail "the service's package depends on $unwanted"
done
[ "$(dpkg-deb -f "$service_deb" Section)" = net ] || fail "the service's package is not in the net section"

echo "package: lintian, the rendezvous service"
lintian_passes "$service_deb"

dpkg-deb -x "$service_deb" "$WORK/service"
echo "package: the service runs and its systemd unit verifies"
"$WORK/service/usr/sbin/veltrach-rendezvous" --version | grep -qx "veltrach-rendezvous $version" ||
  fail "the packaged service does not say its version"
unit="$WORK/service/usr/lib/systemd/system/veltrach-rendezvous.service"
grep -q '^ExecStart=/usr/sbin/veltrach-rendezvous ' "$unit" || fail "the unit does not start /usr/sbin/veltrach-rendezvous"
grep -qx 'DynamicUser=yes' "$unit" || fail "the unit does not run the service as a user of its own"
# The unit as it is, but for the program's path, which is the one unpacked here.
mkdir -p "$WORK/unit"
sed "s|^ExecStart=/usr/sbin/|ExecStart=$WORK/service/usr/sbin/|" "$unit" >"$WORK/unit/veltrach-rendezvous.service"
systemd-analyze verify --man=no "$WORK/unit/veltrach-rendezvous.service" 2>&1 | sed 's/^/  /'
[ "${PIPESTATUS[0]}" = 0 ] || fail "systemd-analyze finds fault with the unit"
systemd-analyze security --offline=yes "$WORK/unit/veltrach-rendezvous.service" 2>&1 |
  grep 'Overall exposure' | sed 's/^→ */  /'

echo "package: passed"
