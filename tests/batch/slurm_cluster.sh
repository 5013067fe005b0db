# A single-node Slurm cluster on this machine for the tests of contrib/slurm: munged,
# slurmctld and slurmd on localhost, with their key, configuration, state and logs in
# a temporary folder ($work). Sourced after `set -euo pipefail`; start_cluster starts
# it, and the daemons are stopped, the jobs in $jobs cancelled and the folder removed
# whatever happens. Without root (slurmd runs jobs as their users only when started as
# root) the test is skipped.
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
jobs=()
export SLURM_CONF=$work/slurm.conf

stop_everything() {
  local status=$?
  for id in "${jobs[@]}"; do scancel "$id" 2>/dev/null || true; done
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

start_cluster() {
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
}

# Waits at most $1 seconds for the jobs after it to leave the queue.
wait_for_jobs() {
  local deadline=$((SECONDS + $1))
  shift
  for id in "$@"; do
    while [ -n "$(squeue -h -j "$id" 2>/dev/null)" ]; do
      [ $SECONDS -lt $deadline ] || fail "job $id did not finish in time: $(squeue 2>&1)"
      sleep 1
    done
  done
}

# "ArrayTaskId=<n> JobState=<state> ExitCode=<code>", a line for each task of an array.
task_states() {
  scontrol show job "$1" | grep -oE '(ArrayTaskId|JobState|ExitCode)=[^ ]+' | paste -d' ' - - -
}

# "JobState=<state> ExitCode=<code>" of a job that is no array.
job_state() {
  scontrol show job "$1" | grep -oE '(JobState|ExitCode)=[^ ]+' | paste -d' ' - -
}

# Peak signal to noise ratio of a region of the copy against the source, all frames.
psnr() {
  ffmpeg -nostdin -v info -i "$1" -i "$2" -lavfi \
    "[0:v]crop=$3,format=yuv420p[a];[1:v]crop=$3,format=yuv420p[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}

