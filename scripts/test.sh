#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: once in a normal
# build and once with AddressSanitizer and UndefinedBehaviorSanitizer, and
# between the two fuzzes the WAV reader for 20 seconds and the settings
# readers for 25 seconds (libFuzzer, clang).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
hpd_install_dependencies "${HPD_PACKAGES[@]}" "${HPD_TEST_PACKAGES[@]}"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

run_suite() {
    local build=$1
    shift
    cmake -S "$root" -B "$build" -G Ninja "$@"
    cmake --build "$build" -j "$jobs"
    (cd "$build" && ctest --output-on-failure -j "$jobs")
}

echo "== Normal build"
run_suite "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== WAV reader fuzzing (libFuzzer with clang, 20 s)"
fuzz_build="$root/build-fuzz"
cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++
cmake --build "$fuzz_build" --target fuzz_wavfile fuzz_settings -j "$jobs"
fuzz_corpus=$(mktemp -d)
fuzz_log="$fuzz_build/fuzz_wavfile.log"
if ! "$fuzz_build/tests/fuzz_wavfile" -seed=5520 -max_total_time=20 -max_len=256 \
        -dict="$root/tests/audio/wavfile.dict" "$fuzz_corpus" >"$fuzz_log" 2>&1; then
    cat "$fuzz_log"
    rm -rf "$fuzz_corpus"
    exit 1
fi
rm -rf "$fuzz_corpus"
grep '^Done' "$fuzz_log"

echo "== Settings readers fuzzing (libFuzzer with clang, 25 s)"
fuzz_corpus=$(mktemp -d)
fuzz_log="$fuzz_build/fuzz_settings.log"
if ! LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
        "$fuzz_build/tests/fuzz_settings" -seed=5520 -max_total_time=25 -max_len=32768 \
        -timeout=20 -dict="$root/tests/shell/settings.dict" \
        -seed_inputs="$root/tests/shell/session.ini" "$fuzz_corpus" >"$fuzz_log" 2>&1; then
    cat "$fuzz_log"
    rm -rf "$fuzz_corpus"
    exit 1
fi
rm -rf "$fuzz_corpus"
grep '^Done' "$fuzz_log"

echo "== Sanitizer build (ASan + UBSan)"
run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DHPD_SANITIZE=ON
