#!/usr/bin/env bash
# Fails when a file of the core includes one of a room above its own: the rooms follow
# the pipeline, and an arrow running back up would tie a lower stage to a later one.
set -euo pipefail
cd "$(dirname "$0")/.."
# What each room may include besides itself.
declare -A below=(
  [common]=""
  [detect]="common"
  [track]="common detect"
  [save]="common detect"
  [review]="common detect save"
  [document]="common detect track save"
)
status=0
for room in "${!below[@]}"; do
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")
    [ "$target" = "$room" ] && continue
    if [[ " ${below[$room]} " != *" $target "* ]]; then
      echo "$file includes a file of $target/, which stands above or beside $room/"
      status=1
    fi
  done < <(grep -H -E '#include "(common|detect|track|save|review|document)/' \
             src/core/"$room"/*.{h,cpp} 2>/dev/null || true)
done
unplaced=$(find src/core -maxdepth 1 -type f -name '*.[hc]*')
if [ -n "$unplaced" ]; then
  echo "files of the core outside its rooms: $unplaced"
  status=1
fi
[ $status -eq 0 ] && echo "rooms: no include runs back up the pipeline"
exit $status
