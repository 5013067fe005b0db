#!/usr/bin/env bash
# contrib/slurm/veloram-long.sh on a real single-node cluster on this machine (see
# slurm_cluster.sh). One movie split into 3 segments: the array analyses them, the
# dependent job joins and saves, checked, a copy that hides the face and keeps the
# sound. Then a segment made to fail (its project cannot be written): the join does not
# run, the failure report names the segment and why, and nothing is saved.
#
#   slurm_long.sh VELORAM_BATCH LONG_SCRIPT FIXTURES_DIR
set -euo pipefail
batch=$(realpath "$1") long_script=$(realpath "$2") fixtures=$(realpath "$3")

source "$(dirname "$0")/slurm_cluster.sh"
start_cluster

step "a 3-second movie with a face, and a tone"
# The astronaut's face (180, 58, 91, 118) in the 512 px still is (154, 45, 45, 59) here.
ffmpeg -nostdin -v error -y -loop 1 -framerate 25 -i "$fixtures/astronaut.png" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -filter_complex "color=c=0x30405a:s=384x288:r=25[bg];[0:v]scale=256:256[a];[bg][a]overlay=x=64:y=16:shortest=1[v]" \
  -map '[v]' -map 1:a -frames:v 75 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac \
  -shortest "$work/long talk.mp4"
mkdir -p "$work/out" "$work/failing"

# Submits as the script's header shows; the job IDs it prints, in order.
submit() {
  local printed
  printed=$(cd "$work/jobs" && VELORAM_BATCH=$batch "$long_script" "$@")
  echo "$printed" >&2
  grep -oE 'job [0-9]+' <<< "$printed" | awk '{ print $2 }'
}

step "three segments, joined and saved with --check"
mapfile -t ids < <(submit "$work/long talk.mp4" "$work/out" --segments 3 --check --report)
[ "${#ids[@]}" -eq 3 ] || fail "not three job IDs: ${ids[*]}"
jobs+=("${ids[@]}")
array=${ids[0]} join=${ids[1]} report=${ids[2]}
wait_for_jobs 300 "$array" "$join" "$report"
task_states "$array"
[ "$(task_states "$array" | grep -c 'JobState=COMPLETED ExitCode=0:0')" -eq 3 ] ||
  fail "not every segment completed"
grep -q 'JobState=COMPLETED ExitCode=0:0' <<< "$(job_state "$join")" ||
  fail "the join did not complete: $(job_state "$join"); $(cat "$work/jobs/veloram-join-$join.log")"
grep -q 'JobState=CANCELLED' <<< "$(job_state "$report")" ||
  fail "the failure report ran: $(job_state "$report")"
grep -q "3 segments joined: 75 frames" "$work/jobs/veloram-join-$join.log" ||
  fail "the join's log: $(cat "$work/jobs/veloram-join-$join.log")"
grep -q "checked .* frames: no face found" "$work/jobs/veloram-join-$join.log" ||
  fail "the saved copy was not checked clean: $(cat "$work/jobs/veloram-join-$join.log")"

step "the copy hides the face and keeps the sound; the joined project stays for review"
copy="$work/out/long talk-blurred.mp4"
[ -s "$copy" ] || fail "no $copy"
kinds=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$copy" | sort | tr '\n' ' ')
[ "$kinds" = "audio video " ] || fail "$copy has the streams: $kinds"
face=$(psnr "$work/long talk.mp4" "$copy" 45:59:154:45)
away=$(psnr "$work/long talk.mp4" "$copy" 60:60:0:220)
echo "face $face dB, away from it $away dB"
awk -v f="$face" 'BEGIN { exit !(f < 25) }' || fail "the face is not blurred ($face dB)"
awk -v a="$away" 'BEGIN { exit !(a == "inf" || a > 35) }' || fail "the rest changed ($away dB)"
listing=$(ls "$work/out" | tr '\n' '|')
[ "$listing" = "long talk-blurred-report.csv|long talk-blurred.mp4|long talk.veloram|" ] ||
  fail "the output folder holds: $listing"

step "a segment that fails: the join does not run and the report names it"
mkdir -p "$work/failing/long talk.segments/segment-2.veloram"  # no project can go there
mapfile -t ids < <(submit "$work/long talk.mp4" "$work/failing" --segments 3)
jobs+=("${ids[@]}")
array=${ids[0]} join=${ids[1]} report=${ids[2]}
wait_for_jobs 300 "$array" "$join" "$report"
task_states "$array"
grep -q 'ArrayTaskId=1 JobState=FAILED ExitCode=1:0' <<< "$(task_states "$array")" ||
  fail "segment 2 did not fail"
grep -q 'JobState=CANCELLED' <<< "$(job_state "$join")" || fail "the join ran: $(job_state "$join")"
grep -q 'JobState=FAILED ExitCode=1:0' <<< "$(job_state "$report")" ||
  fail "the failure report did not fail: $(job_state "$report")"
message=$(cat "$work/jobs/veloram-join-failed-$report.log")
echo "$message"
grep -q "long talk.mp4: not saved: segment 2 (frames 26:50) failed: .*The project cannot be written" \
  <<< "$message" || fail "the report does not name segment 2 and why"
[ "$(grep -c 'not saved' <<< "$message")" -eq 1 ] || fail "the report names more than segment 2"
[ -z "$(ls "$work/failing" | grep -v '\.segments$')" ] ||
  fail "something was saved: $(ls "$work/failing")"
step "the long movie's jobs passed"
