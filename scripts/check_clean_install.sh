#!/usr/bin/env bash
# Installs the built Debian package on a clean Debian 12 (a minimal debootstrap system
# in a folder), checks that every library the program needs is there and that the
# desktop's caches know project files, then purges it and checks that nothing of it is
# left. Needs root and the network; a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
mirror=${VELORAM_DEBIAN_MIRROR:-http://deb.debian.org/debian}

dpkg-query -W -f='${Status}' debootstrap 2>/dev/null | grep -q "install ok installed" ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
package_dir=$(mktemp -d)
root=$(mktemp -d /tmp/veloram-clean-bookworm.XXXXXX)
mounted=""
cleanup() {
  if [ -n "$mounted" ] && ! umount "$root/proc"; then
    echo "cannot unmount $root/proc, so $root stays"
    root=""
  fi
  rm -rf "$package_dir" ${root:+"$root"}
}
trap cleanup EXIT
(cd build && cpack -G DEB -B "$package_dir" > "$package_dir/cpack.log")
deb=$(ls "$package_dir"/veloram_*_amd64.deb)

debootstrap --variant=minbase bookworm "$root" "$mirror" > "$package_dir/debootstrap.log" ||
  { tail -20 "$package_dir/debootstrap.log"; exit 1; }
# Some maintainer scripts look at /proc; where mounting is not allowed they manage without.
! mount -t proc proc "$root/proc" 2>/dev/null || mounted=1
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

cp "$deb" "$root/tmp/"
in_root apt-get update -q > /dev/null
in_root dpkg-query -W -f='${Package}\n' | sort > "$package_dir/before"
start=$(date +%s)
in_root apt-get install -y -q "/tmp/$(basename "$deb")" > "$package_dir/install.log" ||
  { tail -30 "$package_dir/install.log"; exit 1; }
echo "== installed in $(( $(date +%s) - start )) s with $(in_root dpkg-query -W -f='${Package}\n' |
  sort | comm -13 "$package_dir/before" - | wc -l) packages in all"
missing=$(in_root ldd /usr/bin/veloram | grep 'not found' || true)
[ -z "$missing" ] || { echo "FAILED: libraries not found: $missing"; exit 1; }
in_root test -f /usr/share/veloram/rsrc.dat
in_root test -f /usr/share/veloram/small_face_detector.LICENSE
in_root test -f /usr/share/locale/ja/LC_MESSAGES/Veloram.mo
in_root test -f /usr/share/metainfo/org.example.veloram.metainfo.xml
# The package has no maintainer scripts: shared-mime-info (which GTK needs) and, where
# it is installed, desktop-file-utils rebuild their caches through dpkg triggers.
project_type=/usr/share/mime/application/x-veloram-project.xml
in_root test -f "$project_type" ||
  { echo "FAILED: the MIME database does not know project files"; exit 1; }
if in_root test -x /usr/bin/update-desktop-database; then
  in_root grep -q '^application/x-veloram-project=.*veloram\.desktop' \
    /usr/share/applications/mimeinfo.cache ||
    { echo "FAILED: the desktop's cache does not open projects with Veloram"; exit 1; }
fi

in_root apt-get purge -y -q --autoremove veloram > "$package_dir/purge.log" ||
  { tail -30 "$package_dir/purge.log"; exit 1; }
left=""
for path in $(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}'); do
  [ ! -e "$root$path" ] || left="$left $path"
done
[ -z "$left" ] || { echo "FAILED: left after purge:$left"; exit 1; }
! in_root test -e "$project_type" || { echo "FAILED: the MIME database still knows projects"; exit 1; }
! in_root dpkg-query -W veloram 2>/dev/null || { echo "FAILED: dpkg still knows veloram"; exit 1; }
# apt keeps what a package of the base system recommends (apt itself recommends
# ca-certificates), so a few of the libraries' own helpers may stay: listed, not failed.
kept=$(in_root dpkg-query -W -f='${Package}\n' | sort | comm -13 "$package_dir/before" - |
  tr '\n' ' ')
echo "== kept by apt after the purge: ${kept:-nothing}"
echo "== installed on a clean Debian 12, then purged with none of its files left"
