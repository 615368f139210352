#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: once in a normal
# build and once with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
hpd_install_dependencies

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

echo "== Sanitizer build (ASan + UBSan)"
run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DHPD_SANITIZE=ON
