#!/usr/bin/env bash
# Builds and runs every test: native (linux), sanitizers (asan), Windows under Wine
# (windows), checks the programs are hardened and reproducible, then runs the fuzz targets'
# seeds and a short fuzzing run of each (fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=2
fuzz_seconds=20

step() { printf '\n=== %s\n' "$*"; }

step "dependencies"
bash scripts/install-deps.sh

for preset in linux asan windows; do
  step "$preset: configure, build, test"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

step "hardened programs: PIE, RELRO, stack protector, fortified calls, ASLR, DEP, imports"
bash scripts/check-binaries.sh build/linux/tools/setuparc/setuparc \
  build/windows/setup/program/setup.exe build/windows/setup/uninstaller/kaldir.exe \
  build/windows/tools/setuparc/setuparc.exe

step "reproducible programs: the commit built twice, in other folders, gives the same bytes"
bash scripts/check-reproducible.sh

step "fuzz: configure"
cmake --preset fuzz
# Written by tests/fuzz/CMakeLists.txt: every fuzz target, one a line.
mapfile -t fuzz_targets < build/fuzz/fuzz_targets.txt
step "fuzz: build ${fuzz_targets[*]}, run their seeds"
cmake --build --preset fuzz -j "$jobs" --target "${fuzz_targets[@]}"
ctest --test-dir build/fuzz -L fuzz -j "$jobs" --output-on-failure --no-tests=error
for target in "${fuzz_targets[@]}"; do
  step "fuzz: $target for ${fuzz_seconds} s"
  # New inputs go to a corpus in the build folder and crash files next to it, so the
  # checked-in seeds under tests/fuzz/corpus/<target> stay as they are.
  mkdir -p "build/fuzz/corpus/$target" "build/fuzz/artifacts/$target"
  "build/fuzz/tests/fuzz/$target" -max_total_time="$fuzz_seconds" \
    -artifact_prefix="build/fuzz/artifacts/$target/" "build/fuzz/corpus/$target" \
    "tests/fuzz/corpus/$target"
done

step "all tests passed"
