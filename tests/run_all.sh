#!/usr/bin/env bash
# Builds kin and runs every test suite, one leg at a time: the formatting
# check, a warnings-as-errors build and its suites, the same suites under
# AddressSanitizer and UndefinedBehaviorSanitizer, the 32-bit Windows DLL with
# its tests under Wine, the module's concurrent exports under
# ThreadSanitizer, 40 seconds of fuzzing the reader, and the exporter's
# fuzzing (its libFuzzer target and those of kin's own readers, then mutated
# sample files through the whole `kin export`). Stops at the first leg that
# fails.
# Usage: tests/run_all.sh   (from anywhere; build trees go under ./out)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${KIN_OUT:-$root/out}
jobs=${KIN_JOBS:-$(nproc)}

leg() {
  echo "==> $1 (${SECONDS} s into the run)"
}

# Configures, builds and tests one tree. With `skip_label` set, the tests of
# that CTest label are left out.
configure_build_test() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DKIN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" \
    ${skip_label:+-LE "$skip_label"}
}

# Builds one libFuzzer target of the fuzz tree and runs it for some seconds
# from its corpus folders (read only: new inputs go to $dir/<name>-work). A
# finding fails the leg and is kept in $dir/<name>-findings/.
# Usage: run_fuzzer NAME TARGET SECONDS TIMEOUT DICT|"" CORPUS_DIR...
run_fuzzer() {
  local dir=$out/fuzz name=$1 target=$2 seconds=$3 timeout=$4 dict=$5
  shift 5
  cmake --build "$dir" -j "$jobs" --target "$target"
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
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' \
    "$dir/$name-fuzz.log" || true
}

# The starting inputs of a reader's fuzzer: its corpus folder and, when
# there, the samples of its format.
corpus_of() {
  local corpus=$1 format=$2
  local samples=${KIN_SAMPLES_DIR:-$root/../shared/samples}
  echo "$corpus"
  if [[ -d $samples/$format ]]; then echo "$samples/$format"; fi
}

# The fuzzing build: optimised, with line tables for the reports.
fuzz_flags=(-DCMAKE_CXX_COMPILER=clang++-14 -DKIN_FUZZ=ON -DKIN_WERROR=ON
            -DCMAKE_BUILD_TYPE=RelWithDebInfo
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1")

# Runs the reader's libFuzzer target for 30 seconds over its initial corpus.
# Any finding fails the leg; the input is left in $out/fuzz/reader-findings/
# to be fixed and then kept in tests/reader/regressions/.
fuzz_reader() {
  if ! command -v clang++-14 >/dev/null; then
    echo "clang++-14 is missing (cmake/install-debian-deps.sh installs it)" >&2
    return 1
  fi
  cmake -S "$root" -B "$out/fuzz" "${fuzz_flags[@]}" >/dev/null
  run_fuzzer reader kin_reader_fuzzer 30 10 "" "$root/tests/reader/corpus"
}

# The exporter host's fuzzing: its libFuzzer target (the host's code after
# the import, on scenes built from the fuzz bytes) for 30 seconds, then each
# reader of kin's own (the FBX parser, the FBX scene reader, COLLADA, BVH
# with the pose sampler that reads its rows again, IQM) for 10 seconds from its
# corpus and its format's samples, then mutated copies of the sample files
# from a fixed start through the whole `kin export` of the sanitizer build,
# where every input must end by exit 0, 2 or 3 within its limits, leaving
# nothing behind. Mutation findings are kept in
# $out/fuzz/mutations/findings/.
fuzz_host() {
  local dir=$out/fuzz
  local samples=${KIN_SAMPLES_DIR:-$root/../shared/samples}
  cmake -S "$root" -B "$dir" "${fuzz_flags[@]}" >/dev/null
  # grep reads the whole list: with -q it would stop at the first match, and
  # the build tool's broken pipe would fail the test under pipefail.
  if ! cmake --build "$dir" --target help | grep kin_host_fuzzer >/dev/null; then
    echo "(no exporter host configured: skipped)"
    return
  fi
  # A unit may walk quaternion signs over millions of poses by design (a
  # few seconds in a release build): a minute marks a hang.
  run_fuzzer host kin_host_fuzzer 30 60 ""
  local fbx=$root/tests/host/import/fbx/fuzz
  local collada=$root/tests/host/import/collada/fuzz
  local bvh=$root/tests/host/import/bvh/fuzz
  local iqm=$root/tests/host/import/iqm/fuzz
  mapfile -t fbx_inputs < <(corpus_of "$fbx/corpus" fbx)
  mapfile -t collada_inputs < <(corpus_of "$collada/corpus" collada)
  mapfile -t bvh_inputs < <(corpus_of "$bvh/corpus" bvh)
  mapfile -t iqm_inputs < <(corpus_of "$iqm/corpus" iqm)
  run_fuzzer fbx kin_fbx_fuzzer 10 10 "$fbx/fbx.dict" "${fbx_inputs[@]}"
  run_fuzzer fbx-scene kin_fbx_scene_fuzzer 10 10 "$fbx/fbx.dict" \
    "${fbx_inputs[@]}"
  run_fuzzer collada kin_collada_fuzzer 10 10 "$collada/collada.dict" \
    "${collada_inputs[@]}"
  run_fuzzer bvh kin_bvh_fuzzer 10 10 "$bvh/bvh.dict" "${bvh_inputs[@]}"
  run_fuzzer iqm kin_iqm_fuzzer 10 10 "" "${iqm_inputs[@]}"
  if [[ ! -d $samples ]]; then
    echo "(no samples folder at $samples: mutated samples skipped)"
    return
  fi
  rm -rf "$dir/mutations"
  "$out/asan/kin_export_mutations" "$samples" "$dir/mutations" 300 1
}

# Every C++ file follows the one .clang-format at the root.
format_check() {
  (cd "$root" && git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run -Werror)
}

leg "formatting"
format_check

# Optimised, with assertions off as in a release, at -O1 and without debug
# information: each of -O2 and debug information makes the build a fifth to
# a third longer, and the tests run in seconds either way; the sanitizer leg
# keeps line tables for its reports (-g1: file and line in every frame,
# without the variables).
leg "native build, warnings as errors"
configure_build_test "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG"

# The pages of `kin view` are opened in Chromium by the release leg only:
# the browser side is the same here, and kin_view_tests check the page this
# build writes. The benchmarks are built by the release leg alone: they are
# never run by a leg.
leg "AddressSanitizer + UndefinedBehaviorSanitizer"
skip_label=browser configure_build_test "$out/asan" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DKIN_SANITIZE=ON -DKIN_BUILD_BENCH=OFF

# The module under ThreadSanitizer: hosts may export on several threads at
# once (distinct scene objects), so the module's test that does is built and
# run with it. `kin export` itself runs each input in a process of its own
# from a single-threaded loop, so it has no threads to check.
tsan() {
  local dir="$out/tsan"
  leg "ThreadSanitizer: concurrent exports through the module"
  cmake -S "$root" -B "$dir" -DKIN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIN_TSAN=ON >/dev/null
  cmake --build "$dir" -j "$jobs" --target kin-module-tests
  TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -R "Threads"
}

# The module as the 32-bit Windows DLL it ships as, cross built with
# MinGW-w64; its tables are checked and its test host runs under Wine.
win32_leg() {
  configure_build_test "$out/win32" \
    --toolchain "$root/cmake/toolchains/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

leg "32-bit Windows DLL, tests under Wine"
win32_leg

tsan

leg "reader fuzzing, 30 seconds"
fuzz_reader

leg "exporter fuzzing: the host's and the readers' targets, then mutated samples"
fuzz_host

echo "==> all test legs passed (${SECONDS} s)"
