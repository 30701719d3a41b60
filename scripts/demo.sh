#!/usr/bin/env bash
# Builds the setup program and runs it on the built-in demo distribution: setup.exe,
# setup.txt and the archives setup.0 and setup.1 packed from demo content.
#
# With a display ($DISPLAY reachable) the window opens there under Wine; close it with
# "Çıkış". Without one it runs on a virtual display and the window is saved as a
# screenshot under build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8

bash scripts/install-deps.sh
for preset in linux windows; do
  cmake --preset "$preset" >/dev/null
done
cmake --build --preset linux -j 2 --target setuparc
cmake --build --preset windows -j 2 --target setup

setuparc=$PWD/build/linux/tools/setuparc/setuparc
demo=$PWD/build/demo
dist=$demo/dist
rm -rf "$dist"
mkdir -p "$dist" "$demo/content/program" "$demo/content/data"

# Stand-in content until the real program files are packed here.
printf 'Zemrid-1 program dosyaları (tanıtım)\r\n' >"$demo/content/program/okubeni.txt"
printf 'Bismillahirrahmanirrahim. Elhamdülillahi rabbil alemin.\r\n' \
  | iconv -f UTF-8 -t CP1254 >"$demo/content/data/fatiha.zmr"

cp build/windows/setup/setup.exe "$dist/"
# setup.txt is stored in the Turkish code page, as the program reads it.
printf 'Tam paket\r\nBu kurulum paketi, Zemrid-1 program dosyalarını, 27 tane metin dosyasını, 4 tane fihrist dosyasını içermektedir.\r\n' \
  | iconv -f UTF-8 -t CP1254 >"$dist/setup.txt"
"$setuparc" pack --title "Zemrid-1 program" "$dist/setup.0" "$demo/content/program"
"$setuparc" pack --title "Zemrid-1 veri" "$dist/setup.1" "$demo/content/data"
echo "demo distribution: $dist"
ls -l "$dist"

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  echo "starting setup.exe on $DISPLAY"
  ZEMRID_WINE_USE_DISPLAY=1 ZEMRID_WINE_ROOT=$PWD/build/windows/wine \
    cmake/wine-run.sh "$dist/setup.exe"
  exit 0
fi

# No display: a virtual one, and a screenshot of the window once it is up.
echo "no display: running setup.exe on a virtual display"
fifo=$(mktemp -u) && mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 5>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$fifo"
rm -f "$fifo"
export DISPLAY=:$number
ZEMRID_WINE_USE_DISPLAY=1 ZEMRID_WINE_ROOT=$PWD/build/windows/wine \
  cmake/wine-run.sh "$dist/setup.exe" &
setup=$!
stop() {
  kill "$setup" 2>/dev/null || true
  wait "$setup" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
# The first run makes the Wine prefix (about 10 s); then the window needs a moment.
shot=$demo/setup-window.png
for _ in $(seq 1 60); do
  sleep 1
  import -window root "$demo/screen.png" 2>/dev/null || continue
  # The desktop is black: anything else is the window.
  if [[ $(convert "$demo/screen.png" -trim -format '%w' info: 2>/dev/null) -ge 600 ]]; then
    sleep 2
    import -window root "$demo/screen.png"
    convert "$demo/screen.png" -trim +repage "$shot"
    rm -f "$demo/screen.png"
    echo "screenshot of the setup window: $shot"
    exit 0
  fi
done
echo "demo.sh: the setup window did not appear within a minute" >&2
exit 1
