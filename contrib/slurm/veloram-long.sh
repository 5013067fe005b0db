#!/bin/bash
# One long movie analysed over a Slurm job array and saved by a job that waits for it:
#
#   contrib/slurm/veloram-long.sh MOVIE OUTPUT_DIR [--segments N] [OPTION]...
#
# Run it where sbatch runs, from a folder every node can write (the jobs' logs go there);
# MOVIE and OUTPUT_DIR (which must exist) must be on storage every node sees. It submits:
#
#   veloram-segment  an array of N tasks (default 4), each analysing one stretch of the
#                    movie (veloram-batch --frames) into OUTPUT_DIR/<name>.segments/;
#   veloram-join     once every task succeeded (--dependency=afterok): the segments
#                    joined into OUTPUT_DIR/<name>.veloram (veloram-batch --join), then
#                    saved as OUTPUT_DIR/<name>-blurred.mp4 (veloram-batch --project);
#   veloram-join     once any task failed (--dependency=afternotok): fails, naming each
#                    failed segment, its frames and why; nothing is saved.
#
# and prints the three job IDs. --margin, --threshold, --smallest-face and --detector go
# to the analysis; the other options (--check, --report, --force, --quiet) to the save,
# so --check checks the saved copy in the join's job. The joined project stays beside
# the copy: the window opens it for review (File > Open), and veloram-batch --project
# saves it again after. The segments' folder goes once the copy is saved; a failed run
# keeps it, with each failed segment's reason in segment-<number>.failed.
#
# VELORAM_BATCH names the veloram-batch to run (default: the one on the PATH).
set -euo pipefail

batch=${VELORAM_BATCH:-veloram-batch}

fail() {
  echo "veloram-long: $*" >&2
  exit 1
}

# The stretch of segment number (from 1), as --plan-segments printed it.
stretch_of() {
  sed -n "${2}p" "$1/stretches.txt"
}

# Task of the array: one stretch into segment-<number>.veloram, or its reason into
# segment-<number>.failed.
run_segment() {
  local work=$1 movie=$2
  shift 2
  local number=$((SLURM_ARRAY_TASK_ID + 1))
  local stretch project=$work/segment-$number.veloram errors=$work/segment-$number.errors
  stretch=$(stretch_of "$work" "$number")
  [ -n "$stretch" ] || fail "$work/stretches.txt has no stretch $number"
  echo "segment $number, frames $stretch of $movie, on $(hostname)"
  rm -f "$work/segment-$number.failed"
  local status=0
  "$batch" --frames "$stretch" --project-out "$project" "$@" -- "$movie" 2> "$errors" || status=$?
  cat "$errors" >&2
  if [ "$status" -ne 0 ]; then
    local reason
    reason=$(grep -v '^Try ' "$errors" | tail -n 1)
    echo "${reason:-veloram-batch ended with status $status}" > "$work/segment-$number.failed"
  fi
  rm -f "$errors"
  exit "$status"
}

# The join and the save, once every segment is there.
run_join() {
  local work=$1 movie=$2 output=$3
  shift 3
  local name stem count segments=()
  name=$(basename "$movie")
  stem=${name%.*}
  count=$(wc -l < "$work/stretches.txt")
  for ((number = 1; number <= count; number++)); do
    segments+=("$work/segment-$number.veloram")
  done
  "$batch" --join --project-out "$output/$stem.veloram" "${segments[@]}"
  "$batch" --jobs 1 --output "$output" --project "$output/$stem.veloram" "$@" -- "$movie"
  rm -rf "$work"
}

# Runs only when a segment failed: names each one, and fails.
run_failed() {
  local work=$1 movie=$2 array=$3 count number reason
  count=$(wc -l < "$work/stretches.txt")
  for ((number = 1; number <= count; number++)); do
    [ -f "$work/segment-$number.veloram" ] && [ -s "$work/segment-$number.veloram" ] && continue
    if [ -s "$work/segment-$number.failed" ]; then
      reason=$(cat "$work/segment-$number.failed")
    else
      reason="it ended without a result (cancelled, out of time or its node failed)"
    fi
    echo "veloram-long: $movie: not saved: segment $number (frames $(stretch_of "$work" "$number")) failed: $reason; its log: veloram-segment-${array}_$((number - 1)).log" >&2
  done
  exit 1
}

case ${1:-} in
  --task-segment) shift; run_segment "$@" ;;
  --task-join) shift; run_join "$@"; exit 0 ;;
  --task-failed) shift; run_failed "$@" ;;
esac

if [ $# -lt 2 ]; then
  echo "usage: veloram-long.sh MOVIE OUTPUT_DIR [--segments N] [OPTION]..." >&2
  exit 2
fi
movie=$1 output=$2
shift 2
[ -f "$movie" ] || fail "$movie is not a file"
[ -d "$output" ] || fail "$output is not a folder"
movie=$(realpath "$movie")
output=$(realpath "$output")

segments=4
analyse=()
save=()
while [ $# -gt 0 ]; do
  case $1 in
    --segments) segments=${2:-}; shift 2 || fail "--segments needs a number" ;;
    --segments=*) segments=${1#*=}; shift ;;
    --margin|--threshold|--smallest-face|--detector)
      [ $# -ge 2 ] || fail "$1 needs a value"
      analyse+=("$1" "$2"); shift 2 ;;
    --margin=*|--threshold=*|--smallest-face=*|--detector=*) analyse+=("$1"); shift ;;
    --output|--output=*|-o|--project*|--frames*|--join|--plan-segments*|--tracks*|--jobs*|-j)
      fail "$1 is given by this script itself" ;;
    *) save+=("$1"); shift ;;
  esac
done
[[ $segments =~ ^[1-9][0-9]*$ ]] || fail "--segments takes a whole number, not '$segments'"

name=$(basename "$movie")
work=$output/${name%.*}.segments
mkdir -p "$work"
rm -f "$work"/segment-*.failed
"$batch" --plan-segments "$segments" -- "$movie" > "$work/stretches.txt"
count=$(wc -l < "$work/stretches.txt")

# Each task's frames in flight are sized from the CPUs it may run on.
array=$(sbatch --parsable --job-name=veloram-segment --cpus-per-task=2 \
          --array=0-$((count - 1)) --output=veloram-segment-%A_%a.log \
          "$0" --task-segment "$work" "$movie" "${analyse[@]}")
array=${array%%;*}
join=$(sbatch --parsable --job-name=veloram-join --cpus-per-task=2 \
         --dependency=afterok:"$array" --kill-on-invalid-dep=yes --output=veloram-join-%j.log \
         "$0" --task-join "$work" "$movie" "$output" "${save[@]}")
join=${join%%;*}
report=$(sbatch --parsable --job-name=veloram-join --dependency=afternotok:"$array" \
           --kill-on-invalid-dep=yes --output=veloram-join-failed-%j.log \
           "$0" --task-failed "$work" "$movie" "$array")
report=${report%%;*}
echo "segments: job $array, $count tasks"
echo "join and save: job $join"
echo "failure report: job $report"
