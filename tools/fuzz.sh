#!/bin/sh
# Builds the libFuzzer targets with clang-14 (ASan + UBSan) in build-fuzz. The BMP target is
# seeded from the BMP suite, a damaged set made from it and the regression files and fuzzed for
# SECONDS (default 60); then each reader of the engine built in (PNM, PNG, JPEG, TIFF), seeded with
# small pictures made by Pillow and by hand, for a quarter of that, and the devices-file parser
# and the picture stages (options chosen by the input) too, and the server's request handling for
# an eighth. Every corpus is replayed at the end. Then the stages, and last the readers, with the
# shipped size limits
# (fuzz_png_shipped, ...), seeded with the hostile pictures of fuzz/make_hostile.py, for an
# eighth each: every input must be read or refused within the run's time and memory limits, set
# well above what a sound reader needs under the sanitizers.
# Crashes, timeouts and memory overruns land in build-fuzz/artifacts/.
#   sh tools/fuzz.sh 3600        # a long campaign: an hour
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
suite=${TBD_BMPSUITE_DIR:-../shared/bmpsuite}
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTBD_FUZZ=ON -DTBD_BUILD_TESTS=OFF
# the engine's readers built in, by their keys in the format table (fuzz/CMakeLists.txt)
readers=$(cat build-fuzz/fuzz/readers.txt)
cmake --build build-fuzz -j "$jobs" --target fuzz_dither fuzz_devices fuzz_stages fuzz_stages_shipped fuzz_serve \
  $(for r in $readers; do printf 'fuzz_%s fuzz_%s_shipped ' "$r" "$r"; done)
mkdir -p build-fuzz/corpus build-fuzz/artifacts
# the regression folder may hold no file yet: a glob that matches nothing is left out
regressions=$(find tests/regressions -type f ! -name README.md | sort)
/usr/bin/python3 fuzz/make_seeds.py build-fuzz/seeds "$suite"/*/*.bmp $regressions
cp "$suite"/*/*.bmp $regressions build-fuzz/seeds/
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# -rss_limit_mb caps the memory of the whole run, -malloc_limit_mb of any one allocation.
./build-fuzz/fuzz/fuzz_dither -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
  -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 build-fuzz/corpus build-fuzz/seeds
# Replay everything once: the corpus the run grew, and the seeds.
./build-fuzz/fuzz/fuzz_dither -runs=0 -rss_limit_mb=2048 -malloc_limit_mb=512 build-fuzz/corpus build-fuzz/seeds

# The readers, each with its own corpus.
/usr/bin/python3 fuzz/make_format_seeds.py build-fuzz/format-seeds
for r in $readers; do
  mkdir -p "build-fuzz/corpus-$r"
  ./build-fuzz/fuzz/fuzz_"$r" -max_total_time=$(( (seconds + 3) / 4 )) -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -timeout=10 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "build-fuzz/corpus-$r" "build-fuzz/format-seeds/$r"
  ./build-fuzz/fuzz/fuzz_"$r" -runs=0 -rss_limit_mb=2048 -malloc_limit_mb=512 "build-fuzz/corpus-$r" "build-fuzz/format-seeds/$r"
done

# A user's devices file, for a quarter of the time too, seeded with a few rows.
mkdir -p build-fuzz/corpus-devices build-fuzz/devices-seeds
printf 'shelf-label 296x128 contain 0 bwr 112 price labels # x\r\nkitchen 480x800 cover 90 acep7 -\nreceipt 576x contain 0 16 203\n' \
  > build-fuzz/devices-seeds/rows.txt
./build-fuzz/fuzz/fuzz_devices -max_total_time=$(( (seconds + 3) / 4 )) -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -timeout=10 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 build-fuzz/corpus-devices build-fuzz/devices-seeds tests/regressions/devices
./build-fuzz/fuzz/fuzz_devices -runs=0 -rss_limit_mb=2048 build-fuzz/corpus-devices build-fuzz/devices-seeds tests/regressions/devices

# The picture stages, for a quarter of the time, seeded with option bytes before small pictures
# (made by hand, and the readers' PNG and JPEG seeds).
mkdir -p build-fuzz/corpus-stages build-fuzz/stages-seeds
/usr/bin/python3 - build-fuzz/stages-seeds build-fuzz/format-seeds <<'PY'
import glob, os, sys
out, seeds = sys.argv[1], sys.argv[2]
options = [bytes([9, 3, 50, 30, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]), bytes([0, 1 | 4 | 8, 40, 0, 1, 5, 3, 2, 3, 20, 17, 1, 0, 0, 0, 0]),
           bytes([10, 3 | 16 | 32 | 64, 96, 20, 1, 2, 1, 0, 0, 0, 0, 3, 20, 90, 200, 7])]
pictures = [bytes([40, 30]) + bytes(range(256))] + [open(p, "rb").read() for p in
            sorted(glob.glob(os.path.join(seeds, "png", "*")))[:3] + sorted(glob.glob(os.path.join(seeds, "jpeg", "*")))[:3]]
for i, o in enumerate(options):
    for j, p in enumerate(pictures):
        open(os.path.join(out, f"seed-{i}-{j}"), "wb").write(o + p)
PY
./build-fuzz/fuzz/fuzz_stages -max_total_time=$(( (seconds + 3) / 4 )) -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -timeout=10 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 build-fuzz/corpus-stages build-fuzz/stages-seeds
./build-fuzz/fuzz/fuzz_stages -runs=0 -rss_limit_mb=2048 build-fuzz/corpus-stages build-fuzz/stages-seeds

# The picture stages with the shipped limits, for an eighth: sizes past the limits, each job
# judged before its work and held to the memory budget (the few within the limits that are
# large take their time under the sanitizers: a longer timeout).
mkdir -p build-fuzz/corpus-stages-shipped
./build-fuzz/fuzz/fuzz_stages_shipped -max_total_time=$(( (seconds + 7) / 8 )) -rss_limit_mb=1536 -malloc_limit_mb=768 \
  -timeout=60 -artifact_prefix=build-fuzz/artifacts/shipped- -print_final_stats=1 build-fuzz/corpus-stages-shipped \
  build-fuzz/stages-seeds

# The shipped limits: up to 268,435,456 pixels, and memory of max(256 MiB, 1024 x the input).
/usr/bin/python3 fuzz/make_hostile.py build-fuzz/hostile
for r in $readers; do
  mkdir -p "build-fuzz/corpus-shipped-$r" "build-fuzz/hostile-$r"
  case $r in png) ext=png ;; jpeg) ext=jpg ;; tiff) ext=tif ;; *) ext=none ;; esac
  find build-fuzz/hostile -name "*.$ext" -exec cp {} "build-fuzz/hostile-$r/" \;
  ./build-fuzz/fuzz/fuzz_"$r"_shipped -max_total_time=$(( (seconds + 7) / 8 )) -rss_limit_mb=1536 -malloc_limit_mb=768 \
    -timeout=10 -artifact_prefix=build-fuzz/artifacts/shipped- -print_final_stats=1 "build-fuzz/corpus-shipped-$r" \
    "build-fuzz/hostile-$r" "build-fuzz/format-seeds/$r"
done

# The server's request handling (routing, paths beneath the root, the query as options), for an
# eighth of the time, seeded with requests of each route and ways out of the root.
mkdir -p build-fuzz/corpus-serve build-fuzz/serve-seeds
i=0
for t in '/render/a/b.png?levels=4&invert' '/render/%2e%2e/etc/passwd' '/frame/frames?device=trmnl&format=png' \
         '/devices' '/render?colors=%23000000,%23ffffff' '/render/x.png%00.txt?sharpen&sharpen=2' '/health'; do
  for m in H J L; do  # GET, POST, DELETE (the first byte modulo 8)
    printf '%s%s\n"0123456789abcdef", W/"x"' "$m" "$t" > "build-fuzz/serve-seeds/seed-$i"
    i=$((i + 1))
  done
done
./build-fuzz/fuzz/fuzz_serve -max_total_time=$(( (seconds + 7) / 8 )) -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -timeout=10 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 build-fuzz/corpus-serve build-fuzz/serve-seeds
./build-fuzz/fuzz/fuzz_serve -runs=0 -rss_limit_mb=2048 build-fuzz/corpus-serve build-fuzz/serve-seeds
