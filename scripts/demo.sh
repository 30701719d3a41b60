#!/usr/bin/env bash
# Builds the setup program and the demo distribution (build/windows/demo/dist: setup.exe,
# setup.txt and the archives setup.0 and setup.1) and runs setup.exe on it under Wine.
#
# With a display ($DISPLAY reachable) the window opens there: install, or close it with
# "Çıkış". When setup.exe ends, Wine's list of installed programs opens in the same prefix:
# "Zemrid-1 v2.0" and "Remove" run its uninstaller, as Settings > Apps does on Windows.
# Without a display, a walkthrough program installs on a virtual display as a user would:
# it clicks "Kur", answers the boxes and presses "TAMAM", saves a picture of each state
# under build/demo/, prints the installed tree, the shortcuts, the registry entries and the
# entry in the list of installed programs, then removes the installation through that entry
# and prints what is left. Either way the installation goes into a throwaway Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8

bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j 2 --target demo_distribution demo_walkthrough

dist=$PWD/build/windows/demo/dist
demo=$PWD/build/demo
echo "demo distribution: $dist"
ls -l "$dist"
export ZEMRID_WINE_ROOT=$PWD/build/windows/wine

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  echo "starting setup.exe on $DISPLAY; when it ends, Wine's list of installed programs opens"
  setup_exe="Z:${dist//\//\\}\\setup.exe"
  ZEMRID_WINE_USE_DISPLAY=1 cmake/wine-run.sh cmd /c start /wait '""' "$setup_exe" '&' uninstaller
  exit 0
fi

# No display: wine-run.sh gives the walkthrough a virtual display of its own, and setup.exe,
# which it starts, shares that display and prefix.
echo "no display: installing on a virtual display"
rm -rf "$demo"
mkdir -p "$demo"
cmake/wine-run.sh build/windows/tests/e2e/demo_walkthrough.exe "$dist" "$demo" </dev/null
