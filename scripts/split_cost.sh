#!/usr/bin/env bash
# What splitting one movie's analysis over machines costs, measured with veloram-batch:
# the segments' summed CPU time against one analysis of the whole movie, and the wall
# time a cluster of machines like this one would take for a 30-minute movie of the same
# kind (the slowest segment, the join, the save), from the per-frame figures measured.
#
#   split_cost.sh VELORAM_BATCH MOVIE [SEGMENTS]
set -euo pipefail
batch=$(realpath "$1") movie=$(realpath "$2") segments=${3:-4}
work=$(mktemp -d "${TMPDIR:-/tmp}/veloram-split-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command; sets cpu (user + system seconds) and wall.
measure() {
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" > /dev/null 2> "$work/errors" ||
    { cat "$work/errors"; exit 1; }
  read -r user system wall < "$work/time"
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
}

frames=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets \
           -of csv=p=0 "$movie")
fps=$(ffprobe -v error -select_streams v -show_entries stream=avg_frame_rate -of csv=p=0 "$movie" |
      awk -F/ '{ print ($2 ? $1 / $2 : $1) }')
echo "movie: $movie, $frames frames at $fps fps"

measure "$batch" --frames 1:1 --project-out "$work/start.veloram" "$movie"
start_cpu=$cpu start_wall=$wall
measure "$batch" --frames 1:end --project-out "$work/one.veloram" "$movie"
one_cpu=$cpu one_wall=$wall
printf "%-28s %8s %8s\n" "" "CPU s" "wall s"
printf "%-28s %8.1f %8.1f\n" "start and one frame" "$start_cpu" "$start_wall" \
  "one machine, whole movie" "$one_cpu" "$one_wall"

"$batch" --plan-segments "$segments" "$movie" > "$work/stretches"
summed=0 slowest=0 number=0 parts=()
while read -r stretch; do
  number=$((number + 1))
  measure "$batch" --frames "$stretch" --project-out "$work/part-$number.veloram" "$movie"
  printf "%-28s %8.1f %8.1f\n" "segment $number ($stretch)" "$cpu" "$wall"
  summed=$(awk -v a="$summed" -v b="$cpu" 'BEGIN { print a + b }')
  slowest=$(awk -v a="$slowest" -v b="$wall" 'BEGIN { print (b > a ? b : a) }')
  parts+=("$work/part-$number.veloram")
done < "$work/stretches"
measure "$batch" --join --project-out "$work/whole.veloram" "${parts[@]}"
join_cpu=$cpu join_wall=$wall
measure "$batch" --project "$work/whole.veloram" -o "$work" "$movie"
save_cpu=$cpu save_wall=$wall
printf "%-28s %8.1f %8.1f\n" "join" "$join_cpu" "$join_wall" "save (--project)" "$save_cpu" "$save_wall"

awk -v n="$number" -v summed="$summed" -v one="$one_cpu" -v start="$start_cpu" \
    -v frames="$frames" -v fps="$fps" 'BEGIN {
  overlap = int(fps + 0.5); if (overlap < 21) overlap = 21
  printf "summed CPU of the segments / one machine: %.3f (%d segments; their overlap is %d frames each, %.1f%% of the movie; starting each costs %.1f CPU s)\n",
    summed / one, n, overlap, 100 * (n - 1) * overlap / frames, start
}'

# A 30-minute movie of the same kind, from the per-frame figures above: each machine
# starts, analyses its share and the overlap before it; then the join and the save.
awk -v fps="$fps" -v frames="$frames" -v start="$start_wall" -v one="$one_wall" \
    -v join="$join_wall" -v save="$save_wall" 'BEGIN {
  long = 30 * 60 * fps
  overlap = int(fps + 0.5); if (overlap < 21) overlap = 21
  analyse = (one - start) / frames; joining = join / frames; saving = save / frames
  printf "a 30-minute movie (%d frames): %.3f s a frame to analyse, %.4f to join, %.4f to save\n",
    long, analyse, joining, saving
  split("1 4 16", machines, " ")
  for (i = 1; i <= 3; ++i) {
    n = machines[i]
    segment = start + (long / n + (n > 1 ? overlap : 0)) * analyse
    printf "  N = %2d machines: slowest segment %6.0f s + join %4.0f s + save %4.0f s = %6.0f s (%.1f h)\n",
      n, segment, joining * long, saving * long, segment + joining * long + saving * long,
      (segment + joining * long + saving * long) / 3600
  }
}'
