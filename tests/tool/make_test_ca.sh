#!/usr/bin/env bash
# A throwaway certificate authority for signing tests, made with openssl:
#
#   make_test_ca.sh OUTDIR
#
# OUTDIR gets ca.pem (the authority's certificate, to trust), signer.p12 (a
# code-signing certificate the authority issued, with its key and the
# authority's certificate), signer.pem (that certificate alone, to pin) and
# password.txt (the password of signer.p12, on one line); other-signer.p12 and
# other-signer.pem are a second code-signing certificate of the same authority
# with the very same subject, which only the certificate itself tells apart.
# The keys live a month; nothing here is worth protecting.
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
umask 077
mkdir -p "$out"
cd "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/test-ca.XXXXXX")
trap 'rm -rf "$work"' EXIT

# openssl writes its progress dots on stderr: shown only when something fails.
quiet() {
  "$@" 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    return 1
  }
}

quiet openssl req -x509 -newkey rsa:2048 -noenc -days 30 \
  -keyout "$work/ca.key" -out ca.pem -subj "/CN=Zemrid Test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign

cat >"$work/signer.ext" <<'EXT'
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EXT

# A password unlike any other, so a test can look for it where it must not be.
quiet openssl rand -hex 16 >password.txt

# leaf NAME: NAME.p12 and NAME.pem, a code-signing certificate of the authority.
leaf() {
  quiet openssl req -new -newkey rsa:2048 -noenc \
    -keyout "$work/$1.key" -out "$work/$1.csr" \
    -subj "/O=Zemrid Test Publisher/CN=Zemrid Test Code Signing"
  quiet openssl x509 -req -days 30 -in "$work/$1.csr" -CA ca.pem -CAkey "$work/ca.key" \
    -CAcreateserial -CAserial "$work/ca.srl" -extfile "$work/signer.ext" -out "$1.pem"
  quiet openssl pkcs12 -export -name "Zemrid Test Code Signing" -inkey "$work/$1.key" \
    -in "$1.pem" -certfile ca.pem -passout file:password.txt -out "$1.p12"
}
leaf signer
leaf other-signer
