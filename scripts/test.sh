#!/usr/bin/env bash
# The project's test command: installs what is missing, builds and tests the
# native build (plain and with sanitizers), fuzzes the random run of the whole
# program and the rasteriser for a minute, builds the native zuvo for X11
# desktops, runs its end-to-end checks on a virtual display (the program
# itself, then what real desktops do to it, then its StatusNotifierItem on a
# private session bus) and checks its install and package,
# then cross-builds zuvo.exe and runs the end-to-end tests under Wine: the
# smoke test, the silk effect, the nine cursor effects and the robustness
# checks.
set -euo pipefail
cd "$(dirname "$0")/.."

section() { printf '\n==== %s ====\n' "$*"; }

source scripts/install-deps.sh

section "Dependencies"
install_missing_packages

section "Native build"
cmake --preset native
cmake --build --preset native -j2

section "Native tests"
ctest --preset native

section "Sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake --preset asan
cmake --build --preset asan -j2

section "Sanitizer tests"
ctest --preset asan

section "Fuzzing the random run and the rasteriser (60 s)"
bash scripts/fuzz.sh 60

section "Native zuvo for X11 desktops"
cmake --preset linux
cmake --build --preset linux -j2

section "End-to-end native zuvo on X11"
bash tests/e2e/x11.sh build/linux

section "End-to-end native zuvo on X11 desktops: instances, remote displays, lockers"
bash tests/e2e/x11-desktops.sh build/linux

section "End-to-end native zuvo's StatusNotifierItem on a private session bus"
bash tests/e2e/sni.sh build/linux

section "Installing and packaging the native zuvo"
bash tests/e2e/install.sh build/linux

section "Windows cross build"
cmake --preset windows
cmake --build --preset windows -j2

section "End-to-end smoke under Wine"
bash tests/e2e/smoke.sh build/windows

section "End-to-end silk under Wine"
bash tests/e2e/silk.sh build/windows

section "End-to-end cursor effects under Wine"
bash tests/e2e/effects.sh build/windows

section "End-to-end robustness under Wine"
bash tests/e2e/robust.sh build/windows

section "All tests passed"
