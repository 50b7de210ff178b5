#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and gives each a run from a seed
# corpus made here. FUZZ_SECONDS sets the length of each run (default 30).
# Findings land in build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh clang libclang-rt-14-dev

BUILD=${FUZZ_BUILD:-build-fuzz}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-30}
JOBS=${JOBS:-2}

cmake -S . -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELICAST_FUZZ=ON >/dev/null

targets=()
for t in ini_fuzzer avcc_fuzzer media_source_fuzzer; do
  if grep -q "add_fuzzer($t " tests/fuzz/CMakeLists.txt; then targets+=("$t"); fi
done
cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"

seed_ini_fuzzer() {
  printf '[VideoSettings]\nFormat=1\nBitrate=5\nWidth=320\n[OtherSettings]\nShutdown=0\nOutputFolder=/tmp/out/\n' >"$1/basic.ini"
  printf '; comment\r\n[pspvideosettings]\r\nwidth = "368"\r\n\r\n[]\r\n=x\r\n' >"$1/odd.ini"
}

seed_avcc_fuzzer() {
  # Annex B parameter sets and slices from a tiny H.264 stream.
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=5:duration=1 \
    -c:v libx264 -bsf:v h264_mp4toannexb -f h264 "$1/tiny.h264"
}

seed_media_source_fuzzer() {
  local common=(-nostdin -v error -y)
  ffmpeg "${common[@]}" -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.4 \
    -f lavfi -i sine=frequency=440:duration=0.4 -c:v libx264 -c:a aac -shortest "$1/a.mp4"
  ffmpeg "${common[@]}" -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.4 \
    -f lavfi -i sine=frequency=440:duration=0.4 -c:v mpeg4 -c:a mp2 -shortest "$1/b.avi"
  ffmpeg "${common[@]}" -f lavfi -i sine=frequency=440:duration=0.3 -c:a pcm_s16le "$1/c.wav"
}

status=0
for t in "${targets[@]}"; do
  corpus="$BUILD/corpus/$t"
  findings="$BUILD/findings/$t"
  mkdir -p "$corpus" "$findings"
  if [ -z "$(ls -A "$corpus")" ]; then "seed_$t" "$corpus"; fi
  echo "== $t: ${SECONDS_PER_TARGET}s"
  if ! "$BUILD/bin/$t" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=4096 -timeout=20 \
       -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" 2>"$BUILD/$t.log"; then
    echo "$t found a fault:"; tail -40 "$BUILD/$t.log"; status=1
  else
    grep -E '^(#|Done|stat::number_of_executed_units)' "$BUILD/$t.log" | tail -2
  fi
done
exit $status
