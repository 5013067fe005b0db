#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/, replays the kept regression
# inputs (fuzz/regressions/<target>/), then fuzzes each target for a bounded time.
# Fails on any fault in our code; faults wholly inside FFmpeg or OpenCV are listed but
# do not fail the run, since we cannot fix them here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

root=$PWD
build=${VELORAM_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${VELORAM_FUZZ_SECONDS:-60}
targets=(zip_member_fuzz frame_reader_fuzz project_fuzz)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELORAM_FUZZ=ON -DVELORAM_GUI=OFF -DVELORAM_TESTS=OFF -DVELORAM_BENCH=OFF
cmake --build "$build" -j2 --target "${targets[@]}" zip_seed_maker
build=$(cd "$build" && pwd)

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
export TMPDIR=$build/tmp
rm -rf "$TMPDIR" "$build/seeds" "$build/artifacts" "$build/ours"
mkdir -p "$TMPDIR" "$build/ours"

# Belt and braces with the reader's own local-files-only setting: no input can reach
# the network from a namespace that has none.
isolate=()
if unshare -n true 2>/dev/null; then
  isolate=(unshare -n)
fi

# Seeds are made afresh: the real model archive never enters the repository.
mkdir -p "$build/seeds/zip_member_fuzz" "$build/seeds/frame_reader_fuzz"
"$build/bin/zip_seed_maker" "$build/seeds/zip_member_fuzz"
movies=$build/seeds/frame_reader_fuzz
picture="testsrc=size=32x24:rate=5:duration=1"
tone="sine=frequency=440:duration=1:sample_rate=8000"
ffmpeg -v error -y -f lavfi -i "$picture" -c:v mpeg4 -q:v 20 "$movies/mpeg4.mp4"
ffmpeg -v error -y -f lavfi -i "$picture" -f lavfi -i "$tone" -c:v libx264 -preset ultrafast \
  -crf 45 -pix_fmt yuv420p -c:a aac -b:a 8k -shortest "$movies/h264-aac.mov"
ffmpeg -v error -y -f lavfi -i "$picture" -c:v mjpeg -q:v 31 "$movies/mjpeg.avi"
ffmpeg -v error -y -f lavfi -i "testsrc=size=16x12:rate=5:duration=0.6" -f lavfi -i "$tone" \
  -c:v ffv1 -c:a pcm_u8 -shortest "$movies/ffv1-pcm.mkv"
ffmpeg -v error -y -f lavfi -i "$picture" -c:v gif "$movies/anim.gif"
ffmpeg -v error -y -f lavfi -i "testsrc=size=16x12:rate=5:duration=0.4" -pix_fmt yuv420p "$movies/raw.y4m"

# A project of two tracks, one drawn, as the window writes it.
mkdir -p "$build/seeds/project_fuzz"
cat > "$build/seeds/project_fuzz/two-tracks.veloram" <<'JSON'
{"format": "veloram-project", "version": 1,
 "movie": {"path": "/in/a.mp4", "width": 64, "height": 48, "duration": 2.0, "fps": 25.0,
           "frames": 50, "fingerprint": "sha256:00"},
 "settings": {"threshold": 0.4, "margin": "wide", "smallest_face": 0},
 "analysis": {"frames": 30, "complete": false, "next_id": 2, "shot_start": 0},
 "tracks": [{"id": 0, "blur": false, "set_aside": false, "drawn": false, "closed": false,
             "missed": 1, "box": [1, 2, 10, 12], "score": 0.9, "shot_start": 0,
             "held_until": 29, "shot_end": null,
             "faces": [[0, 1, 2, 10, 12, 0.9], [1, 2, 2, 10, 12, null]]},
            {"id": 1, "blur": true, "set_aside": true, "drawn": true, "closed": true,
             "missed": 0, "box": [5, 5, 8, 8], "score": 0.0, "shot_start": 0,
             "held_until": 3, "shot_end": 20, "faces": [[3, 5, 5, 8, 8, null]]}]}
JSON

failed=0
passed=0
for target in "${targets[@]}"; do
  binary=$build/bin/$target
  own=0

  regressions=(fuzz/regressions/"$target"/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: replaying ${#regressions[@]} kept input(s)"
    if ! "${isolate[@]}" "$binary" -rss_limit_mb=4096 -timeout=20 "${regressions[@]}" \
        > "$build/$target-replay.log" 2>&1; then
      tail -n 60 "$build/$target-replay.log"
      echo "== $target: a kept input fails again"
      own=1
    fi
  fi

  echo "== $target: fuzzing for ${seconds}s"
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  "${isolate[@]}" "$binary" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 -max_len=65536 \
    -artifact_prefix="$artifacts/" "$corpus" "$build/seeds/$target" \
    > "$build/$target-fuzz.log" 2>&1 || true
  grep -E '^#[0-9]+: .*(cov|ft)' "$build/$target-fuzz.log" | tail -n 1 || true
  grep -E 'INFO: fuzzed for|DONE' "$build/$target-fuzz.log" | tail -n 1 || true

  for artifact in "$artifacts"/*; do
    [ -e "$artifact" ] || continue
    report=$artifact.report
    "${isolate[@]}" "$binary" -rss_limit_mb=4096 -timeout=20 "$artifact" > "$report" 2>&1 || true
    # Replaying gives the fault's stack; fuzz/triage.py tells whose code it is.
    if verdict=$(python3 fuzz/triage.py "$report" "$root"); then
      cp "$artifact" "$build/ours/$target-$(basename "$artifact")"
      tail -n 80 "$report"
      echo "== $target: $verdict"
      echo "== $target: fault in our code, input kept at $build/ours/$target-$(basename "$artifact")"
      echo "   (add it to fuzz/regressions/$target/ with the fix)"
      own=1
    else
      echo "== $target: fault inside a library, not ours: $(basename "$artifact")"
      echo "   $verdict"
      grep -m 1 -E 'SUMMARY|ERROR' "$report" || true
    fi
  done

  if [ "$own" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
