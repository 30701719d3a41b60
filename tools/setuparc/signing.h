// Authenticode signatures on setup.exe, made and checked by osslsigncode (an
// external program: the Windows build has no crypto library).
#pragma once

#include <stdexcept>
#include <string>

namespace setuparc {

class ESigningError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

struct TSignRequest {
  std::string Executable;    // signed in place: written to a temporary file beside it,
                             // renamed over it only when osslsigncode succeeded
  std::string Pkcs12;        // the certificate and key
  std::string PasswordFile;  // "-": read one line from standard input
  std::string TimestampUrl;  // empty: no timestamp (RFC 3161, -ts)
  std::string ProductName;   // "Zemrid-1 v2.0"  (-n)
  std::string ProductUrl;    // the product web site (-i)
};

// Signs with Authenticode and SHA-256. The password reaches osslsigncode in a
// file, never on a command line; one typed on standard input goes into a
// temporary file only the user can read, removed afterwards whatever happens.
// Throws ESigningError when osslsigncode is missing, when the executable, the
// PKCS#12 file or the password file cannot be read (naming it), or with
// osslsigncode's own words when it fails; the executable is then unchanged.
void SignExecutable(const TSignRequest& request);

enum class TSignatureState { Unsigned, Valid, Invalid, CannotCheck };

struct TSignatureCheck {
  TSignatureState State;
  // The signer's subject for Valid, otherwise why (osslsigncode's words).
  std::string Detail;
};

// osslsigncode verify, trusting the certificates in ca_file when one is given
// (osslsigncode's default store otherwise). CannotCheck when osslsigncode is
// missing or the executable or ca_file cannot be read.
TSignatureCheck CheckSignature(const std::string& executable, const std::string& ca_file);

}  // namespace setuparc
