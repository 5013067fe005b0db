#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks what a user's apt and
# Debian's own checker will see: its name, its computed dependencies, its contents,
# lintian's verdict (errors fail) and that apt can resolve it.
set -euo pipefail
build=$1 version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build" && cpack -G DEB -B "$out" > "$out/cpack.log") || { cat "$out/cpack.log"; exit 1; }
deb=$out/veloram_${version}_amd64.deb
[ -f "$deb" ] || { echo "no $deb:"; ls "$out"; exit 1; }
echo "== $(basename "$deb"): $(du -h "$deb" | cut -f1)"
dpkg-deb --field "$deb"

fail() { echo "FAILED: $*"; exit 1; }

# dpkg-shlibdeps computed these from the program's own links.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 'libstdc\+\+6' 'libwxgtk3\.2' 'libwxbase3\.2' libopencv-core libopencv-dnn \
               libopencv-contrib libavformat libavcodec libavutil libswscale libminizip zlib1g; do
  grep -qE "(^|, )${library}[^,]* \(>= " <<< "$depends" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/veloram ./usr/bin/veloram-batch ./usr/share/man/man1/veloram-batch.1.gz \
            ./usr/share/veloram/rsrc.dat ./usr/share/veloram/veloram_logo.png \
            ./usr/share/veloram/copyrights.png ./usr/share/veloram/small_face_detector.LICENSE \
            ./usr/share/locale/ja/LC_MESSAGES/Veloram.mo \
            ./usr/share/applications/veloram.desktop ./usr/share/mime/packages/veloram-project.xml \
            ./usr/share/metainfo/org.example.veloram.metainfo.xml \
            ./usr/share/icons/hicolor/48x48/apps/veloram.png ./usr/share/doc/veloram/copyright \
            ./usr/share/doc/veloram/examples/slurm/veloram-long.sh; do
  grep -qxF "$path" <<< "$contents" || fail "the package lacks $path"
done
! grep -q '^\./usr/local' <<< "$contents" || fail "the package installs under /usr/local"

echo "== lintian (errors fail; warnings and notes are listed)"
# lintian keeps its caches in the temporary folder: this run's own, removed at the end.
TMPDIR="$out" lintian --fail-on error --display-info "$deb" || fail "lintian found errors"

echo "== apt resolves the package"
apt-get install --simulate --no-install-recommends "$deb" | grep -E '^(Inst|Conf) veloram' \
  || fail "apt cannot install the package"
echo "== package checks passed"
