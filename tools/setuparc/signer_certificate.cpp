/*
 * Walks the DER of a program's Authenticode signature down to its one signer and picks the
 * embedded certificate that signer names. SignatureEntry cuts the signature out of the PE file as
 * a view into the caller's bytes, and SignerCertificate reads that view front to back with nested
 * readers, so the reads must follow the order of the encoded fields. No digest or signature value
 * is computed here: the code settles whose certificate is named, not whether the signature holds.
 */
#include "signer_certificate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "certificate_table.h"
#include "der.h"
#include "pe_image.h"

namespace setuparc {
namespace {

constexpr std::size_t kEntryHeaderSize = 8;
constexpr std::uint32_t kRevision2 = 0x0200;
constexpr std::uint32_t kPkcsSignedData = 0x0002;
// 1.2.840.113549.1.7.2 and 1.3.6.1.4.1.311.2.4.1, as their contents.
constexpr std::string_view kSignedDataOid("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 9);
constexpr std::string_view kNestedSignatureOid("\x2B\x06\x01\x04\x01\x82\x37\x02\x04\x01", 10);

// The PKCS#7 bytes of the certificate table's one entry, with its padding.
std::string_view SignatureEntry(std::string_view program) {
  const std::optional<TPeHeaders> headers = ReadPeHeaders(program);
  if (!headers) throw EDerError("it is not a Windows program");
  const std::optional<std::size_t> entry = DataDirectoryAt(*headers, kCertificateTableDirectory);
  // The directory entry is two 4-byte numbers, the table's offset and then its size. A directory
  // entry that is absent leaves both empty, so it ends in the same refusal as a size of 0.
  const std::optional<std::uint32_t> offset =
      entry ? ReadLittleEndian(program, *entry, 4) : std::nullopt;
  const std::optional<std::uint32_t> size =
      entry ? ReadLittleEndian(program, *entry + 4, 4) : std::nullopt;
  if (!offset || !size || *size == 0) throw EDerError("it has no certificate table");
  // The directory gives the table's place in the file, not an address.
  if (*offset > program.size() || program.size() - *offset < *size) {
    // Subtracting after the first comparison cannot wrap, whereas offset plus size, both 32-bit,
    // could.
    throw EDerError("its certificate table lies outside the file");
  }
  const std::string_view table = program.substr(*offset, *size);
  const std::optional<std::uint32_t> length = ReadLittleEndian(table, 0, 4);
  const std::optional<std::uint32_t> revision = ReadLittleEndian(table, 4, 2);
  const std::optional<std::uint32_t> type = ReadLittleEndian(table, 6, 2);
  // The length counts the 8-byte header too. Its lower bound keeps the subtraction in the return
  // from wrapping, its upper bound keeps the entry inside the table.
  if (!length || !revision || !type || *length < kEntryHeaderSize || *length > table.size()) {
    throw EDerError("its certificate table's entry does not fit the table");
  }
  // Entries are padded to 8 bytes: one entry fills the table exactly.
  if (((std::uint64_t{*length} + 7) & ~std::uint64_t{7}) != table.size()) {
    // A length of 4093 rounds up to 4096, so the table must be 4096 bytes; one of 4104 is refused.
    // The sum is made in 64 bits because a length close to 2^32 would wrap to a small number in
    // 32.
    throw EDerError("its certificate table holds more than one entry");
  }
  if (*revision != kRevision2 || *type != kPkcsSignedData) {
    throw EDerError("its certificate table's entry is not an Authenticode signature");
  }
  return table.substr(kEntryHeaderSize, *length - kEntryHeaderSize);
}

// Takes the content of the unsigned attributes, without their outer tag. Each attribute is a
// SEQUENCE that starts with its type, so the values after it need not be read.
bool HasNestedSignature(std::string_view attributes) {
  TDerReader reader(attributes);
  while (!reader.AtEnd()) {
    TDerReader attribute(reader.Next(der::kSequence, "an unsigned attribute").Content);
    if (attribute.Next(der::kOid, "an unsigned attribute's type").Content == kNestedSignatureOid) {
      return true;
    }
  }
  return false;
}

}  // namespace

TCertificate SignerCertificate(std::string_view program) {
  TDerReader entry(SignatureEntry(program));
  const TDerElement content_info = entry.Next(der::kSequence, "the signature");
  // d2i reads the signature and stops: what follows may be padding only.
  if (entry.Rest().find_first_not_of('\0') != std::string_view::npos) {
    throw EDerError("bytes other than padding follow the signature");
  }
  TDerReader content(content_info.Content);
  if (content.Next(der::kOid, "the signature's content type").Content != kSignedDataOid) {
    throw EDerError("the signature is not PKCS#7 SignedData");
  }
  // The [0] is a wrapper around exactly one SEQUENCE; the two ExpectEnd calls check that nothing
  // follows the wrapper or the SEQUENCE inside it.
  TDerReader explicit_content(content.Next(der::Context(0), "the signature's content").Content);
  content.ExpectEnd("the signature");
  const TDerElement signed_data = explicit_content.Next(der::kSequence, "the SignedData");
  explicit_content.ExpectEnd("the signature's content");

  TDerReader fields(signed_data.Content);
  fields.Next(der::kInteger, "the SignedData's version");
  fields.Next(der::kSet, "the SignedData's digest algorithms");
  fields.Next(der::kSequence, "the signed content");
  // Certificates are optional in the format, so their absence is noted here and refused only after
  // the signer has been read.
  const std::optional<TDerElement> certificates =
      fields.NextIf(der::Context(0), "the SignedData's certificates");
  fields.NextIf(der::Context(1), "the SignedData's revocation lists");
  TDerReader signers(fields.Next(der::kSet, "the SignedData's signers").Content);
  fields.ExpectEnd("the SignedData");

  TDerReader signer(signers.Next(der::kSequence, "the signer").Content);
  // Checked before the signer's fields are read, so what follows speaks of the one signer there
  // is.
  if (!signers.AtEnd()) throw EDerError("the signature has more than one signer");
  signer.Next(der::kInteger, "the signer's version");
  TDerReader issuer_and_serial(
      signer.Next(der::kSequence, "the signer's issuer and serial number").Content);
  const TDerElement issuer = issuer_and_serial.Next(der::kSequence, "the signer's issuer");
  // The serial goes through IntegerValue before it is compared with a certificate's Serial, while
  // the issuer is kept as a whole element for the comparison of its Encoding.
  const std::string_view serial =
      IntegerValue(issuer_and_serial.Next(der::kInteger, "the signer's serial number").Content);
  issuer_and_serial.ExpectEnd("the signer's issuer and serial number");
  signer.Next(der::kSequence, "the signer's digest algorithm");
  signer.NextIf(der::Context(0), "the signer's signed attributes");
  signer.Next(der::kSequence, "the signer's signature algorithm");
  signer.Next(der::kOctetString, "the signer's signature");
  const std::optional<TDerElement> unsigned_attributes =
      signer.NextIf(der::Context(1), "the signer's unsigned attributes");
  signer.ExpectEnd("the signer");
  // A signature nested in this one has a signer of its own, which the one
  // pinned does not vouch for; dist signs once.
  if (unsigned_attributes && HasNestedSignature(unsigned_attributes->Content)) {
    throw EDerError("a second signature is nested in it");
  }

  if (!certificates) throw EDerError("the signature carries no certificate");
  std::vector<TCertificate> candidates;
  TDerReader bag(certificates->Content);
  // The loop goes on after a match, since a second certificate with the same serial number has to
  // be noticed. ParseCertificate gets the whole element, tag and length included.
  while (!bag.AtEnd()) {
    const TDerElement element = bag.Next(der::kSequence, "a certificate of the signature");
    TCertificate certificate = ParseCertificate(element.Encoding);
    if (certificate.Serial == serial) candidates.push_back(std::move(certificate));
  }
  // OpenSSL takes the first whose issuer it deems equal, comparing names in
  // a canonical form; with one candidate and its issuer the very bytes
  // named, no comparison of names can pick another.
  if (candidates.empty()) throw EDerError("none of its certificates is the signer's");
  // Serial numbers are unique only within one issuer, so two matches may be honest certificates;
  // the choice between them is still refused.
  if (candidates.size() > 1) {
    throw EDerError("more than one of its certificates carries the signer's serial number");
  }
  if (candidates[0].Issuer != issuer.Encoding) {
    throw EDerError("the certificate with the signer's serial number names another issuer");
  }
  return candidates[0];
}

}  // namespace setuparc
