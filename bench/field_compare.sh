#!/usr/bin/env bash
# The field backends side by side, each run on equal threads: the OpenGL
# renderer on Mesa's llvmpipe and our CPU rasteriser with one thread, then
# with one per core. Takes the benchmark program's path, by default the
# release build's.
set -euo pipefail
program=${1:-build/release/bench/bench_field_backends}
export SDL_VIDEODRIVER=offscreen
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for threads in 1 "$(nproc)"; do
  echo "== llvmpipe and the CPU raster with ${threads} thread(s)"
  "$program" --lp-threads="$threads" --benchmark_min_time=0.2 > "$log" 2>&1
  grep -E '^GL_RENDERER|lines: pictures' "$log"
  sed -n '/^Field frames/,$p' "$log"
done
