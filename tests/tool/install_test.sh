#!/usr/bin/env bash
# setuparc installed as a publisher installs it: `cmake --install` into a fresh
# prefix puts setuparc in PREFIX/bin, where it tells its version, and the
# setup.exe of the build in PREFIX/share/zemrid-setup, which dist then ships
# without being told, wherever the prefix is moved.
#
#   install_test.sh CMAKE BUILD_DIR version
#   install_test.sh CMAKE BUILD_DIR dist [SETUP_EXE]
#
# SETUP_EXE is the setup.exe the build was given (ZEMRID_BUILD_SETUP_EXE); without
# one, or when it is not there, the dist part has nothing to ship and exits 77
# (ctest's skip).
set -uo pipefail

if (($# < 3)); then
  echo "usage: $0 CMAKE BUILD_DIR version|dist [SETUP_EXE]" >&2
  exit 2
fi
cmake=$1 build=$(cd "$2" && pwd) part=$3 setup_exe=${4:-}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# As setuparc sees its own folder: links resolved.
work=$(pwd -P)

source "$here/tool_checks.sh"

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >install.log 2>&1 ||
  { fail "cmake --install failed: $(cat install.log)"; finish ""; }
setuparc=("$prefix/bin/setuparc")
[[ -x $prefix/bin/setuparc ]] || { fail "no setuparc in $prefix/bin"; finish ""; }

case $part in
  version)
    version=$(record_version)
    run 0 --version && expect_in out.txt "setuparc $version (Zemrid-1 v2.0)"
    run 0 verify --help && expect_in out.txt "Usage: setuparc verify"
    finish "install: setuparc $version installed in bin/"
    ;;
  dist)
    if [[ -z $setup_exe || ! -f $setup_exe ]]; then
      echo "SKIP: the build has no setup.exe to install (ZEMRID_BUILD_SETUP_EXE)"
      exit 77
    fi
    installed=share/zemrid-setup/setup.exe
    cmp -s "$setup_exe" "$prefix/$installed" || fail "$installed is not the build's setup.exe"

    mkdir prog data
    printf 'program\n' >prog/Zemrid1.exe
    printf '{\\rtf1 okubeni}\n' >prog/okubeni.rtf
    printf 'yardım\n' >prog/zemrid1.chm
    printf 'Fatiha\n' >data/fatiha.zmr
    # Moved elsewhere, the installation still finds its own setup.exe: the path is
    # taken from setuparc's folder, not fixed when it was built.
    mv "$prefix" moved
    setuparc=("$work/moved/bin/setuparc")
    if run 0 dist prog data out; then
      expect_in out.txt "setup.exe: from $work/moved/$installed,"
      run 0 verify out && expect_in out.txt "verify: OK"
    fi
    finish "install: dist ships the installed setup.exe"
    ;;
  *)
    echo "install_test.sh: no part '$part'" >&2
    exit 2
    ;;
esac
