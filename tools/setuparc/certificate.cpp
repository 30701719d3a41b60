/*
 * Reads one X.509 certificate, as DER or PEM, into a TCertificate and renders its subject as one
 * line of text. ReadCertificateFile tells the two forms apart, undoes PEM's Base64 and hands the
 * DER to ParseCertificate, which steps through the fields in their fixed order. NameText writes
 * the subject, decoding each value to code points by its string type before escaping, so that the
 * escaping rules are the same for every encoding. Malformed input is reported as EDerError, to
 * which ReadCertificateFile adds the path.
 */
#include "certificate.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "der.h"
#include "sha256.h"
#include "whole_file.h"

namespace setuparc {
namespace {

// A certificate file is a few kilobytes; a chain of them, a few more.
constexpr std::size_t kMaxCertificateFile = 1 << 20;

// Both markers are arrays rather than pointers, so sizeof gives their length, the closing zero
// included.
constexpr char kPemBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kPemEnd[] = "-----END CERTIFICATE-----";

// The names RFC 4514 and Windows give the usual attribute types, by the
// content of their OIDs.
struct TAttributeName {
  // The content bytes alone, without tag and length, so that an entry compares directly with an
  // element's Content.
  std::string_view Oid;
  const char* Name;
};

const TAttributeName kAttributeNames[] = {
    {std::string_view("\x55\x04\x03", 3), "CN"},
    {std::string_view("\x55\x04\x05", 3), "SERIALNUMBER"},
    {std::string_view("\x55\x04\x06", 3), "C"},
    {std::string_view("\x55\x04\x07", 3), "L"},
    {std::string_view("\x55\x04\x08", 3), "ST"},
    {std::string_view("\x55\x04\x09", 3), "STREET"},
    {std::string_view("\x55\x04\x0A", 3), "O"},
    {std::string_view("\x55\x04\x0B", 3), "OU"},
    {std::string_view("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x01", 9), "E"},
    {std::string_view("\x09\x92\x26\x89\x93\xF2\x2C\x64\x01\x01", 10), "UID"},
    {std::string_view("\x09\x92\x26\x89\x93\xF2\x2C\x64\x01\x19", 10), "DC"},
};

// An OID's content in dotted form, for a type without a name.
std::string DottedOid(std::string_view content) {
  std::string text;
  std::uint64_t value = 0;
  bool first = true;
  for (const char byte : content) {
    // At most 2^56 may be shifted by seven more bits; the result then still fits in 64 bits.
    if (value > (std::uint64_t{1} << 56)) throw EDerError("an attribute type too long to read");
    value = (value << 7) | (static_cast<unsigned char>(byte) & 0x7F);
    if ((static_cast<unsigned char>(byte) & 0x80) != 0) continue;
    if (first) {
      // The first number packs two parts as 40 * top + second. Second stays below 40 under tops 0
      // and 1, so anything from 80 up belongs to top 2: 1079 - 80 = 999.
      const std::uint64_t top = value < 80 ? value / 40 : 2;
      text = std::to_string(top) + "." + std::to_string(value - 40 * top);
      first = false;
    } else {
      text += "." + std::to_string(value);
    }
    value = 0;
  }
  // Empty content leaves first true, and the test then stops before back(), which needs a byte.
  if (first || (static_cast<unsigned char>(content.back()) & 0x80) != 0) {
    throw EDerError("an attribute type that ends within a number");
  }
  return text;
}

std::string AttributeName(std::string_view oid) {
  for (const TAttributeName& known : kAttributeNames) {
    if (known.Oid == oid) return known.Name;
  }
  return DottedOid(oid);
}

constexpr char32_t kReplacement = 0xFFFD;

// UTF-8 read as code points; a byte that starts no well-formed character is
// U+FFFD.
std::vector<char32_t> Utf8CodePoints(std::string_view bytes) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    // A continuation byte, 80 to BF, also gets length 2 here; the lead >= 0xC2 test below turns it
    // away.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The mask keeps the lead's payload bits: 1F for two bytes, 0F for three, 07 for four.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    // The length check comes before the loop reads any following byte, so a character cut off at
    // the end is not read past it.
    bool whole = (lead < 0x80 || lead >= 0xC2) && lead < 0xF5 && i + length <= bytes.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      whole = (next & 0xC0) == 0x80;
      point = (point << 6) | (next & 0x3F);
    }
    // The smallest point that needs this length. E0 80 80 decodes to 0, below 0x800, and is
    // refused as an overlong form.
    const char32_t least = length == 1 ? 0 : length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (!whole || point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      points.push_back(kReplacement);
      // Moves on by one byte, not by length, so a good character after a broken one survives: C3
      // 41 gives U+FFFD and then 'A'.
      ++i;
      continue;
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

// Big-endian units of `width` bytes (BMPString 2, UniversalString 4), UTF-16
// surrogate pairs joined.
std::vector<char32_t> WideCodePoints(std::string_view bytes, std::size_t width) {
  // Also ensures that the inner loop below finds all width bytes of each unit.
  if (bytes.size() % width != 0) throw EDerError("a name's text ends within a character");
  std::vector<char32_t> units;
  for (std::size_t i = 0; i < bytes.size(); i += width) {
    char32_t unit = 0;
    for (std::size_t k = 0; k < width; ++k)
      unit = (unit << 8) | static_cast<unsigned char>(bytes[i + k]);
    units.push_back(unit);
  }
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t point = units[i];
    if (width == 2 && point >= 0xD800 && point <= 0xDBFF && i + 1 < units.size() &&
        units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The ++i consumes the second half
      // of the pair.
      point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    // Catches surrogates left without a partner and four-byte units beyond Unicode's range, so
    // AppendUtf8 gets only points it can encode.
    if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) point = kReplacement;
    points.push_back(point);
  }
  return points;
}

// Expects a valid code point, at most 0x10FFFF; the decoders above have already replaced others by
// U+FFFD.
void AppendUtf8(std::string& text, char32_t point) {
  if (point < 0x80) {
    text += static_cast<char>(point);
  } else if (point < 0x800) {
    text += static_cast<char>(0xC0 | (point >> 6));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    text += static_cast<char>(0xE0 | (point >> 12));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (point >> 18));
    text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// Two upper-case digits a byte, with nothing between them; EscapedValue adds its own backslashes.
void AppendHex(std::string& text, std::string_view bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char byte : bytes) {
    text += kDigits[static_cast<unsigned char>(byte) >> 4];
    text += kDigits[static_cast<unsigned char>(byte) & 0x0F];
  }
}

// Characters that would make a name read otherwise than it is: controls,
// and those that turn the direction of the text around it.
bool Hidden(char32_t point) {
  // The ranges are the C0 controls, DEL with the C1 controls, the two direction marks, the
  // embeddings and overrides, and the isolates.
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x200E || point == 0x200F ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

// A value's text with RFC 4514's escapes.
std::string EscapedValue(const std::vector<char32_t>& points) {
  std::string text;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t point = points[i];
    if (Hidden(point)) {
      std::string bytes;
      AppendUtf8(bytes, point);
      // Escapes are per UTF-8 byte, not per character: U+202E becomes \E2\80\AE.
      for (const char byte : bytes) {
        text += '\\';
        AppendHex(text, std::string_view(&byte, 1));
      }
      continue;
    }
    // A leading '#' would read as the hex form that ValueText writes for other types, and spaces
    // at either end could be lost or taken for part of the separator.
    const bool special = point == ',' || point == '+' || point == '"' || point == '\\' ||
                         point == '<' || point == '>' || point == ';' ||
                         (i == 0 && (point == '#' || point == ' ')) ||
                         (i + 1 == points.size() && point == ' ');
    if (special) text += '\\';
    AppendUtf8(text, point);
  }
  return text;
}

std::string ValueText(const TDerElement& value) {
  std::vector<char32_t> points;
  switch (value.Tag) {
    case der::kUtf8String:
      points = Utf8CodePoints(value.Content);
      break;
    case der::kPrintableString:
    case der::kIa5String:
    case der::kT61String:  // read as Latin-1, as most readers do
      // Through unsigned char, or bytes from 80 up would turn negative where char is signed and
      // become huge code points.
      for (const char byte : value.Content) points.push_back(static_cast<unsigned char>(byte));
      break;
    case der::kBmpString:
      points = WideCodePoints(value.Content, 2);
      break;
    case der::kUniversalString:
      points = WideCodePoints(value.Content, 4);
      break;
    default: {
      // A value of another type is shown as RFC 4514 shows it: its encoding in hex.
      std::string text = "#";
      // The whole encoding, tag and length included, so the value's type can still be told from
      // the text.
      AppendHex(text, value.Encoding);
      return text;
    }
  }
  return EscapedValue(points);
}

// The six bits a character stands for, or -1. Padding and white space are the caller's to handle
// before asking.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Base64 between PEM's lines, white space ignored; nullopt when it is not.
std::optional<std::string> Base64Bytes(std::string_view text) {
  std::string bytes;
  // Only the low held bits are still to be written. Bytes already written stay above them until
  // later shifts push them out, hence the masks.
  std::uint32_t bits = 0;
  int held = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = Base64Value(c);
    // Once a '=' has been seen only more padding or white space may follow.
    if (value < 0 || padding > 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    // "QQ==" brings 12 bits: 8 become 'A' and 4 zero bits are left over. "QR==" leaves 0001 and is
    // refused at the end, as is a lone last character with its 6 bits.
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  // What is left over must be the padding's zero bits.
  if (padding > 2 || held >= 6 || (bits & ((1u << held) - 1)) != 0) return std::nullopt;
  return bytes;
}

}  // namespace

// Takes the name's full encoding, outer SEQUENCE included. Each SET within is one part, usually
// with a single value; several are joined by '+'.
std::string NameText(std::string_view name) {
  TDerReader outer(name);
  const TDerElement sequence = outer.Next(der::kSequence, "a name");
  outer.ExpectEnd("a name");
  std::vector<std::string> parts;
  TDerReader relative_names(sequence.Content);
  while (!relative_names.AtEnd()) {
    const TDerElement set = relative_names.Next(der::kSet, "a part of a name");
    TDerReader values(set.Content);
    std::string part;
    while (!values.AtEnd()) {
      TDerReader pair(values.Next(der::kSequence, "a value of a name").Content);
      const TDerElement type = pair.Next(der::kOid, "a name's attribute type");
      const TDerElement value = pair.Next("a name's value");
      pair.ExpectEnd("a value of a name");
      part += (part.empty() ? "" : "+") + AttributeName(type.Content) + "=" + ValueText(value);
    }
    parts.push_back(part);
  }
  std::string text;
  // RFC 4514 writes the parts last to first: C=DE, O=Example, CN=Tool in the certificate reads
  // "CN=Tool, O=Example, C=DE".
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    text += (text.empty() ? "" : ", ") + *part;
  }
  return text;
}

// The order of the calls is the order of the fields in the encoding, so none can be dropped or
// moved, even where the result goes unused.
TCertificate ParseCertificate(std::string_view der) {
  TDerReader whole(der);
  const TDerElement certificate = whole.Next(der::kSequence, "the certificate");
  whole.ExpectEnd("the certificate");
  TDerReader parts(certificate.Content);
  const TDerElement signed_part = parts.Next(der::kSequence, "the certificate's signed part");
  parts.Next(der::kSequence, "the certificate's signature algorithm");
  parts.Next(der::kBitString, "the certificate's signature");
  parts.ExpectEnd("the certificate");

  TDerReader fields(signed_part.Content);
  // The version is left out of version 1 certificates, so the serial number may come first.
  fields.NextIf(der::Context(0), "the certificate's version");
  const TDerElement serial = fields.Next(der::kInteger, "the certificate's serial number");
  fields.Next(der::kSequence, "the certificate's signature algorithm");
  const TDerElement issuer = fields.Next(der::kSequence, "the certificate's issuer");
  fields.Next(der::kSequence, "the certificate's validity");
  // The fields after the subject, such as the public key, are not read.
  const TDerElement subject = fields.Next(der::kSequence, "the certificate's subject");

  TCertificate read;
  // Copied into strings, as the elements refer to the caller's bytes: ReadCertificateFile's
  // buffers are gone once it returns.
  read.Der = std::string(certificate.Encoding);
  read.Issuer = std::string(issuer.Encoding);
  read.Serial = std::string(IntegerValue(serial.Content));
  // Unlike the issuer, kept as encoded bytes, the subject is turned into text for display.
  read.Subject = NameText(subject.Encoding);
  return read;
}

TCertificate ReadCertificateFile(const std::string& path) {
  // Outside the try block, so an error in reading the file passes on unchanged.
  const std::string bytes = ReadWholeFile(path, kMaxCertificateFile);
  const auto refuse = [&path](const std::string& why) {
    return EDerError("\"" + path + "\" " + why);
  };
  try {
    // Any PEM header selects the PEM path, so a file holding, say, only a key is told that it has
    // no certificate instead of failing as bad DER.
    if (bytes.find("-----BEGIN") == std::string::npos) return ParseCertificate(bytes);
    const std::size_t begin = bytes.find(kPemBegin);
    if (begin == std::string::npos) throw refuse("holds no certificate (PEM \"CERTIFICATE\")");
    if (bytes.find(kPemBegin, begin + 1) != std::string::npos) {
      throw refuse("holds more than one certificate; give the signer's alone");
    }
    // Less one for the literal's closing zero, which is not in the file.
    const std::size_t from = begin + sizeof kPemBegin - 1;
    const std::size_t end = bytes.find(kPemEnd, from);
    if (end == std::string::npos) throw refuse("holds a certificate that does not end");
    const std::optional<std::string> der =
        Base64Bytes(std::string_view(bytes).substr(from, end - from));
    if (!der) throw refuse("holds a certificate that is not Base64");
    return ParseCertificate(*der);
  } catch (const EDerError& error) {
    // Errors made by refuse already start with the quoted path and go on as they are; those from
    // the DER code get the path put before them.
    if (std::string_view(error.what()).rfind("\"" + path + "\"", 0) == 0) throw;
    throw refuse(std::string("is not a certificate in PEM or DER: ") + error.what());
  }
}

// Hashes the DER encoding, not the file, so a certificate has the same fingerprint whether it was
// read as PEM or DER.
std::string Fingerprint(const TCertificate& certificate) { return Sha256Hex(certificate.Der); }

}  // namespace setuparc
