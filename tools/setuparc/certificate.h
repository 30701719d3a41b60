// X.509 certificates as setuparc pins and names them: the certificate's own
// bytes to compare, its issuer and serial number to find it by, its subject
// to show.
#pragma once

#include <string>
#include <string_view>

namespace setuparc {

struct TCertificate {
  std::string Der;      // the whole certificate, byte for byte as stored
  std::string Issuer;   // the issuer's Name as stored (DER)
  std::string Serial;   // the serial number's value (IntegerValue)
  std::string Subject;  // NameText of the subject
};

// The certificate whose DER is exactly `der`. Throws EDerError saying what
// is not a certificate in it.
TCertificate ParseCertificate(std::string_view der);

// A DER Name as text, the most specific part first, as Windows shows it
// ("CN=Zemrid Test Code Signing, O=Zemrid Test Publisher"). Values are
// escaped as RFC 4514 escapes them, and control and text-direction
// characters are written as \HH, so no signer's choice of words can pass
// for another name or steer a terminal. Throws EDerError.
std::string NameText(std::string_view name);

// The one certificate in a file, PEM (a single "CERTIFICATE" block) or DER.
// Throws EDerError naming the file when it holds no certificate or more than
// one; backup::EFOpenError or EReadError when it cannot be read.
TCertificate ReadCertificateFile(const std::string& path);

// The SHA-256 of the certificate's DER in lower-case hex: what tells apart
// two certificates of one subject.
std::string Fingerprint(const TCertificate& certificate);

}  // namespace setuparc
