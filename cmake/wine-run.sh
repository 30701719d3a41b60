#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine in a throwaway prefix and returns its exit code.
# ctest uses it as the cross-compiling emulator.
#
#   wine-run.sh [--root DIR] program.exe [arguments...]
#
# DIR holds one initialised base prefix (DIR/base) and the per-run copies. It comes from
# ZEMRID_WINE_ROOT, else --root (the top CMakeLists passes <build>/wine), else <build>/wine
# of the build folder that holds the program or the working directory.
#
# The program sees a private Xvfb display, so windows work without a desktop and never
# pop up on one; ZEMRID_WINE_USE_DISPLAY=1 runs it on the caller's $DISPLAY instead.
set -euo pipefail

die() { echo "wine-run.sh: $*" >&2; exit 125; }

root=""
if [[ ${1:-} == --root ]]; then
  [[ $# -ge 2 ]] || die "--root needs a folder"
  root=$2
  shift 2
fi
[[ $# -ge 1 ]] || die "usage: wine-run.sh [--root DIR] program.exe [arguments...]"
find_build_dir() {
  local dir=$1
  while [[ $dir != / && ! -f $dir/CMakeCache.txt ]]; do dir=$(dirname "$dir"); done
  [[ -f $dir/CMakeCache.txt ]] && echo "$dir"
}
if [[ -n ${ZEMRID_WINE_ROOT:-} ]]; then
  root=$ZEMRID_WINE_ROOT
elif [[ -z $root ]]; then
  build=$(find_build_dir "$(cd "$(dirname "$1")" 2>/dev/null && pwd || echo /)" ||
          find_build_dir "$PWD") ||
    die "neither $1 nor $PWD is in a build folder; set ZEMRID_WINE_ROOT"
  root=$build/wine
fi
mkdir -p "$root"
root=$(cd "$root" && pwd)

# Debian's wine64 loader lives in Wine's library folder, off PATH; the `wine` wrapper
# belongs to another package and looks for the 32-bit loader first.
wine64=$(command -v wine64 || true)
[[ -n $wine64 ]] || wine64=/usr/lib/wine/wine64
[[ -x $wine64 ]] || wine64=$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || true)
[[ -n $wine64 && -x $wine64 ]] || die "64-bit Wine not found (Debian package wine64)"
wineserver=""
for candidate in "$(dirname "$wine64")/wineserver64" "$(dirname "$wine64")/wineserver" \
                 "$(command -v wineserver || true)"; do
  if [[ -n $candidate && -x $candidate ]]; then wineserver=$candidate; break; fi
done
[[ -n $wineserver ]] || die "wineserver not found"
export WINESERVER=$wineserver

# No Mono/Gecko prompts, no menu entries written to the host.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# File times under drive_c follow the TZ of the wine process.
export TZ=${TZ:-UTC}
# Non-ASCII command-line arguments only reach the program with a UTF-8 LC_CTYPE.
if [[ $(locale charmap 2>/dev/null) != UTF-8 ]]; then
  export LC_ALL=C.UTF-8
  export LC_CTYPE=C.UTF-8
fi
unset WINEARCH

# Stops a run folder's wineserver and Xvfb, and deletes the folder.
remove_run() {
  local pid
  if [[ -d $1/prefix ]]; then
    TMPDIR=$1/tmp WINEPREFIX=$1/prefix "$wineserver" -k 2>/dev/null || true
  fi
  pid=$(cat "$1/xvfb.pid" 2>/dev/null || true)
  if [[ -n $pid && $(cat "/proc/$pid/comm" 2>/dev/null) == Xvfb ]]; then
    kill "$pid" 2>/dev/null || true
  fi
  rm -rf "$1" 2>/dev/null || true
}

# Run folders of killed runs (a ctest timeout) hold a large prefix: remove them.
for stale in "$root"/run.*; do
  [[ -d $stale ]] || continue
  pid=${stale#"$root"/run.}
  kill -0 "${pid%%.*}" 2>/dev/null || remove_run "$stale"
done

# This run's folder: the prefix, and TMPDIR, where Debian's wineserver leaves a folder per
# prefix that would otherwise pile up in /tmp.
run=$(mktemp -d "$root/run.$$.XXXXXX")
mkdir "$run/tmp"
export TMPDIR=$run/tmp
xvfb_pid=""
# shellcheck disable=SC2317  # reached through the EXIT trap
cleanup() {
  remove_run "$run"
  [[ -z $xvfb_pid ]] || wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_xvfb() {
  local fifo display
  fifo=$run/display
  mkfifo "$fifo"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 5>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  echo "$xvfb_pid" >"$run/xvfb.pid"
  read -r display <"$fifo" || true
  rm -f "$fifo"
  [[ -n $display ]] || die "Xvfb did not start"
  export DISPLAY=:$display
}
if [[ ${ZEMRID_WINE_USE_DISPLAY:-0} != 1 ]]; then
  if command -v Xvfb >/dev/null; then
    start_xvfb
  else
    echo "wine-run.sh: Xvfb not found, running without a display" >&2
    unset DISPLAY
  fi
fi

# The base prefix is rebuilt when this script (its registry settings) or Wine changes.
stamp="$(sha256sum <"${BASH_SOURCE[0]}" | cut -c1-16) $("$wine64" --version)"

init_base() {
  local new=$root/base.new.$$ log=$root/base-init.log
  rm -rf "$root/base" "$root"/base.new.*
  in_new() { WINEPREFIX=$new "$@" >>"$log" 2>&1 || die "'$*' failed, see $log"; }
  : >"$log"
  in_new "$wine64" wineboot -i
  # No window manager under Xvfb: without this, focus stays on a closed message box and
  # Wine draws no captions.
  in_new "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
  # Wine has no Verdana, which the window's layouts use.
  in_new "$wine64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Verdana \
    /t REG_SZ /d 'DejaVu Sans' /f
  # A crashing program must fail its test, not wait for a click on winedbg's dialog.
  in_new "$wine64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD \
    /d 0 /f
  # As on 64-bit Windows, a 32-bit program's "ProgramFilesDir" is "Program Files (x86)";
  # a prefix of the 64-bit loader alone lacks it.
  in_new "$wine64" reg add 'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion' \
    /v ProgramFilesDir /t REG_SZ /d 'C:\Program Files (x86)' /f
  mkdir -p "$new/drive_c/Program Files (x86)"
  # Wine links the user's Desktop, Documents, ... to the Linux home: a program
  # under test would write shortcuts into the host's home. Real folders instead.
  local link
  for link in "$new"/drive_c/users/*/*; do
    if [[ -L $link ]]; then
      rm "$link" && mkdir "$link" || die "cannot replace the link $link"
    fi
  done
  # This Wine does not find its own fonts (Tahoma, Marlett for the caption buttons'
  # glyphs) in its data folder; the prefix's font folder is searched.
  local wine_fonts=/usr/share/wine/fonts
  if [[ -d $wine_fonts ]]; then
    cp "$wine_fonts"/*.ttf "$new/drive_c/windows/Fonts/" || die "cannot copy Wine's fonts"
  fi
  # Stop the prefix so that its registry is on disk before it is copied.
  in_new "$wineserver" -k
  in_new "$wineserver" -w
  grep -q '^"Managed"="N"' "$new/user.reg" || die "registry settings missing in $new"
  echo "$stamp" >"$new/.zemrid-stamp"
  mv "$new" "$root/base"
}

# Parallel ctest jobs: one initialises the base, the others wait, then all copy it.
exec 9>"$root/base.lock"
flock -x 9
if [[ $(cat "$root/base/.zemrid-stamp" 2>/dev/null) != "$stamp" ]]; then
  init_base
fi
flock -s 9
cp -a "$root/base" "$run/prefix"
flock -u 9
exec 9>&-

# In the background so that a TERM (ctest's timeout) is handled at once: the trap stops the
# whole prefix. The explicit <&0 keeps the caller's stdin, which & would replace.
WINEPREFIX=$run/prefix "$wine64" "$@" <&0 &
set +e
wait $!
status=$?
set -e
exit "$status"
