#!/usr/bin/env bash
# setuparc dist and verify from the outside: a whole distribution from two
# folders, the manifest setup.exe carries, what dist refuses before it writes
# anything, what verify catches, and signing with a throwaway certificate.
#
#   dist_test.sh [--pe FILE] COMMAND...
#
# COMMAND starts setuparc (natively its path; for the Windows build the
# emulator and its arguments, then setuparc.exe). FILE is the setup.exe to
# ship, with the spaces for the manifest and the uninstaller; without it
# nothing can be shipped and the test says SKIP. osslsigncode and openssl
# run on this machine; setuparc.exe under Wine has no osslsigncode to sign
# with, so there dist signs natively only.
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

if [[ -z $pe ]]; then
  echo "SKIP: dist and verify: no setup.exe with the release spaces to ship (--pe)"
  exit 0
fi
cp "$pe" setup.exe
# A setup.exe of an older build: a PE header and no resources.
{
  printf 'MZ'
  head -c 58 /dev/zero
  printf '\x40\x00\x00\x00'     # e_lfanew: the PE header at 0x40
  printf 'PE\x00\x00\x64\x86'   # x86-64
  head -c 14 /dev/zero
  printf '\xf0\x00\x22\x00'     # a 240-byte optional header; an executable
  printf '\x0b\x02'             # PE32+, no data directories: not signed
  head -c 238 /dev/zero
} >old-setup.exe

# The program's own code holds the words of the spaces too: each space is
# found by what follows them, grep -z reading across line ends.
# found_at EXE PATTERN: the offset of the first match of the Perl PATTERN.
found_at() {
  LC_ALL=C grep -zaboP "$2" "$1" | tr '\0' '\n' | head -1 | cut -d: -f1
}
# manifest_of EXE: the "<sha256>  <name>" lines of the manifest in EXE.
manifest_of() {
  LC_ALL=C grep -zaoP '(?<=Zemrid-1 release manifest 1\n)([0-9a-f]{64}  [^\n]+\n)*(?=end\n)' "$1" |
    tr -d '\0'
}
# uninstaller_of EXE OUT: the program in EXE's uninstaller space, written to OUT.
uninstaller_of() {
  local match at length
  match=$(LC_ALL=C grep -zaboP 'KALDIR [0-9]{8}(?=\nMZ)' "$1" | tr '\0' '\n' | head -1)
  at=${match%%:*}
  length=$((10#${match##* }))
  tail -c +$((at + 16 + 1)) "$1" | head -c "$length" >"$2"
}
# resum DIR: SHA256SUMS made anew, as anyone can.
resum() {
  (cd "$1" && sha256sum $(ls | grep -vx SHA256SUMS) >SHA256SUMS)
}
have_signer=0
command -v osslsigncode >/dev/null && command -v openssl >/dev/null && have_signer=1
((have_signer)) || fail "osslsigncode or openssl missing (scripts/install-deps.sh installs them)"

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
# setup.exe is the one given but for the manifest in its space and the checksum.
manifest_at=$(found_at setup.exe 'Zemrid-1 release manifest: none\n {64}')
[[ -n $manifest_at ]] || fail "the setup.exe given has no empty manifest space"
checksum_at=$(($(od -An -tu4 -j60 -N4 setup.exe | tr -d ' ') + 24 + 64))
[[ $(stat -c %s setup.exe) == $(stat -c %s out/setup.exe) ]] ||
  fail "out/setup.exe is not as long as the setup.exe given"
outside=$(cmp -l setup.exe out/setup.exe | awk -v m="$manifest_at" -v c="$checksum_at" \
  '{ at = $1 - 1; if (!((at >= m && at < m + 81920) || (at >= c && at < c + 4))) print at }' |
  head -3)
[[ -z $outside ]] || fail "out/setup.exe differs from the one given outside its manifest: at $outside"
# The manifest: setup.txt, then every volume as written, each with its sum.
manifest_of out/setup.exe >manifest.txt
named="setup.txt setup.0 $(ls out | grep -x 'setup\.0[0-9][0-9]' | tr '\n' ' ')"
named+="setup.1 $(ls out | grep -x 'setup\.1[0-9][0-9]' | tr '\n' ' ')"
[[ $(awk '{ print $2 }' manifest.txt | tr '\n' ' ') == "$named" ]] ||
  fail "the manifest names $(awk '{ print $2 }' manifest.txt | tr '\n' ' '), not $named"
(cd out && sha256sum --quiet -c ../manifest.txt) || fail "the manifest does not match the files"
# Unsigned, the uninstaller inside is the one given.
uninstaller_of setup.exe given-kaldir.exe
uninstaller_of out/setup.exe out-kaldir.exe
[[ -s given-kaldir.exe ]] && cmp -s given-kaldir.exe out-kaldir.exe ||
  fail "the uninstaller in out/setup.exe is not the one given"
# The checksum is made anew, as Windows computes it: the file's 16-bit words (the field
# itself as zero) added with the carry folded back after each, plus the file's length.
# Not osslsigncode's verdict: it folds its 32-bit sum losing a carry, and for some files
# reports a checksum one less than Windows'.
((checksum_at % 2 == 0)) || fail "the checksum field is not on a word boundary"
written_checksum=$(od -An -tu4 -j"$checksum_at" -N4 out/setup.exe | tr -d ' ')
windows_checksum=$(od -An -v -w2 -tu2 out/setup.exe |
  awk -v field=$((checksum_at / 2)) -v size="$(stat -c %s out/setup.exe)" '
    { word = (NR - 1 == field || NR - 1 == field + 1) ? 0 : $1 + 0
      sum += word; if (sum > 65535) sum = sum % 65536 + int(sum / 65536) }
    END { sum = sum % 65536 + int(sum / 65536); print sum + size }')
[[ $written_checksum == "$windows_checksum" ]] ||
  fail "out/setup.exe's PE checksum is not made anew: $written_checksum, not $windows_checksum"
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
  expect_in out.txt "PASS  manifest: $(wc -l <manifest.txt) files match (setup.txt, setup.0, setup.002, setup.1, setup.101, setup.102, "
  expect_in out.txt "SKIP  signature: not signed: authenticity not checked"
  expect_in out.txt "verify: OK; not signed: authenticity not checked"
  ! grep -q '^FAIL' out.txt || fail "verify printed a FAIL for a sound distribution"
fi

# The same inputs, the same bytes.
run 0 dist --name "$name" --description "$description" --volume-size 20000 \
  --setup-exe setup.exe prog data again
for file in $(ls out); do
  cmp -s "out/$file" "again/$file" || fail "a second dist wrote another $file"
done

# A second release of other files, with as many volumes.
make_sources
run 0 dist --volume-size 20000 --setup-exe setup.exe prog data other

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
  # A FIFO would hold the read of setup.exe for ever: refused at once.
  mkfifo fifo.exe
  run_timeout=10 refuse "setup.exe a FIFO" "It is not a plain file" --setup-exe fifo.exe \
    prog data refused
fi
refuse "setup.exe of an older build" \
  "it has no space for the release manifest (resource ZEMRIDSUMS): it comes from an older build" \
  --setup-exe old-setup.exe prog data refused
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

# broken WHAT MESSAGE...: verify of bad/ fails naming the cause.
broken() {
  shift
  if run 1 verify bad; then
    for message; do expect_in out.txt "$message"; done
    expect_in out.txt "verify: FAILED"
  fi
  rm -rf bad
  cp -a out bad
}
cp -a out bad
printf '\x01' | dd of=bad/setup.exe bs=1 seek=300 conv=notrunc status=none
broken "changed byte" "FAIL  SHA256SUMS: setup.exe does not match its sum"
rm bad/setup.102
broken "missing volume" "FAIL  setup.1:" "FAIL  manifest: setup.102 is named but missing"
# SHA256SUMS made anew beside each change: only the manifest in setup.exe
# holds the files to what dist wrote.
printf 'Sahte paket\r\nBaşka bir açıklama\r\n' | iconv -f UTF-8 -t CP1254 >bad/setup.txt
resum bad
broken "changed setup.txt" "FAIL  manifest: setup.txt does not match its sum"
"${setuparc[@]}" pack --volume-size 20000 --first-volume 101 bad/setup.1 data >/dev/null 2>&1 </dev/null
resum bad
broken "repacked setup.1" "FAIL  manifest: setup.1 does not match its sum"
rm bad/setup.1*
"${setuparc[@]}" pack --volume-size 10000 --first-volume 101 bad/setup.1 data >/dev/null 2>&1 </dev/null
extra=$(ls bad | grep -x 'setup\.1[0-9][0-9]' | tail -1)
[[ $extra > $(ls out | grep -x 'setup\.1[0-9][0-9]' | tail -1) ]] ||
  fail "repacking setup.1 wrote no more volumes than there were ($extra)"
resum bad
broken "extra volume" "setup.1 does not match its sum" "$extra is not named in it"
cp other/setup.101 bad/setup.101
resum bad
broken "volume of another release" "FAIL  " "setup.101 does not match its sum"
at=$(found_at bad/setup.exe 'Zemrid-1 release manifest 1\n[0-9a-f]{64}  setup.txt\n')
[[ -n $at ]] || fail "no manifest found in bad/setup.exe"
printf '9' | dd of=bad/setup.exe bs=1 seek=$((at + 26)) conv=notrunc status=none
resum bad
broken "manifest written over" "FAIL  manifest: setup.exe's manifest was written over"
# setup.exe put beside the files by hand: nothing holds them, and verify says so.
cp setup.exe bad/setup.exe
resum bad
if run 0 verify bad; then
  expect_in out.txt "SKIP  manifest: none (setup.exe was not made by setuparc dist)"
  expect_in out.txt "verify: OK; not signed: authenticity not checked"
fi
rm -rf bad
cp -a out bad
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
# setup.txt is read no further than setup.exe reads it.
truncate -s 2M bad/setup.txt
resum bad
broken "setup.txt too large" "FAIL  setup.txt: \"bad" "setup.txt\" is larger than 1048576 bytes"
head -c 300000 /dev/zero | tr '\0' 'a' >bad/setup.txt
resum bad
broken "setup.txt's line too long" \
  "FAIL  setup.txt: setup.txt is larger than a package name and description can be"
if ((!wine)); then
  # A release file that is no plain file is refused at once, named: a FIFO
  # would hold verify until someone wrote to it, /dev/zero never end. A
  # verify that waits is ended by timeout, and its 124 is not the 1 wanted.
  for row in "setup.txt mkfifo" "setup.txt ln -s /dev/zero" "setup.0 mkfifo" \
    "setup.102 mkfifo" "setup.1 ln -s /dev/zero" "SHA256SUMS mkfifo" "setup.exe mkfifo"; do
    read -r file make <<<"$row"
    rm "bad/$file"
    $make "bad/$file"
    [[ $make == mkfifo ]] && why="It is not a plain file" || why="It is a symbolic link"
    run_timeout=10 broken "$file: $make" "Cannot open file \"bad/$file\". $why"
  done
fi
run 2 verify && expect_in err.txt "verify takes DIST; DIST is missing"

# ---- pack's first volume number ----------------------------------------------------

mkdir numbered
if run 0 pack --volume-size 20000 --first-volume 101 numbered/setup.1 data; then
  [[ $(ls numbered | head -3 | tr '\n' ' ') == "setup.1 setup.101 setup.102 " ]] ||
    fail "pack --first-volume 101 wrote $(ls numbered | tr '\n' ' ')"
fi
run 2 pack --first-volume 1000 numbered/x.1 data && expect_in err.txt "--first-volume takes"

# ---- signatures ----------------------------------------------------------------

if ((have_signer)); then
  bash "$here/make_test_ca.sh" ca >/dev/null 2>&1 || fail "make_test_ca.sh failed"
  bash "$here/make_test_ca.sh" other-ca >/dev/null 2>&1 || fail "make_test_ca.sh failed"
  # sign_by_hand IN OUT [KEY [DESCRIPTION]]: IN signed with osslsigncode alone.
  sign_by_hand() {
    local key=${3:-ca}
    rm -f "$2"
    osslsigncode sign -pkcs12 "$key/signer.p12" -readpass "$key/password.txt" -h sha256 \
      -n "${4:-Zemrid-1 v2.0}" -in "$1" -out "$2" >/dev/null 2>&1 ||
      fail "osslsigncode could not sign $1"
  }

  # Signed before dist saw it: filling its spaces would break that signature.
  sign_by_hand setup.exe presigned.exe
  refuse "signed setup.exe" "it is signed already" --setup-exe presigned.exe prog data refused

  # A signed setup.exe with no manifest vouches for none of the files beside it.
  sign_by_hand setup.exe bad/setup.exe
  resum bad
  broken "signed without a manifest" "FAIL  manifest: none, yet setup.exe is signed" \
    "verify: FAILED; signed, but its signature does not vouch for this release"
  # A signed setup.exe whose uninstaller is not: the installation would write it.
  sign_by_hand out/setup.exe bad/setup.exe
  resum bad
  if run 1 verify --ca-file ca/ca.pem bad; then
    expect_in out.txt "PASS  manifest: "
    expect_in out.txt "FAIL  uninstaller in setup.exe: not signed"
    ((wine)) || expect_in out.txt "PASS  signature: valid"
  fi
  rm -rf bad
fi

if ((wine)); then
  echo "signing with dist: not under Wine (osslsigncode is a Linux program here)"
elif ((have_signer)); then
  # The same inputs, signed and not.
  make_sources
  run 0 dist --volume-size 20000 --setup-exe setup.exe prog data unsigned
  if run 0 dist --volume-size 20000 --sign-pkcs12 ca/signer.p12 \
    --sign-password-file ca/password.txt --setup-exe setup.exe prog data signed; then
    expect_in out.txt "signed with ca/signer.p12 (and its uninstaller)"
  fi
  osslsigncode verify -CAfile ca/ca.pem -in signed/setup.exe >verify.txt 2>&1 ||
    fail "osslsigncode verify rejects the signed setup.exe: $(cat verify.txt)"
  # The uninstaller setup.exe carries, the one the installation writes, is signed too.
  uninstaller_of signed/setup.exe signed-kaldir.exe
  osslsigncode verify -CAfile ca/ca.pem -in signed-kaldir.exe >verify.txt 2>&1 ||
    fail "osslsigncode verify rejects the uninstaller in the signed setup.exe: $(cat verify.txt)"
  (cd signed && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match after signing"
  manifest_of signed/setup.exe >signed-manifest.txt
  (cd signed && sha256sum --quiet -c ../signed-manifest.txt) ||
    fail "the signed setup.exe's manifest does not match the files"
  [[ $(ls signed) == $(ls unsigned) ]] ||
    fail "signing left more than the release: $(ls signed | tr '\n' ' ')"
  # Signed, the release differs from the unsigned one in setup.exe only.
  for file in $(ls unsigned | grep -vx -e setup.exe -e SHA256SUMS); do
    cmp -s "unsigned/$file" "signed/$file" || fail "signing changed $file"
  done
  subject="CN=Zemrid Test Code Signing, O=Zemrid Test Publisher"
  if run 0 verify --ca-file ca/ca.pem signed; then
    expect_in out.txt "PASS  manifest: "
    expect_in out.txt "PASS  signature: valid, signed by $subject"
    expect_in out.txt "PASS  uninstaller in setup.exe: valid, signed by $subject"
    expect_in out.txt "verify: OK; signed by $subject; its signature covers setup.txt, every volume and the uninstaller"
  fi
  # --signer pins the publisher's certificate, PEM or DER: the release passes
  # only when that very certificate signed setup.exe and the uninstaller.
  openssl x509 -in ca/signer.pem -outform DER -out ca/signer.der
  for pin in ca/signer.pem ca/signer.der; do
    if run 0 verify --ca-file ca/ca.pem --signer "$pin" signed; then
      expect_in out.txt "PASS  signature: valid, signed by $subject, the --signer certificate"
      expect_in out.txt "PASS  uninstaller in setup.exe: valid, signed by $subject, the --signer certificate"
      expect_in out.txt "verify: OK; signed by $subject, the --signer certificate; its signature covers"
    fi
  done
  # Another certificate of the same authority, with the very same subject:
  # only the certificate tells them apart, and it fails.
  fingerprint() { openssl x509 -in "$1" -outform DER | sha256sum | cut -c1-64; }
  if run 1 verify --ca-file ca/ca.pem --signer ca/other-signer.pem signed; then
    expect_in out.txt "FAIL  signature: valid, but signed by $subject (certificate SHA-256 $(fingerprint ca/signer.pem)), not by the --signer certificate"
    expect_in out.txt "FAIL  uninstaller in setup.exe: valid, but signed by $subject"
    expect_in out.txt "verify: FAILED; signed by $subject, but by another certificate than --signer's"
  fi
  run 1 verify --signer ca/ca.pem --ca-file ca/ca.pem signed &&
    expect_in out.txt "not by the --signer certificate, CN=Zemrid Test CA"
  # A pin that is no single certificate is refused before anything is checked.
  cat ca/signer.pem ca/other-signer.pem >chain.pem
  run 1 verify --signer chain.pem signed &&
    expect_in err.txt "--signer: \"chain.pem\" holds more than one certificate"
  run 1 verify --signer ca/password.txt signed &&
    expect_in err.txt "is not a certificate in PEM or DER"
  # Asked for a signature, an unsigned release fails.
  if run 1 verify --ca-file ca/ca.pem --signer ca/signer.pem unsigned; then
    expect_in out.txt "FAIL  signature: not signed, yet a signature is asked for (--ca-file and --signer)"
    expect_in out.txt "verify: FAILED; not signed, yet a signature is asked for (--ca-file and --signer)"
  fi
  run 1 verify --ca-file ca/ca.pem unsigned &&
    expect_in out.txt "FAIL  signature: not signed, yet a signature is asked for (--ca-file)"
  # Trusting another authority, both signatures fail.
  if run 1 verify --ca-file other-ca/ca.pem signed; then
    expect_in out.txt "FAIL  signature:"
    expect_in out.txt "FAIL  uninstaller in setup.exe:"
  fi
  # What the signature now guards: files changed beside a signed setup.exe,
  # SHA256SUMS made anew each time.
  cp -a signed bad-signed
  printf 'Sahte paket\r\nBaşka\r\n' | iconv -f UTF-8 -t CP1254 >bad-signed/setup.txt
  resum bad-signed
  run 1 verify --ca-file ca/ca.pem bad-signed &&
    expect_in out.txt "FAIL  manifest: setup.txt does not match its sum"
  rm -rf bad-signed && cp -a signed bad-signed
  "${setuparc[@]}" pack --volume-size 20000 --first-volume 101 bad-signed/setup.1 data >/dev/null 2>&1 </dev/null
  resum bad-signed
  if run 1 verify --ca-file ca/ca.pem bad-signed; then
    expect_in out.txt "PASS  signature: valid"
    expect_in out.txt "FAIL  manifest: setup.1 does not match its sum"
    expect_in out.txt "verify: FAILED; signed, but its signature does not vouch for this release"
  fi
  rm -rf bad-signed

  # The password from standard input: one line, for both signatures.
  stdin_file=ca/password.txt run 0 dist --sign-pkcs12 ca/signer.p12 --sign-password-file - \
    --setup-exe setup.exe prog data signed-stdin
  run 0 verify --ca-file ca/ca.pem signed-stdin &&
    expect_in out.txt "PASS  uninstaller in setup.exe: valid"
  # A wrong password: nothing is left.
  printf 'yanlış\n' >wrong.txt
  run 1 dist --sign-pkcs12 ca/signer.p12 --sign-password-file wrong.txt \
    --setup-exe setup.exe prog data refused
  [[ ! -e refused ]] || fail "a failed signing left refused/ behind"
  no_partial "a failed signing"
  # An untrusted key whose description is osslsigncode's words for an unsigned
  # file: the exit status decides, so it fails.
  cp -a signed liar
  sign_by_hand setup.exe liar/setup.exe other-ca "No signature found"
  resum liar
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
  # A forged release: setup.1 packed anew from other files, its sum written
  # into setup.exe's manifest, SHA256SUMS made anew. The manifest matches
  # now; only the signature over setup.exe tells, so a verify that cannot
  # check it fails too, saying why: without osslsigncode, or with one that
  # cannot start.
  run 0 dist --sign-pkcs12 ca/signer.p12 --sign-password-file ca/password.txt \
    --setup-exe setup.exe prog data forged
  "${setuparc[@]}" pack --first-volume 101 forged/setup.1 prog >/dev/null 2>&1 </dev/null
  at=$(found_at forged/setup.exe '[0-9a-f]{64}  setup\.1\n')
  [[ -n $at ]] || fail "no line for setup.1 in forged/setup.exe's manifest"
  sha256sum forged/setup.1 | cut -c1-64 | tr -d '\n' |
    dd of=forged/setup.exe bs=1 seek="$at" conv=notrunc status=none
  resum forged
  mkdir -p standin/unstartable
  printf '#!/nonexistent/sh\nexit 0\n' >standin/unstartable/osslsigncode
  chmod +x standin/unstartable/osslsigncode
  for row in "/nonexistent|osslsigncode not found: install the Debian package osslsigncode" \
    "$work/standin/unstartable|osslsigncode could not be run: cannot start"; do
    for ca in "" "--ca-file ca/ca.pem"; do
      if setuparc_path=${row%%|*} run 1 verify $ca forged; then
        expect_in out.txt "PASS  manifest: 3 files match"
        expect_in out.txt "FAIL  signature: cannot be checked, so it is not taken for valid: ${row#*|}"
        expect_in out.txt "FAIL  uninstaller in setup.exe: cannot be checked"
        expect_in out.txt "verify: FAILED; signed, but its signature does not vouch for this release: it cannot be checked (${row#*|}"
      fi
    done
  done
  if run 1 verify --ca-file ca/ca.pem forged; then
    expect_in out.txt "PASS  manifest: 3 files match"
    expect_in out.txt "FAIL  signature:"
    expect_in out.txt "PASS  uninstaller in setup.exe: valid"
  fi
  rm -rf forged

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
  # Signs with the real osslsigncode up to its call number $STANDIN_SLEEP_AT;
  # that call reads the password, tells whether it came through a pipe, then
  # waits to be interrupted.
  cat >standin/slow/osslsigncode <<'SH'
#!/bin/sh
calls=$(($(cat "$STANDIN_LOG.calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$STANDIN_LOG.calls"
[ "$calls" -lt "$STANDIN_SLEEP_AT" ] && exec "$REAL_OSSLSIGNCODE" "$@"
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

  # Interrupted while osslsigncode signs the uninstaller (call 1) or setup.exe
  # (call 2): no OUTDIR, nothing beside it, and the typed password in no file.
  password=$(cat ca/password.txt)
  for signal in TERM INT; do
    for call in 1 2; do
      case=SIG$signal-$call
      mkdir "tmp-$case"
      log=$work/slow-$case.txt
      # A background job of a script starts with SIGINT ignored: give it back.
      TMPDIR=$work/tmp-$case STANDIN_LOG=$log STANDIN_PASSWORD=$work/ca/password.txt \
        STANDIN_SLEEP_AT=$call REAL_OSSLSIGNCODE=$(command -v osslsigncode) \
        PATH=$work/standin/slow:$PATH env --default-signal=INT "${setuparc[@]}" dist \
        --sign-pkcs12 ca/signer.p12 --sign-password-file - --setup-exe setup.exe prog data \
        interrupted <ca/password.txt >/dev/null 2>&1 &
      pid=$!
      for _ in $(seq 200); do
        [[ -e $log ]] && break
        sleep 0.1
      done
      [[ -e $log ]] || fail "$case: the stand-in osslsigncode never started"
      kill -s "$signal" "$pid"
      wait "$pid"
      status=$?
      [[ $status == $((128 + $(kill -l "$signal"))) ]] ||
        fail "$case: dist ended with $status, not by the signal"
      [[ $(cat "$log" 2>/dev/null) == "pipe, password right" ]] ||
        fail "$case: osslsigncode got the password as: $(cat "$log" 2>/dev/null)"
      [[ $(cat "$log.calls" 2>/dev/null) == "$call" ]] ||
        fail "$case: osslsigncode was called $(cat "$log.calls" 2>/dev/null) times"
      [[ ! -e interrupted ]] || fail "$case: an interrupted dist left interrupted/"
      no_partial "$case"
      [[ -z $(ls -A "tmp-$case") ]] || fail "$case: left $(ls -A "tmp-$case") in TMPDIR"
      holders=$(grep -rlF -- "$password" . | grep -v -x -e ./ca/password.txt -e ./ca/signer.p12)
      [[ -z $holders ]] || fail "$case: the password is in $holders"
    done
  done
fi

run 0 dist --help && expect_in out.txt "Usage: setuparc dist"
run 0 verify --help && expect_in out.txt "Usage: setuparc verify"

finish "dist and verify: all checks passed"
