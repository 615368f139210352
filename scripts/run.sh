#!/usr/bin/env bash
# Builds the program and starts it. The program reads its icon from the
# working directory, so it starts in the build folder beside a copy of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
hpd_install_dependencies "${HPD_PACKAGES[@]}"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target hpd5520-kit-controller
cp "$root/talvik.ico" "$build/talvik.ico"
cd "$build"
exec ./src/hpd5520-kit-controller "$@"
