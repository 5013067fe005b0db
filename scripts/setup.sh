#!/usr/bin/env bash
# Installs the Debian packages Veloram needs to build, run and test.
# Safe to run again: apt-get only installs what is missing. Packages named on the
# command line are installed too (the benchmarks' photographs).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev wx3.2-i18n libopencv-dev libopencv-contrib-dev libminizip-dev zlib1g-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  gettext libgtest-dev libbenchmark-dev nlohmann-json3-dev
  clang-14 libclang-rt-14-dev llvm-14 clang-format
  xvfb xauth xdotool xclip x11-utils openbox ffmpeg locales fonts-dejavu-core fonts-ipafont-gothic python3
  dpkg-dev fakeroot file lintian desktop-file-utils appstream shared-mime-info
  xdg-utils libfile-mimeinfo-perl libglib2.0-bin
  slurm-wlm slurm-client munge time
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests run the application in English and in Japanese.
for loc in en_US.UTF-8 ja_JP.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc%%.*}\.utf-\?8$"; then
    sed -i "s/^# *\(${loc} UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${loc} UTF-8" /etc/locale.gen || echo "${loc} UTF-8" >> /etc/locale.gen
    locale-gen
  fi
done
