#!/usr/bin/env bash
# Builds the benchmarks, makes their movies from the shared fixtures (kept in
# build/bench-media for the next run), runs them under Xvfb and prints a summary.
# Takes about 45 minutes on 2 cores; the face detector's network pass dominates.
set -euo pipefail
cd "$(dirname "$0")/.."
# Photographs with nobody in them, for the false faces on faceless footage.
scripts/setup.sh desktop-base mate-backgrounds plasma-workspace-wallpapers
build=${VELORAM_BUILD_DIR:-build}
fixtures=$(cd .. && pwd)/shared/fixtures
media=$build/bench-media
results=$build/bench-results

cmake -S . -B "$build" -DVELORAM_BENCH=ON >/dev/null
targets=(veloram_analysis_bench veloram_memory_bench veloram_export_bench veloram_encode_bench
         veloram_pipeline_bench veloram_batch_bench veloram_recall_bench veloram_plan_bench
         veloram_detector_bench veloram_check_bench veloram_findings_bench veloram_endtoend_bench
         veloram-batch)
if cmake --build "$build" --target help | grep -qw veloram_tracker_bench; then
  targets+=(veloram_tracker_bench)
fi
cmake --build "$build" -j2 --target "${targets[@]}"

mkdir -p "$media" "$results"
encode=(-c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p)

# Megamind's face, the astronaut's drifting, and Messi's: three or four faces a frame.
# $1 size, $2 rate, $3 frames, $4 Megamind's size and place (w:h:x:y), $5 the
# astronaut's size, place and drift (side:x:y:dx:dy), $6 Messi's face cut out and
# placed (w:h:x:y of the cut, w:h:x:y on screen), then output options.
compose() {
  local size=$1 rate=$2 frames=$3 megamind=$4 astronaut=$5 messi=$6
  shift 6
  IFS=: read -r mw mh mx my <<<"$megamind"
  IFS=: read -r as ax ay dx dy <<<"$astronaut"
  IFS=: read -r cw ch cx cy sw sh sx sy <<<"$messi"
  ffmpeg -v error -y -stream_loop 4 -i "$fixtures/Megamind.avi" \
    -loop 1 -framerate "$rate" -i "$fixtures/astronaut.png" \
    -loop 1 -framerate "$rate" -i "$fixtures/messi5.jpg" \
    -filter_complex "color=c=0x30405a:s=$size:r=$rate[bg];
      [0:v]fps=$rate,setpts=PTS-STARTPTS,scale=$mw:$mh[m];
      [1:v]scale=$as:$as[a];
      [2:v]crop=$cw:$ch:$cx:$cy,scale=$sw:$sh[s];
      [bg][m]overlay=x=$mx:y=$my:shortest=1[b1];
      [b1][a]overlay=x='$ax+$dx*sin(t/3)':y='$ay+$dy*sin(t/2)'[b2];
      [b2][s]overlay=x=$sx:y=$sy[v]" \
    -map '[v]' -frames:v "$frames" "${encode[@]}" "$@" 2>"$results/ffmpeg.log"
}

make_media() {
  local name=$1
  shift
  if [ ! -s "$media/$name" ]; then
    echo "Making $media/$name"
    "$@" "$media/$name.part.mp4"
    mv "$media/$name.part.mp4" "$media/$name"
  fi
}

# Analysis: 1,080 frames of 1280x720 at 23.976 fps with sound.
analysis_movie() {
  compose 1280x720 24000/1001 1080 720:528:20:96 300:800:30:80:20 200:150:127:19:400:300:820:390 \
    -map 0:a -c:a aac -b:a 128k "$1"
}
# Export: the same scene at 30 fps, 600 frames (20 s).
export_movie() {
  compose 1280x720 30 600 720:528:20:96 300:800:30:80:20 200:150:127:19:400:300:820:390 \
    -map 0:a -c:a aac -b:a 128k "$1"
}
# Frames in flight: the analysis scene's first 300 frames, without sound.
pipeline_movie() {
  compose 1280x720 24000/1001 300 720:528:20:96 300:800:30:80:20 200:150:127:19:400:300:820:390 \
    -an "$1"
}
# Memory: 1,000 frames of 640x360 at 25 fps, then that clip 20 times over by stream
# copy, so every stretch of 1,000 frames decodes to the very same pictures.
memory_clip() {
  compose 640x360 25 1000 420:308:0:26 200:432:2:6:4 120:90:167:49:200:150:435:206 -an "$1"
}
memory_movie() {
  ffmpeg -v error -y -stream_loop 19 -i "$media/faces-360p-1000.mp4" -c copy -frames:v 20000 "$1"
}
# Encoding: the faces over a photograph that pans, so every part of the picture moves
# and has detail, as in a hand-held shot: 240 frames (10 s) at 720p and 1080p, and 150
# frames (5 s) of 4K at 30 fps for the memory of a 4K export. $1 size (WxH), $2 frames,
# $3 rate, $4 output.
encode_movie() {
  local size=$1 frames=$2 rate=$3
  IFS=x read -r w h <<<"$size"
  local face=$((h * 2 / 3))
  ffmpeg -v error -y -loop 1 -framerate "$rate" -i "$fixtures/messi5.jpg" \
    -stream_loop 4 -i "$fixtures/Megamind.avi" \
    -loop 1 -framerate "$rate" -i "$fixtures/astronaut.png" \
    -filter_complex "[0:v]scale=$((w * 5 / 4)):$((h * 5 / 4)),crop=$w:$h:x='(iw-ow)/2*(1+sin(t/2))':y='(ih-oh)/2*(1+sin(t/3))'[bg];
      [1:v]fps=$rate,setpts=PTS-STARTPTS,scale=$((face * 720 / 528 / 2 * 2)):$face[m];
      [2:v]scale=$((h / 3)):$((h / 3))[a];
      [bg][m]overlay=x=$((w / 16)):y=$((h / 6)):shortest=1[b1];
      [b1][a]overlay=x='$((w * 5 / 8))+$((w / 20))*sin(t/3)':y=$((h / 3))[v]" \
    -map '[v]' -map 1:a -frames:v "$frames" "${encode[@]}" -c:a aac -b:a 128k "$4" 2>"$results/ffmpeg.log"
}
encode_720p() { encode_movie 1280x720 240 24000/1001 "$1"; }
encode_1080p() { encode_movie 1920x1080 240 24000/1001 "$1"; }
encode_2160p() { encode_movie 3840x2160 150 30 "$1"; }
make_media faces-720p-240.mp4 encode_720p
make_media faces-1080p-240.mp4 encode_1080p
make_media faces-2160p-150.mp4 encode_2160p
make_media faces-720p-1080.mp4 analysis_movie
make_media faces-720p30-600.mp4 export_movie
make_media faces-720p-300.mp4 pipeline_movie
make_media faces-360p-1000.mp4 memory_clip
make_media faces-360p-20000.mp4 memory_movie

bin=$build/bin
xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24")
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
run() {
  local name=$1
  shift
  echo "== $name"
  local start=$SECONDS
  "$@" 2>&1 | grep --line-buffered -v XDG_RUNTIME_DIR | tee "$results/$name.txt"
  echo "($name took $((SECONDS - start)) s)"
}

run recall "$bin/veloram_recall_bench"
run plan "$bin/veloram_plan_bench" 24
run detector "$bin/veloram_detector_bench"
run check "$bin/veloram_check_bench" 0
run findings "$bin/veloram_findings_bench"
run analysis "$bin/veloram_analysis_bench" "$media/faces-720p-1080.mp4"
run memory-1000 "${xvfb[@]}" "$bin/veloram_memory_bench" gui "$media/faces-360p-20000.mp4" 1000 \
  "$results/detections-1000.txt"
run memory-20000 "$bin/veloram_memory_bench" replay "$media/faces-360p-20000.mp4" 20000 \
  "$results/detections-1000.txt"
run export "${xvfb[@]}" "$bin/veloram_export_bench" "$media/faces-720p30-600.mp4"
run encode "$bin/veloram_encode_bench" "$media/faces-720p-240.mp4" "$media/faces-1080p-240.mp4" \
  --memory "$media/faces-2160p-150.mp4"
# The whole program's peak while it analyses and saves a 4K movie.
run export-4k /usr/bin/time -v "${xvfb[@]}" "$bin/veloram_export_bench" "$media/faces-2160p-150.mp4"
run pipeline "$bin/veloram_pipeline_bench" "$media/faces-720p-300.mp4"
# veloram-batch on 240 frames of 720p with sound, against the window's analysis + export.
run batch "$bin/veloram_batch_bench" "$bin/veloram-batch" "$media/faces-720p-240.mp4"
run endtoend "$bin/veloram_endtoend_bench" 6
if [ -x "$bin/veloram_tracker_bench" ]; then
  run tracker "$bin/veloram_tracker_bench"
fi

echo
echo "Summary ($(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -1)," \
     "$(free -h | awk '/^Mem:/ {print $2}') RAM; load average now $(cut -d' ' -f1 /proc/loadavg))"
for name in analysis memory-1000 memory-20000 export export-4k pipeline batch; do
  sed -n 's/^summary: //p' "$results/$name.txt" | while IFS= read -r line; do
    printf '  %-14s %s\n' "$name" "$line"
  done
done
