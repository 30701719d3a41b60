#!/usr/bin/env bash
# A release signed by a throwaway authority, end to end: setuparc dist signs it
# (setup.exe and the uninstaller inside it), setup.exe installs it under Wine
# (the e2e case InstallTest.SignedReleaseWritesTheUninstallerItCarries, which
# copies the installed uninstaller out), and osslsigncode, natively, accepts
# the installed uninstaller with the authority and refuses the build's own.
#
#   signed_release_test.sh SETUPARC SETUP_EXE PROGRAM_DIR DATA_DIR KALDIR_EXE WINE_RUN SETUP_E2E
set -euo pipefail

if (($# != 7)); then
  echo "usage: $0 SETUPARC SETUP_EXE PROGRAM_DIR DATA_DIR KALDIR_EXE WINE_RUN SETUP_E2E" >&2
  exit 2
fi
setuparc=$1 setup_exe=$2 program_dir=$3 data_dir=$4 kaldir_exe=$5 wine_run=$6 setup_e2e=$7
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/signed-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

bash "$here/../tool/make_test_ca.sh" "$work/ca"
"$setuparc" dist --setup-exe "$setup_exe" --sign-pkcs12 "$work/ca/signer.p12" \
  --sign-password-file "$work/ca/password.txt" "$program_dir" "$data_dir" "$work/release" >/dev/null
"$setuparc" verify --ca-file "$work/ca/ca.pem" "$work/release" >/dev/null

ZEMRID_E2E_SIGNED_RELEASE="$work/release" ZEMRID_E2E_UNINSTALLER_COPY="$work/installed-kaldir.exe" \
  "$wine_run" "$setup_e2e" --gtest_filter=InstallTest.SignedReleaseWritesTheUninstallerItCarries
[[ -s $work/installed-kaldir.exe ]] || { echo "FAIL: no installed uninstaller was copied out" >&2; exit 1; }

if ! osslsigncode verify -CAfile "$work/ca/ca.pem" -in "$work/installed-kaldir.exe" >"$work/verify.txt" 2>&1; then
  cat "$work/verify.txt" >&2
  echo "FAIL: the installed uninstaller's signature is not valid" >&2
  exit 1
fi
# The check can fail: the build's own uninstaller carries no signature.
if osslsigncode verify -CAfile "$work/ca/ca.pem" -in "$kaldir_exe" >/dev/null 2>&1; then
  echo "FAIL: osslsigncode accepts the build's unsigned uninstaller" >&2
  exit 1
fi
echo "PASS: the installed uninstaller carries the release's signature"
