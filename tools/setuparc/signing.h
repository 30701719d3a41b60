// Authenticode signatures on setup.exe, made and checked by osslsigncode (an
// external program: the Windows build has no crypto library).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "certificate.h"

namespace setuparc {

class ESigningError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// The key and the words every signature of one run carries.
struct TSigningKey {
  std::string Pkcs12;        // the certificate and key
  std::string PasswordFile;  // "-": read one line from standard input
  std::string ProductName;   // "Zemrid-1 v2.0"  (-n)
  std::string ProductUrl;    // the product web site (-i)
  // RFC 3161 time-stamping services, tried in this order until one answers
  // (one -ts each); none: no timestamp.
  std::vector<std::string> TimestampUrls;
};

// Signs with Authenticode and SHA-256, one executable after another with one
// key, so a typed password is asked for once however many are signed. The
// password reaches osslsigncode as a file name, never on a command line: a
// password file as given; one typed on standard input through a pipe
// (POSIX), or on Windows in a temporary file only the user can read, there
// only while osslsigncode runs and removed whatever happens, SIGINT and
// SIGTERM included. A typed password is held in memory only.
class TSigner {
 public:
  // Checks that the PKCS#12 file and the password file can be read and reads
  // a typed password. Throws ESigningError naming what is missing.
  explicit TSigner(TSigningKey key);

  // Signs executable in place: osslsigncode writes a temporary file beside
  // it, renamed over it only when osslsigncode succeeded. Throws
  // ESigningError when osslsigncode is missing, when the executable cannot be
  // read (naming it), or with osslsigncode's own words, control characters
  // escaped, when it fails (a time-stamping service that refused included);
  // the executable is then unchanged.
  void Sign(const std::string& executable) const;

 private:
  TSigningKey key_;
  std::string typed_password_;  // with its line end, when PasswordFile is "-"
};

struct TSignRequest : TSigningKey {
  std::string Executable;
};

// One executable signed by a TSigner of its own.
void SignExecutable(const TSignRequest& request);

enum class TSignatureState { Unsigned, Valid, Invalid, CannotCheck };

struct TSignatureCheck {
  TSignatureState State;
  // The signer's subject for Valid, otherwise why; osslsigncode's words,
  // control characters escaped, are shown but never decide the state.
  std::string Detail;
  // For Valid: the certificate that made the signature (signer_certificate.h).
  std::optional<TCertificate> Signer;
};

// Whether the program's bytes are signed comes from their certificate table
// (certificate_table.h): Unsigned without one, Invalid when they are no
// Windows program. A signed program is written to a file only the user can
// read, and is Valid only when osslsigncode verify, trusting the certificates
// in ca_file when one is given (osslsigncode's default store otherwise),
// ends that file with exit status 0 and its signer can be read from these
// very bytes; any other status, or a signature whose signer cannot be told,
// is Invalid, whatever osslsigncode printed. CannotCheck when osslsigncode is
// missing or cannot be started, ca_file cannot be read, or the copy cannot
// be written.
TSignatureCheck CheckProgramSignature(std::string_view program, const std::string& ca_file);

// The same for a file, read as ReadProgramFile reads it; CannotCheck when it
// cannot be read.
TSignatureCheck CheckSignature(const std::string& executable, const std::string& ca_file);

}  // namespace setuparc
