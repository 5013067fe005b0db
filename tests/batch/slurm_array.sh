#!/usr/bin/env bash
# The Slurm job array of contrib/slurm on a real single-node cluster on this machine:
# munged, slurmctld and slurmd on localhost, with their key, configuration, state and
# logs in a temporary folder. Three short movies go in, one of them broken; the two
# good copies must blur the face and keep the sound, the broken task must fail and be
# found by the README's command. The daemons are stopped and the folder removed
# whatever happens.
#
#   slurm_array.sh VELORAM_BATCH JOB_SCRIPT FIXTURES_DIR
set -euo pipefail
batch=$(realpath "$1") job_script=$(realpath "$2") fixtures=$(realpath "$3")

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: slurmd runs jobs as their users only when started as root"
  exit 77
fi
for program in munged slurmctld slurmd sbatch squeue scontrol ffmpeg ffprobe; do
  command -v "$program" >/dev/null || { echo "FAILED: no $program; run scripts/setup.sh"; exit 1; }
done

started=$SECONDS
work=$(mktemp -d /tmp/veloram-slurm.XXXXXX)
chmod 755 "$work"  # munged wants its socket's folder open to all
daemons=()
job=""
export SLURM_CONF=$work/slurm.conf

stop_everything() {
  local status=$?
  if [ -n "$job" ]; then scancel "$job" 2>/dev/null || true; fi
  # Only the processes this script started, newest first.
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    kill "${daemons[i]}" 2>/dev/null || true
  done
  for pid in "${daemons[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ]; then
    for log in "$work"/*.log "$work"/jobs/*.log; do
      [ -f "$log" ] && { echo "---- $log"; tail -n 30 "$log"; }
    done
  fi
  rm -rf "$work"
  echo "(the Slurm test took $((SECONDS - started)) s)"
  exit "$status"
}
trap stop_everything EXIT
trap 'exit 1' INT TERM

fail() { echo "FAILED: $*"; exit 1; }
step() { echo "== $*"; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

step "munged with a key of its own"
mkdir -p "$work/state" "$work/spool" "$work/jobs" "$work/out"
dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge.key"
munged --foreground --force --key-file="$work/munge.key" --socket="$work/munge.sock" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munge.seed" \
  > /dev/null 2>&1 &
daemons+=($!)
for _ in $(seq 50); do [ -S "$work/munge.sock" ] && break; sleep 0.1; done
[ -S "$work/munge.sock" ] || fail "munged did not start"

step "slurmctld and slurmd on localhost"
node=$(hostname -s)
cat > "$SLURM_CONF" <<EOF
ClusterName=veloramtest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge.sock
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MinJobAge=600
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SlurmdParameters=config_overrides
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=movies Nodes=$node Default=YES MaxTime=30 State=UP
EOF
# In the foreground of their own, so their process ids are known; they log to files.
slurmctld -D -i -f "$SLURM_CONF" > /dev/null 2>&1 &
daemons+=($!)
slurmd -D -N "$node" -f "$SLURM_CONF" > /dev/null 2>&1 &
daemons+=($!)
for _ in $(seq 100); do
  [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = idle ] && break
  sleep 0.2
done
[ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = idle ] || fail "the node did not come up: $(sinfo 2>&1)"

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

step "the array: submitted as the README shows, waited for at most 5 minutes"
cd "$work/jobs"
job=$(VELORAM_BATCH=$batch sbatch --parsable --array=0-$(($(wc -l < "$work/movies.txt") - 1)) \
      "$job_script" "$work/movies.txt" "$work/out")
job=${job%%;*}
deadline=$((SECONDS + 300))
while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; do
  [ $SECONDS -lt $deadline ] || fail "the array did not finish within 5 minutes: $(squeue -j "$job")"
  sleep 1
done

step "each task's state"
states=$(scontrol show job "$job" | grep -oE '(ArrayTaskId|JobState|ExitCode)=[^ ]+' | paste -d' ' - - -)
echo "$states"
grep -q 'ArrayTaskId=0 JobState=COMPLETED ExitCode=0:0' <<< "$states" || fail "task 0 did not complete"
grep -q 'ArrayTaskId=1 JobState=FAILED ExitCode=1:0' <<< "$states" || fail "the broken movie's task did not fail"
grep -q 'ArrayTaskId=2 JobState=COMPLETED ExitCode=0:0' <<< "$states" || fail "task 2 did not complete"

step "the README's command finds the failure and its reason"
failures=$(grep -H "not blurred" veloram-batch-"${job}"_*.log)
echo "$failures"
[ "$(wc -l <<< "$failures")" -eq 1 ] || fail "not exactly one failure: $failures"
grep -q "_1.log:veloram-batch: $work/broken.mp4: not blurred: it cannot be read as a movie" \
  <<< "$failures" || fail "the failure is not the broken movie's"

step "the two copies blur the face and keep the sound"
# Peak signal to noise ratio of a region of the copy against the source, all frames.
psnr() {
  ffmpeg -nostdin -v info -i "$1" -i "$2" -lavfi \
    "[0:v]crop=$3,format=yuv420p[a];[1:v]crop=$3,format=yuv420p[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}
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
