#!/usr/bin/env bash
# Builds kin and runs every test suite, one leg at a time: the formatting
# check, a warnings-as-errors build and its suites, the same suites under
# AddressSanitizer and UndefinedBehaviorSanitizer, the 32-bit Windows DLL with
# its tests under Wine, the module's concurrent exports under
# ThreadSanitizer, and the fuzzing: 30 seconds of the reader's target and of
# the exporter host's, 10 seconds of each of kin's own format readers (two
# targets at a time on two cores), then mutated sample files through the
# whole `kin export`. Stops at the first leg that fails.
# Usage: tests/run_all.sh [LEG...]   (from anywhere; build trees go under
# ./out). LEG is one of format, native, asan, win32, tsan, fuzz; without one,
# every leg runs in that order. The fuzz leg takes `kin_export_mutations`
# from the asan tree, which it builds when the asan leg has not.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${KIN_OUT:-$root/out}
jobs=${KIN_JOBS:-$(nproc)}

leg() {
  echo "==> $1 (${SECONDS} s into the run)"
}

# Ninja, when there, builds a target's objects while the libraries it links
# are still being linked, and starts less work of its own than make. A tree
# configured before keeps the generator it has.
generator_of() {
  if [[ ! -f $1/CMakeCache.txt ]] && command -v ninja >/dev/null; then
    echo "-GNinja"
  fi
}

# lld links the large test programs in a fraction of the time of the
# default linker; without it, the default is kept.
linker_flags=()
if command -v ld.lld >/dev/null; then
  linker_flags=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
                -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
                -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
fi

# Configures one tree for this machine: warnings as errors, the generator
# and the linker above, one precompiled header for the GoogleTest suites
# (cmake/KinTestPrecompiledHeader.cmake), the kin command's files compiled
# as one (tools/CMakeLists.txt), and the given settings.
configure() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" $(generator_of "$dir") -DKIN_WERROR=ON \
    -DKIN_PRECOMPILED_HEADERS=ON -DKIN_UNITY_TOOLS=ON "${linker_flags[@]}" \
    "$@" >/dev/null
}

# Whether the tree at $1 has a target named $2. grep reads the whole list:
# with -q it would stop at the first match, and the build tool's broken
# pipe would fail the test under pipefail.
has_target() {
  if [[ -f $1/build.ninja ]]; then
    ninja -C "$1" -t targets all
  else
    cmake --build "$1" --target help
  fi | grep -E "^(\.\.\. )?$2(:|$)" >/dev/null
}

# Configures, builds and tests one tree. With `skip_label` set, the tests of
# that CTest label are left out.
configure_build_test() {
  local dir=$1
  shift
  configure "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" \
    ${skip_label:+-LE "$skip_label"}
}

# Runs one libFuzzer target of the fuzz tree (built before) for some seconds
# from its corpus folders (read only: new inputs go to $dir/<name>-work). A
# finding fails it and is kept in $dir/<name>-findings/.
# Usage: run_fuzzer NAME TARGET SECONDS TIMEOUT DICT|"" CORPUS_DIR...
run_fuzzer() {
  local dir=$out/fuzz name=$1 target=$2 seconds=$3 timeout=$4 dict=$5
  shift 5
  rm -rf "$dir/$name-work" "$dir/$name-findings"
  mkdir -p "$dir/$name-work" "$dir/$name-findings"
  if ! "$dir/$target" -max_total_time="$seconds" -timeout="$timeout" \
      -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/$name-findings/" ${dict:+-dict="$dict"} \
      "$dir/$name-work" "$@" >"$dir/$name-fuzz.log" 2>&1; then
    tail -n 60 "$dir/$name-fuzz.log" >&2
    echo "$target found a fault; input kept in $dir/$name-findings/" >&2
    return 1
  fi
  echo "$name:"
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' \
    "$dir/$name-fuzz.log" || true
}

# The fuzzers run side by side, $jobs at a time: each is one process on one
# core for its whole time. Each one's output is printed when it ends;
# wait_fuzzers fails when any of them failed.
declare -A fuzz_names=()
fuzz_failed=0
start_fuzzer() {
  if ((${#fuzz_names[@]} >= jobs)); then finish_one_fuzzer; fi
  run_fuzzer "$@" >"$out/fuzz/$1-summary.txt" 2>&1 &
  fuzz_names[$!]=$1
}
finish_one_fuzzer() {
  local pid
  wait -n -p pid "${!fuzz_names[@]}" || fuzz_failed=1
  cat "$out/fuzz/${fuzz_names[$pid]}-summary.txt"
  unset "fuzz_names[$pid]"
}
wait_fuzzers() {
  while ((${#fuzz_names[@]} > 0)); do finish_one_fuzzer; done
  return "$fuzz_failed"
}

# The starting inputs of a reader's fuzzer: its corpus folder and, when
# there, the samples of its format.
corpus_of() {
  local corpus=$1 format=$2
  local samples=${KIN_SAMPLES_DIR:-$root/../shared/samples}
  echo "$corpus"
  if [[ -d $samples/$format ]]; then echo "$samples/$format"; fi
}

# Every C++ file follows the one .clang-format at the root.
format_check() {
  leg "formatting"
  (cd "$root" && git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run -Werror)
}

# Optimised, with assertions off as in a release, at -O1 and without debug
# information: each of -O2 and debug information makes the build a fifth to
# a third longer, and the tests run in seconds either way; the sanitizer leg
# keeps line tables for its reports (-g1: file and line in every frame,
# without the variables).
native_leg() {
  leg "native build, warnings as errors"
  configure_build_test "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG"
}

# The pages of `kin view` are opened in Chromium by the native leg only:
# the browser side is the same here, and kin_view_tests check the page this
# build writes; so the browser tests are not built here. The benchmarks are
# built by the native leg alone: they are never run by a leg.
asan_flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1"
            -DKIN_SANITIZE=ON -DKIN_BUILD_BENCH=OFF
            -DKIN_BUILD_BROWSER_TESTS=OFF)
asan_leg() {
  leg "AddressSanitizer + UndefinedBehaviorSanitizer"
  skip_label=browser configure_build_test "$out/asan" "${asan_flags[@]}"
}

# The module as the 32-bit Windows DLL it ships as, cross built with
# MinGW-w64; its tables are checked and its test host runs under Wine.
win32_leg() {
  leg "32-bit Windows DLL, tests under Wine"
  local dir=$out/win32
  cmake -S "$root" -B "$dir" $(generator_of "$dir") -DKIN_WERROR=ON \
    --toolchain "$root/cmake/toolchains/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# The module under ThreadSanitizer: hosts may export on several threads at
# once (distinct scene objects), so the module's test that does is built and
# run with it. `kin export` itself runs its inputs in child processes from
# a single-threaded loop, so it has no threads to check.
tsan_leg() {
  local dir="$out/tsan"
  leg "ThreadSanitizer: concurrent exports through the module"
  configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIN_TSAN=ON
  cmake --build "$dir" -j "$jobs" --target kin-module-tests
  TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -R "Threads"
}

# The fuzzing build: optimised, with line tables for the reports.
fuzz_flags=(-DCMAKE_CXX_COMPILER=clang++-14 -DKIN_FUZZ=ON
            -DCMAKE_BUILD_TYPE=RelWithDebInfo
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1")

# The reader's libFuzzer target for 30 seconds over its initial corpus,
# and the exporter host's: its libFuzzer target (the host's code after the
# import, on scenes built from the fuzz bytes) for 30 seconds, then each
# reader of kin's own (the FBX parser, the FBX scene reader, COLLADA, BVH
# with the pose sampler that reads its rows again, IQM) for 10 seconds from
# its corpus and its format's samples; then mutated copies of the sample
# files from a fixed start through the whole `kin export` of the sanitizer
# build, where every input must end by exit 0, 2 or 3 within its limits,
# leaving nothing behind. Any finding fails the leg; the input is left in
# $out/fuzz/<name>-findings/ (the reader's to be fixed and then kept in
# tests/reader/regressions/), the mutations' in
# $out/fuzz/mutations/findings/.
fuzz_leg() {
  leg "fuzzing: the reader's, the host's and the format readers' targets, then mutated samples"
  if ! command -v clang++-14 >/dev/null; then
    echo "clang++-14 is missing (cmake/install-debian-deps.sh installs it)" >&2
    return 1
  fi
  local dir=$out/fuzz
  local samples=${KIN_SAMPLES_DIR:-$root/../shared/samples}
  configure "$dir" "${fuzz_flags[@]}"
  local host=true
  if ! has_target "$dir" kin_host_fuzzer; then
    host=false
  fi
  if ! $host; then
    cmake --build "$dir" -j "$jobs" --target kin_reader_fuzzer
    start_fuzzer reader kin_reader_fuzzer 30 10 "" "$root/tests/reader/corpus"
    wait_fuzzers
    echo "(no exporter host configured: its fuzzing skipped)"
    return
  fi
  cmake --build "$dir" -j "$jobs" --target kin_reader_fuzzer kin_host_fuzzer \
    kin_fbx_fuzzer kin_fbx_scene_fuzzer kin_collada_fuzzer kin_bvh_fuzzer \
    kin_iqm_fuzzer
  local fbx=$root/tests/host/import/fbx/fuzz
  local collada=$root/tests/host/import/collada/fuzz
  local bvh=$root/tests/host/import/bvh/fuzz
  local iqm=$root/tests/host/import/iqm/fuzz
  mapfile -t fbx_inputs < <(corpus_of "$fbx/corpus" fbx)
  mapfile -t collada_inputs < <(corpus_of "$collada/corpus" collada)
  mapfile -t bvh_inputs < <(corpus_of "$bvh/corpus" bvh)
  mapfile -t iqm_inputs < <(corpus_of "$iqm/corpus" iqm)
  start_fuzzer reader kin_reader_fuzzer 30 10 "" "$root/tests/reader/corpus"
  # A unit may walk quaternion signs over millions of poses by design (a
  # few seconds in a release build): a minute marks a hang.
  start_fuzzer host kin_host_fuzzer 30 60 ""
  start_fuzzer fbx kin_fbx_fuzzer 10 10 "$fbx/fbx.dict" "${fbx_inputs[@]}"
  start_fuzzer fbx-scene kin_fbx_scene_fuzzer 10 10 "$fbx/fbx.dict" \
    "${fbx_inputs[@]}"
  start_fuzzer collada kin_collada_fuzzer 10 10 "$collada/collada.dict" \
    "${collada_inputs[@]}"
  start_fuzzer bvh kin_bvh_fuzzer 10 10 "$bvh/bvh.dict" "${bvh_inputs[@]}"
  start_fuzzer iqm kin_iqm_fuzzer 10 10 "" "${iqm_inputs[@]}"
  wait_fuzzers
  if [[ ! -d $samples ]]; then
    echo "(no samples folder at $samples: mutated samples skipped)"
    return
  fi
  # The sanitizer build's; built here when the asan leg has not run.
  configure "$out/asan" "${asan_flags[@]}"
  cmake --build "$out/asan" -j "$jobs" --target kin_export_mutations
  rm -rf "$dir/mutations"
  "$out/asan/kin_export_mutations" "$samples" "$dir/mutations" 300 1
}

legs=("$@")
if ((${#legs[@]} == 0)); then
  legs=(format native asan win32 tsan fuzz)
fi
for name in "${legs[@]}"; do
  case $name in
    format) format_check ;;
    native) native_leg ;;
    asan) asan_leg ;;
    win32) win32_leg ;;
    tsan) tsan_leg ;;
    fuzz) fuzz_leg ;;
    *)
      echo "run_all.sh: unknown leg '$name' (format, native, asan, win32, tsan or fuzz)" >&2
      exit 1
      ;;
  esac
done

echo "==> all test legs passed (${SECONDS} s)"
