#!/usr/bin/env bash
# The Slurm job array of contrib/slurm on a real single-node cluster on this machine:
# munged, slurmctld and slurmd on localhost, with their key, configuration, state and
# logs in a temporary folder. Three short movies go in, one of them broken; the two
# good copies must blur the face and keep the sound, the broken task must fail and be
# found by docs/batch.md's command. The daemons are stopped and the folder removed
# whatever happens.
#
#   slurm_array.sh VELORAM_BATCH JOB_SCRIPT FIXTURES_DIR
set -euo pipefail
batch=$(realpath "$1") job_script=$(realpath "$2") fixtures=$(realpath "$3")

source "$(dirname "$0")/slurm_cluster.sh"
start_cluster

step "three movies, one of them broken"
# The astronaut at a known place: its face (180, 58, 91, 118) in the 512 px still is
# (154, 45, 45, 59) here. A tone, so the sound can be checked.
make_movie() {
  ffmpeg -nostdin -v error -y -loop 1 -framerate 25 -i "$fixtures/astronaut.png" \
    -f lavfi -i "sine=frequency=${2}:sample_rate=48000" \
    -filter_complex "color=c=0x30405a:s=384x288:r=25[bg];[0:v]scale=256:256[a];[bg][a]overlay=x=64:y=16:shortest=1[v]" \
    -map '[v]' -map 1:a -frames:v 20 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac \
    -shortest "$1"
}
make_movie "$work/first.mp4" 440
echo "not a movie" > "$work/broken.mp4"
make_movie "$work/third interview.mp4" 660
printf '%s\n' "$work/first.mp4" "$work/broken.mp4" "$work/third interview.mp4" > "$work/movies.txt"

step "the array: submitted as docs/batch.md shows, waited for at most 5 minutes"
cd "$work/jobs"
job=$(VELORAM_BATCH=$batch sbatch --parsable --array=0-$(($(wc -l < "$work/movies.txt") - 1)) \
      "$job_script" "$work/movies.txt" "$work/out")
job=${job%%;*}
jobs+=("$job")
wait_for_jobs 300 "$job"

step "each task's state"
states=$(task_states "$job")
echo "$states"
grep -q 'ArrayTaskId=0 JobState=COMPLETED ExitCode=0:0' <<< "$states" || fail "task 0 did not complete"
grep -q 'ArrayTaskId=1 JobState=FAILED ExitCode=1:0' <<< "$states" || fail "the broken movie's task did not fail"
grep -q 'ArrayTaskId=2 JobState=COMPLETED ExitCode=0:0' <<< "$states" || fail "task 2 did not complete"

step "docs/batch.md's command finds the failure and its reason"
failures=$(grep -H "not blurred" veloram-batch-"${job}"_*.log)
echo "$failures"
[ "$(wc -l <<< "$failures")" -eq 1 ] || fail "not exactly one failure: $failures"
grep -q "_1.log:veloram-batch: $work/broken.mp4: not blurred: it cannot be read as a movie" \
  <<< "$failures" || fail "the failure is not the broken movie's"

step "the two copies blur the face and keep the sound"
for name in first "third interview"; do
  copy="$work/out/$name-blurred.mp4"
  [ -s "$copy" ] || fail "no $copy"
  kinds=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$copy" | sort | tr '\n' ' ')
  [ "$kinds" = "audio video " ] || fail "$copy has the streams: $kinds"
  frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
           -of csv=p=0 "$copy")
  [ "$frames" = 20 ] || fail "$copy has $frames frames"
  face=$(psnr "$work/$name.mp4" "$copy" 45:59:154:45)
  away=$(psnr "$work/$name.mp4" "$copy" 60:60:0:220)
  echo "$name: face $face dB, away from it $away dB"
  awk -v f="$face" 'BEGIN { exit !(f < 25) }' || fail "$copy: the face is not blurred ($face dB)"
  awk -v a="$away" 'BEGIN { exit !(a == "inf" || a > 35) }' || fail "$copy: the rest changed ($away dB)"
done
[ "$(ls "$work/out")" = "$(printf '%s\n' first-blurred.mp4 'third interview-blurred.mp4')" ] ||
  fail "the output folder holds: $(ls "$work/out")"
step "the Slurm array passed"
