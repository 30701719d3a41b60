# Sourced by the tool tests: failures counted, setuparc run with its output
# captured, and that output checked. The caller sets the array `setuparc`, the
# command that starts it (natively its path; for the Windows build the emulator
# and its arguments, then setuparc.exe).

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run WANT ARGS...: runs setuparc with ARGS; its output lands in out.txt and
# err.txt (without the CRs of Windows text mode). WANT is an exit status or
# "nonzero". stdin is the file $stdin_file names, else /dev/null, never a
# terminal; $setuparc_path, when set, is the PATH setuparc alone sees
# (setuparc must then be a program, not a shell function); $run_timeout, when
# set, the seconds it may take before timeout ends it (exit 124).
run() {
  local want=$1 status
  shift
  local command=("${setuparc[@]}")
  [[ -z ${setuparc_path:-} ]] || command=(env PATH="$setuparc_path" "${setuparc[@]}")
  [[ -z ${run_timeout:-} ]] || command=(timeout "$run_timeout" "${command[@]}")
  "${command[@]}" "$@" <"${stdin_file:-/dev/null}" >out.raw 2>err.raw
  status=$?
  tr -d '\r' <out.raw >out.txt
  tr -d '\r' <err.raw >err.txt
  if [[ $want == nonzero && $status == 0 ]] || [[ $want != nonzero && $status != "$want" ]]; then
    fail "setuparc $* exited $status, expected $want"
    sed 's/^/    stdout: /' out.txt >&2
    sed 's/^/    stderr: /' err.txt >&2
    return 1
  fi
}

# expect_in FILE TEXT: FILE (out.txt or err.txt of the last run) holds TEXT.
expect_in() {
  grep -qF -- "$2" "$1" || {
    fail "$1 of the last run lacks '$2'"
    sed 's/^/    /' "$1" >&2
  }
}

# finish TEXT: the test's end, TEXT when every check passed.
finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1"
}

# record_version: the version in setup.exe's version record (resources/setup.rc), the
# one source of the build's version, as "1.0.0.54".
record_version() {
  sed -n 's/^FILEVERSION *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1.\2.\3.\4/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../../resources/setup.rc"
}
