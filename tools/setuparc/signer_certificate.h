// The certificate that made a program's Authenticode signature, read from
// the program's own bytes.
#pragma once

#include <string_view>

#include "certificate.h"

namespace setuparc {

// The signer as OpenSSL finds it for osslsigncode: among the certificates
// the signature carries, the one with the issuer and serial number its
// SignerInfo names (not simply the first: the bag holds the chain). Anything
// that leaves room for another reading is refused: a certificate table of
// more than one entry, more than one signer, a signature nested in this one,
// two certificates with the signer's serial number, or one whose issuer is
// not byte for byte the one named. Throws EDerError saying which.
TCertificate SignerCertificate(std::string_view program);

}  // namespace setuparc
