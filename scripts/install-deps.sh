#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need, and any named as
# arguments, if any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++                      # native build
  clang libclang-rt-14-dev                   # fuzzing (libFuzzer) and its sanitizer runtimes
  googletest libgtest-dev                    # GoogleTest: sources for MinGW, prebuilt native
  zlib1g-dev
  g++-mingw-w64-x86-64 libz-mingw-w64-dev    # Windows cross build
  wine64 xvfb xauth x11-utils                # Windows tests under Wine on a virtual display
  imagemagick fonts-dejavu-core              # screenshots; DejaVu Sans stands in for Verdana
  python3
  git                                        # check-reproducible.sh builds a commit twice
  libdeflate-dev                             # the block codec; bench_limits measures it
  osslsigncode openssl                       # setuparc signs setup.exe; tests make a throwaway CA
)
# Callers may name more packages (scripts/bench.sh: the tools it compares and measures with).
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps.sh: missing Debian packages: ${missing[*]}" >&2
  echo "install-deps.sh: run as root, or: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "install-deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq </dev/null
# With recommends: Wine's fonts and X libraries (XRender, XRandR) come that way.
apt-get install -y -qq "${missing[@]}" </dev/null
