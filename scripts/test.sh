#!/usr/bin/env bash
# Builds and runs every test: native (linux), sanitizers (asan), Windows under Wine
# (windows), then a short fuzzing run of the archive reader (fuzz) when it exists.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=2
fuzz_seconds=30

step() { printf '\n=== %s\n' "$*"; }

step "dependencies"
bash scripts/install-deps.sh

for preset in linux asan windows; do
  step "$preset: configure, build, test"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

step "fuzz: configure"
cmake --preset fuzz
# Not grep -q: with pipefail, ninja killed by SIGPIPE would read as "no target".
if ninja -C build/fuzz -t targets all | grep '^fuzz_archive_reader:' >/dev/null; then
  step "fuzz: build and run fuzz_archive_reader for ${fuzz_seconds} s"
  cmake --build --preset fuzz -j "$jobs" --target fuzz_archive_reader
  # New inputs go to a corpus in the build folder and crash files next to it, so the
  # checked-in seeds under tests/fuzz/corpus stay as they are.
  mkdir -p build/fuzz/corpus build/fuzz/artifacts
  seeds=()
  [[ -d tests/fuzz/corpus ]] && seeds=(tests/fuzz/corpus)
  build/fuzz/tests/fuzz/fuzz_archive_reader -max_total_time="$fuzz_seconds" \
    -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus "${seeds[@]}"
else
  step "fuzz: no fuzz_archive_reader target yet, skipped"
fi

step "all tests passed"
