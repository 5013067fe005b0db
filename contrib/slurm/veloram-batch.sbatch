#!/bin/bash
# A Slurm job array over a list of movies, one movie per array task:
#
#   sbatch --array=0-$(($(wc -l < movies.txt) - 1)) veloram-batch.sbatch movies.txt OUTPUT_DIR [OPTION]...
#
# movies.txt holds one movie path a line (absolute, or relative to the folder sbatch
# was run from); task i blurs line i + 1 into OUTPUT_DIR, which must exist. Further
# options (--margin, --threshold, --force, --report, --check, ...) go to veloram-batch
# as they are.
#
# A movie reviewed in the window first (faces left visible, boxes drawn) is saved as
# reviewed: save the review there with File > Save Project As..., and put the project
# before the movie on its line, a tab between them:
#
#   printf '%s\t%s\n' reviews/interview.veloram in/interview.mp4 >> movies.txt
#
# That task runs veloram-batch --project PROJECT MOVIE: the project's analysis (the
# rest of it analysed on the node if it was not finished), its choices and its
# settings, so --margin, --threshold and --smallest-face are not given for it.
# --report --check after OUTPUT_DIR leave <name>-blurred-report.csv beside each copy,
# saying what was blurred and that no face was found outside the blur.
# veloram-batch sizes its frames in flight from the CPUs the task may run on, so
# --cpus-per-task is all it needs; one movie a task, hence --jobs 1. The task's exit
# status is veloram-batch's: 1 for a movie that failed, with the reason in its log.
#SBATCH --job-name=veloram-batch
#SBATCH --cpus-per-task=2
#SBATCH --output=veloram-batch-%A_%a.log
set -euo pipefail

if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=0-N veloram-batch.sbatch MOVIE_LIST OUTPUT_DIR [OPTION]..." >&2
  exit 2
fi
list=$1 output=$2
shift 2

# The task's own line, read as data: a name is never run or split by the shell, only
# at the tab that puts a project before its movie.
line=$(sed -n "$((SLURM_ARRAY_TASK_ID + 1))p" "$list")
project=
movie=$line
case $line in
  *$'\t'*) project=${line%%$'\t'*} movie=${line#*$'\t'} ;;
esac
if [ -z "$movie" ]; then
  echo "veloram-batch: $list has no movie on line $((SLURM_ARRAY_TASK_ID + 1))" >&2
  exit 1
fi
echo "task $SLURM_ARRAY_TASK_ID on $(hostname): $movie${project:+ as reviewed in $project}"
if [ -n "$project" ]; then
  set -- --project "$project" "$@"
fi
# "--" ends the options, so a movie whose name starts with "-" is still a movie.
exec "${VELORAM_BATCH:-veloram-batch}" --jobs 1 --output "$output" "$@" -- "$movie"
