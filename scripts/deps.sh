#!/usr/bin/env bash
# The Debian packages that building and running need, and those that only
# the tests and benchmarks add. Sourced by run.sh and test.sh, which pass
# the lists they need to hpd_install_dependencies.
HPD_PACKAGES=(
    cmake ninja-build g++
    qtbase5-dev libqt5serialport5-dev qtmultimedia5-dev libqt5multimedia5-plugins
    fonts-dejavu-core
)
HPD_TEST_PACKAGES=(
    # the fuzzers and the sanitizer build
    clang libclang-rt-14-dev
    # bench_audio's paced stand-in for the kit's audio device
    pulseaudio libasound2-plugins
)

hpd_install_dependencies() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}
