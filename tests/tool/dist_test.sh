#!/usr/bin/env bash
# setuparc dist and verify from the outside: a whole distribution from two
# folders, what dist refuses before it writes anything, what verify catches,
# and signing with a throwaway certificate.
#
#   dist_test.sh [--pe FILE] COMMAND...
#
# COMMAND starts setuparc (natively its path; for the Windows build the
# emulator and its arguments, then setuparc.exe). FILE is a real Windows
# program to ship and sign; without it a PE header stands in and the signing
# checks are skipped.
set -uo pipefail

pe=""
if [[ ${1:-} == --pe ]]; then
  pe=$(realpath "$2")
  shift 2
fi
if (($# < 1)); then
  echo "usage: $0 [--pe FILE] COMMAND..." >&2
  exit 2
fi
setuparc=("$@")
wine=0
[[ ${setuparc[-1]} == *.exe ]] && wine=1
here=$(cd "$(dirname "$0")" && pwd)

export TZ=UTC
work=$(mktemp -d "${TMPDIR:-/tmp}/dist-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

source "$here/tool_checks.sh"

# ---- the sources ---------------------------------------------------------------

# A stand-in for setup.exe: a real program when given, else just a PE header.
if [[ -n $pe ]]; then
  cp "$pe" setup.exe
else
  {
    printf 'MZ'
    head -c 58 /dev/zero
    printf '\x40\x00\x00\x00'     # e_lfanew: the PE header at 0x40
    printf 'PE\x00\x00\x64\x86'   # x86-64
    head -c 14 /dev/zero
    printf '\xf0\x00\x22\x00'     # a 240-byte optional header; an executable
    printf '\x0b\x02'             # PE32+, no data directories: not signed
    head -c 238 /dev/zero
  } >setup.exe
fi

make_sources() {
  rm -rf prog data
  mkdir prog data
  head -c 30000 /dev/urandom >prog/Zemrid1.exe
  printf '{\\rtf1 okubeni}\n' >prog/okubeni.rtf
  printf 'yardım\n' >prog/zemrid1.chm
  printf 'Fatiha\n' >"data/fatiha.zmr"
  printf 'İnşirah\n' >"data/inşirah.zmr"
  printf 'Sûreler\n' >"data/sûreler.fhr"
  head -c 90000 /dev/urandom >"data/büyük veri.dat"
  touch -d '2020-02-02 02:02:02' prog/* data/*
}
make_sources

name='Deneme paketi: ğüşıöç İĞÜŞÖÇ'
description='Bu paket, sınama için Türkçe harflerle yazılmış bir açıklama taşır.'

# ---- a whole distribution --------------------------------------------------------

if run 0 dist --name "$name" --description "$description" --volume-size 20000 \
  --setup-exe setup.exe prog data out; then
  expect_in out.txt "setup.0: 3 files"
  expect_in out.txt "setup.1: 4 files"
  expect_in out.txt "written in"
fi
ls out >listing.txt
for file in setup.exe setup.txt setup.0 setup.002 setup.1 setup.101 setup.102 SHA256SUMS; do
  grep -qx "$file" listing.txt || fail "out/ lacks $file (it holds: $(tr '\n' ' ' <listing.txt))"
done
grep -q '^setup\.1[0-9][0-9]$' listing.txt || fail "setup.1's volumes are not numbered from 101"
cmp -s setup.exe out/setup.exe || fail "out/setup.exe is not the setup.exe given"
printf '%s\r\n%s\r\n' "$name" "$description" | iconv -f UTF-8 -t CP1254 >expected.txt
cmp -s expected.txt out/setup.txt || fail "setup.txt is not the two lines in Windows-1254 with CR LF"
(cd out && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS fails"
[[ $(wc -l <out/SHA256SUMS) == $(($(ls out | wc -l) - 1)) ]] ||
  fail "SHA256SUMS does not list every other file"

if run 0 verify out; then
  expect_in out.txt "PASS  setup.txt: \"$name\" / \"$description\""
  expect_in out.txt "PASS  setup.1: 4 files in"
  expect_in out.txt "PASS  volumes: none read by both"
  expect_in out.txt "PASS  setup.0: holds Zemrid1.exe, okubeni.rtf, zemrid1.chm"
  expect_in out.txt "PASS  SHA256SUMS:"
  expect_in out.txt "SKIP  signature: not signed: authenticity not checked"
  expect_in out.txt "verify: OK"
  ! grep -q '^FAIL' out.txt || fail "verify printed a FAIL for a sound distribution"
fi

# The same inputs, the same bytes.
run 0 dist --name "$name" --description "$description" --volume-size 20000 \
  --setup-exe setup.exe prog data again
for file in $(ls out); do
  cmp -s "out/$file" "again/$file" || fail "a second dist wrote another $file"
done

# The installation's names of the program files may come in any case.
mv prog/okubeni.rtf prog/OKUBENI.RTF
run 0 dist --setup-exe setup.exe prog data anycase && expect_in out.txt "setup.0: 3 files"
make_sources

# ---- what dist refuses before it writes anything ----------------------------------

# no_partial WHAT: no release folder of a failed dist is left beside its OUTDIR.
no_partial() {
  local left
  left=$(find . -maxdepth 1 -name '.*.partial-*')
  [[ -z $left ]] || fail "$1: left $left behind"
  rm -rf ./.*.partial-*
}

# refuse WHAT MESSAGE DIST-ARGS...: dist fails naming the cause and leaves no
# refused/ folder behind. The sources are made afresh for each row.
refuse() {
  local what=$1 message=$2
  shift 2
  if run 1 dist --setup-exe setup.exe "$@"; then
    expect_in err.txt "$message"
    expect_in err.txt "nothing was written"
  fi
  [[ ! -e refused ]] || fail "$what: a refused dist left refused/ behind"
  no_partial "$what"
  rm -rf refused
  make_sources
}

refuse "name outside the code page" "the name has a character Windows-1254 cannot hold" \
  --name 'Пакет' prog data refused
refuse "line break in the description" "the description holds a line break" \
  --description $'iki\nsatır' prog data refused
refuse "Ctrl-Z in the name" "the name holds byte 26" --name $'a\x1ab' prog data refused
mkdir prog/alt
refuse "folder in the program folder" "a folder; the installation restores files only" \
  prog data refused
printf x >data/Fatiha.zmr
refuse "same name in another case" "Windows takes it for the same file as" prog data refused
# Windows takes ı for neither I nor i, so these are two files.
printf x >data/kıble.zmr
printf y >data/KIBLE.zmr
run 0 dist --setup-exe setup.exe prog data dotless && expect_in out.txt "setup.1: 6 files"
rm -rf dotless
make_sources
printf x >data/nul.zmr
refuse "device name" "is the name of a device" prog data refused
printf x >prog/_calisma
refuse "a working folder's name" "a name the installation uses itself" prog data refused
rm prog/_calisma
rm prog/zemrid1.chm
refuse "program file missing" "zemrid1.chm is missing" prog data refused
if ((!wine)); then
  # Names only Linux can make.
  printf x >'data/sonu.'
  refuse "trailing dot" "ends in a dot or a space" prog data refused
  printf x >"data/$(printf 'Ж')".zmr
  refuse "name outside the code page" "has no Windows-1254 form" prog data refused
  printf x >'data/a:b'
  refuse "colon in a name" "holds a character Windows does not allow" prog data refused
  ln -s ../prog/okubeni.rtf data/link.zmr
  refuse "link" "a link; a distribution holds plain files only" prog data refused
fi
printf 'not a program' >notpe.exe
refuse "setup.exe not a program" "does not start as a program" --setup-exe notpe.exe \
  prog data refused
# More volumes than setup.0's numbers (2-100) allow: refused while packing,
# and what was written meanwhile goes again.
head -c 300000 /dev/urandom >prog/Zemrid1.exe
refuse "too many volumes" "needs more continuation volumes than the numbers 2 to 100" \
  --level none --volume-size 2000 prog data refused
# An empty OUTDIR is allowed, and replaced by the release.
mkdir empty-out
run 0 dist --setup-exe setup.exe prog data empty-out && [[ -e empty-out/SHA256SUMS ]] ||
  fail "dist into an empty OUTDIR wrote no release there"
no_partial "dist into an empty OUTDIR"
mkdir refused-full && printf x >refused-full/old.txt
run 1 dist --setup-exe setup.exe prog data refused-full && expect_in err.txt "not empty"
[[ $(ls refused-full) == old.txt ]] || fail "dist wrote into a non-empty OUTDIR"

run 2 dist prog data && expect_in err.txt "dist takes PROGRAM_DIR DATA_DIR OUTDIR"
run 2 dist --sign-pkcs12 x.p12 prog data refused &&
  expect_in err.txt "--sign-pkcs12 and --sign-password-file go together"
run 2 dist --volume-size lots prog data refused && expect_in err.txt "--volume-size takes"

# ---- what verify catches ------------------------------------------------------------

# broken WHAT MESSAGE: verify of bad/ fails naming the cause.
broken() {
  if run 1 verify bad; then
    expect_in out.txt "$2"
    expect_in out.txt "verify: FAILED"
  fi
  rm -rf bad
  cp -a out bad
}
cp -a out bad
printf '\x01' | dd of=bad/setup.exe bs=1 seek=300 conv=notrunc status=none
broken "changed byte" "FAIL  SHA256SUMS: setup.exe does not match its sum"
rm bad/setup.102
broken "missing volume" "FAIL  setup.1:"
truncate -s -100 bad/setup.1
broken "truncated archive" "FAIL  setup.1:"
first=$(head -c 1 bad/SHA256SUMS)
sed -i "1s/^./$([[ $first == 0 ]] && echo 1 || echo 0)/" bad/SHA256SUMS
broken "changed sum" "does not match its sum"
"${setuparc[@]}" pack --volume-size 20000 bad/setup.1 data >/dev/null 2>&1 </dev/null
# setup.1 packed with setup.0's numbers overwrites setup.0's volumes.
broken "volumes shared" "FAIL  "
"${setuparc[@]}" pack bad/setup.0 prog/okubeni.rtf >/dev/null 2>&1 </dev/null
rm -f bad/setup.0??
broken "program file missing" "FAIL  setup.0: lacks Zemrid1.exe, zemrid1.chm"
rm bad/setup.exe
broken "no setup.exe" "FAIL  setup.exe:"
run 2 verify && expect_in err.txt "verify takes one DIST folder"

# ---- pack's first volume number ----------------------------------------------------

mkdir numbered
if run 0 pack --volume-size 20000 --first-volume 101 numbered/setup.1 data; then
  [[ $(ls numbered | head -3 | tr '\n' ' ') == "setup.1 setup.101 setup.102 " ]] ||
    fail "pack --first-volume 101 wrote $(ls numbered | tr '\n' ' ')"
fi
run 2 pack --first-volume 1000 numbered/x.1 data && expect_in err.txt "--first-volume takes"

# ---- signing --------------------------------------------------------------------

if ((wine)); then
  echo "signing: not under Wine (osslsigncode is a Linux program here)"
elif [[ -z $pe ]]; then
  echo "signing: skipped, no Windows program to sign (--pe)"
elif ! command -v osslsigncode >/dev/null || ! command -v openssl >/dev/null; then
  fail "signing: osslsigncode or openssl missing (scripts/install-deps.sh installs them)"
else
  bash "$here/make_test_ca.sh" ca >/dev/null 2>&1 || fail "make_test_ca.sh failed"
  if run 0 dist --sign-pkcs12 ca/signer.p12 --sign-password-file ca/password.txt \
    --setup-exe setup.exe prog data signed; then
    expect_in out.txt "signed with ca/signer.p12"
  fi
  osslsigncode verify -CAfile ca/ca.pem -in signed/setup.exe >verify.txt 2>&1 ||
    fail "osslsigncode verify rejects the signed setup.exe: $(cat verify.txt)"
  (cd signed && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match after signing"
  if run 0 verify --ca-file ca/ca.pem signed; then
    expect_in out.txt "PASS  signature: valid"
  fi
  # The password from standard input.
  stdin_file=ca/password.txt run 0 dist --sign-pkcs12 ca/signer.p12 --sign-password-file - \
    --setup-exe setup.exe prog data signed-stdin
  # A wrong password: nothing is left.
  printf 'yanlış\n' >wrong.txt
  run 1 dist --sign-pkcs12 ca/signer.p12 --sign-password-file wrong.txt \
    --setup-exe setup.exe prog data refused
  [[ ! -e refused ]] || fail "a failed signing left refused/ behind"
  no_partial "a failed signing"
  # An untrusted key whose description is osslsigncode's words for an unsigned
  # file: the exit status decides, so it fails.
  bash "$here/make_test_ca.sh" other >/dev/null 2>&1 || fail "make_test_ca.sh failed"
  cp -a signed liar
  osslsigncode sign -pkcs12 other/signer.p12 -readpass other/password.txt -h sha256 \
    -n "No signature found" -in setup.exe -out liar/setup.exe.new >/dev/null 2>&1 ||
    fail "osslsigncode could not sign with the other key"
  mv liar/setup.exe.new liar/setup.exe
  (cd liar && sha256sum $(ls | grep -v SHA256SUMS) >SHA256SUMS)
  if run 1 verify --ca-file ca/ca.pem liar; then
    expect_in out.txt "FAIL  signature:"
    expect_in out.txt "verify: FAILED"
    ! grep -q '^SKIP  signature' out.txt || fail "a signature saying \"No signature found\" was skipped"
  fi
  # A changed byte breaks the signature.
  cp -a signed bad-signed
  # A byte in the middle of the code: the header, and with it the signature's
  # place, stays as it was.
  printf '\x01' | dd of=bad-signed/setup.exe bs=1 seek=$(($(stat -c %s bad-signed/setup.exe) / 2)) \
    conv=notrunc status=none
  run 1 verify --ca-file ca/ca.pem bad-signed && expect_in out.txt "FAIL  signature:"
  # Without osslsigncode the error names the package.
  setuparc_path=/nonexistent run 1 dist --sign-pkcs12 ca/signer.p12 --sign-password-file ca/password.txt \
    --setup-exe setup.exe prog data refused && expect_in err.txt "osslsigncode"
  [[ ! -e refused ]] || fail "dist without osslsigncode left refused/ behind"

  # Stand-ins for osslsigncode: none of them contacts anything.
  mkdir -p standin/refusing standin/slow
  # Every time-stamping service refuses; the arguments are written down.
  cat >standin/refusing/osslsigncode <<'SH'
#!/bin/sh
printf '%s\n' "$@" >"$STANDIN_LOG"
printf 'Failed to get timestamp: 503 \033[2Jbusy\nFailed\n'
exit 1
SH
  # Reads the password, tells whether it came through a pipe, then waits to
  # be interrupted.
  cat >standin/slow/osslsigncode <<'SH'
#!/bin/sh
while [ $# -gt 1 ]; do
  if [ "$1" = -readpass ]; then
    kind=file
    [ -p "$2" ] && kind=pipe
    cmp -s "$2" "$STANDIN_PASSWORD" && kind="$kind, password right"
  fi
  shift
done
echo "$kind" >"$STANDIN_LOG.tmp" && mv "$STANDIN_LOG.tmp" "$STANDIN_LOG"
exec sleep 60
SH
  chmod +x standin/*/osslsigncode

  # --timestamp-url, given twice, becomes two -ts in the order given, and a
  # refusal fails the signing with the answer, its control characters escaped.
  STANDIN_LOG=$work/ts-arguments.txt setuparc_path=$work/standin/refusing:$PATH \
    run 1 dist --sign-pkcs12 ca/signer.p12 --sign-password-file ca/password.txt \
    --timestamp-url http://tsa-b.invalid/ --timestamp-url http://tsa-a.invalid/ \
    --setup-exe setup.exe prog data refused && {
    expect_in err.txt "Failed to get timestamp: 503 ?[2Jbusy"
    expect_in err.txt "nothing was written"
  }
  [[ $(grep -A1 -x -- -ts ts-arguments.txt | grep -v -x -e -ts -e --) == \
    $'http://tsa-b.invalid/\nhttp://tsa-a.invalid/' ]] ||
    fail "-ts is not each --timestamp-url in order: $(tr '\n' ' ' <ts-arguments.txt)"
  [[ ! -e refused ]] || fail "a refused timestamp left refused/ behind"
  no_partial "a refused timestamp"

  # Interrupted while osslsigncode signs: no OUTDIR, nothing beside it, and
  # the typed password in no file.
  password=$(cat ca/password.txt)
  for signal in TERM INT; do
    mkdir "tmp-$signal"
    log=$work/slow-$signal.txt
    # A background job of a script starts with SIGINT ignored: give it back.
    TMPDIR=$work/tmp-$signal STANDIN_LOG=$log STANDIN_PASSWORD=$work/ca/password.txt \
      PATH=$work/standin/slow:$PATH env --default-signal=INT "${setuparc[@]}" dist \
      --sign-pkcs12 ca/signer.p12 --sign-password-file - --setup-exe setup.exe prog data \
      interrupted <ca/password.txt >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 200); do
      [[ -e $log ]] && break
      sleep 0.1
    done
    [[ -e $log ]] || fail "SIG$signal: the stand-in osslsigncode never started"
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    [[ $status == $((128 + $(kill -l "$signal"))) ]] ||
      fail "SIG$signal: dist ended with $status, not by the signal"
    [[ $(cat "$log" 2>/dev/null) == "pipe, password right" ]] ||
      fail "SIG$signal: osslsigncode got the password as: $(cat "$log" 2>/dev/null)"
    [[ ! -e interrupted ]] || fail "SIG$signal: an interrupted dist left interrupted/"
    no_partial "SIG$signal"
    [[ -z $(ls -A "tmp-$signal") ]] || fail "SIG$signal: left $(ls -A "tmp-$signal") in TMPDIR"
    holders=$(grep -rlF -- "$password" . | grep -v -x -e ./ca/password.txt -e ./ca/signer.p12)
    [[ -z $holders ]] || fail "SIG$signal: the password is in $holders"
  done
fi

run 0 dist --help && expect_in out.txt "Usage: setuparc dist"
run 0 verify --help && expect_in out.txt "Usage: setuparc verify"

finish "dist and verify: all checks passed"
