#!/usr/bin/env bash
# Makes a distribution of Zemrid-1 from two folders, in one command on a fresh machine:
# builds setup.exe (with its uninstaller) and the publisher's tool setuparc, then runs
#
#   setuparc dist [OPTIONS] PROGRAM_DIR DATA_DIR OUTDIR
#
# with this build's setup.exe. OPTIONS are setuparc dist's (--name, --description,
# --volume-size, --sign-pkcs12 FILE --sign-password-file FILE, ...): see
# `bash scripts/dist.sh --help`. The tool stays in build/windows/host-tools, for
# `setuparc verify OUTDIR` and the other commands.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

bash "$here/scripts/install-deps.sh" >&2
(
  cd "$here"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(nproc)" --target setup host_setuparc
) >&2
exec "$here/build/windows/host-tools/tools/setuparc/setuparc" dist "$@"
