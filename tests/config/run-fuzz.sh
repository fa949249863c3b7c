#!/usr/bin/env bash
# Builds the fuzz target in a clang build tree of its own (AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer; CMake's CHATSWEEP_FUZZ) and runs it
# for a bounded time.  Exit 77 tells CTest the test was skipped because clang
# or its runtimes are missing; libFuzzer's own exit codes are moved off 77
# (its default for a crash) so that a crash never reads as a skip.
#
#   run-fuzz.sh BUILD_FOLDER SOURCE_FOLDER SECONDS
set -euo pipefail

build=$1
sources=$2
seconds=$3

if ! command -v clang++ >/dev/null; then
    echo "SKIP: clang++ is missing"
    exit 77
fi
mkdir -p "$build"
probe=$build/probe.cpp
echo 'extern "C" int LLVMFuzzerTestOneInput(const char *, unsigned long) { return 0; }' >"$probe"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe" -o "$build/probe" 2>/dev/null; then
    echo "SKIP: clang++ cannot link with -fsanitize=fuzzer,address,undefined"
    exit 77
fi

# Only the fuzz target and the library under it are built; CMake knows when
# they are out of date.
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$sources" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCHATSWEEP_FUZZ=ON >"$build/configure.log" ||
        { cat "$build/configure.log"; exit 1; }
fi
cmake --build "$build" --target fuzz_config --parallel "$(nproc)" >"$build/build.log" ||
    { cat "$build/build.log"; exit 1; }
target=$build/tests/config/fuzz_config

corpus=$(mktemp -d)
trap 'rm -rf "$corpus" "$corpus.dict"' EXIT
# A few starting inputs so the run begins on well-formed settings.
printf '%s' '{"data_dir": ["C:\\Users\\u\\Documents\\WeChat Files\\a"], "users": [{"wechat_id": "a", "clean_days": 365, "is_clean": false, "clean_pic_cache": true, "clean_file": false, "clean_pic": true, "clean_video": true, "is_timer": true, "timer": "0h"}]}' >"$corpus/discovered"
printf '%s' '{"users": [{"clean_days": " +0_30\u3000", "x": [1.5e300, -0.0, null, {}]}]}' >"$corpus/hand"
printf '%s' ' -１_２३ ' >"$corpus/number"
printf '%s' '{"k\"\\\/\b\f\n\r\t\u0001\u007f\u00e9\ud83d\ude00": ["\"", 1E5, 12345678901234567890123]}' >"$corpus/escapes"
# JSON's tokens, so that mutations produce escapes and literals quickly.
cat >"$corpus.dict" <<'TOKENS'
"\\\""
"\\\\"
"\\u"
"\\ud83d\\ude00"
"\xef\xbb\xbf"
"\xf0\x9d\x9f\x8f"
"true"
"false"
"null"
"\": "
", "
"1e400"
"-0.0"
"_"
"\xe3\x80\x80"
TOKENS

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$target" -max_total_time="$seconds" -timeout=10 -error_exitcode=1 -timeout_exitcode=1 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -dict="$corpus.dict" "$corpus"
