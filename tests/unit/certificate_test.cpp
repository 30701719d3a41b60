// Certificates as verify pins them: names shown so they cannot pass for
// others, a publisher's certificate read from PEM or DER, and the signer of
// an Authenticode signature found as OpenSSL finds it, in small certificates
// and signatures written here.
#include "tools/setuparc/certificate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "test_support.h"
#include "tools/setuparc/der.h"
#include "tools/setuparc/signer_certificate.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// ---- a little DER ---------------------------------------------------------------

std::string Der(unsigned char tag, const std::string& content) {
  // A length below 0x80 is written as that one byte. A longer one gets a byte of 0x80 plus the
  // count of length bytes, then the length with its high byte first: 300 bytes of content give 82
  // 01 2C.
  std::string out(1, static_cast<char>(tag));
  const std::size_t n = content.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else {
    std::string length;
    for (std::size_t rest = n; rest != 0; rest >>= 8) {
      length.insert(length.begin(), static_cast<char>(rest & 0xFF));
    }
    out += static_cast<char>(0x80 | length.size());
    out += length;
  }
  return out + content;
}

// An empty part leaves no trace in the result. SignerInfo and SignatureBytes rely on this to leave
// out an optional element by passing "".
std::string Joined(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) joined += part;
  return joined;
}

std::string Seq(const std::vector<std::string>& parts) { return Der(0x30, Joined(parts)); }
std::string Set(const std::vector<std::string>& parts) { return Der(0x31, Joined(parts)); }
// Takes the content bytes as they are, not a number, and adds no sign byte: "\x02" gives 02 01 02.
// Serials are passed the same way.
std::string Int(const std::string& bytes) { return Der(0x02, bytes); }
std::string Utf8(const std::string& text) { return Der(0x0C, text); }

const std::string kCn("\x06\x03\x55\x04\x03", 5);
const std::string kO("\x06\x03\x55\x04\x0A", 5);
const std::string kOu("\x06\x03\x55\x04\x0B", 5);

// One attribute type (its whole OID element) and its value (a whole element).
struct Attribute {
  std::string type;
  std::string value;
};

// A Name of one relative name per attribute, in the order given.
std::string Name(const std::vector<Attribute>& attributes) {
  // Each attribute gets a Set of its own, so a relative name with two attributes cannot be made
  // here; the MultiValuedPart case builds one by hand.
  std::vector<std::string> parts;
  for (const Attribute& a : attributes) parts.push_back(Set({Seq({a.type, a.value})}));
  return Seq(parts);
}

// These constants are built from one another while the program starts, in the order they stand in
// the file. One moved above a constant it uses would be built from a string not yet constructed.
const std::string kAuthority = Name({{kCn, Utf8("Zemrid Test CA")}});
const std::string kPublisher =
    Name({{kO, Utf8("Zemrid Test Publisher")}, {kCn, Utf8("Zemrid Test Code Signing")}});

// A certificate as far as setuparc reads one: the fields up to the subject,
// the rest empty.
std::string Certificate(const std::string& serial, const std::string& issuer,
                        const std::string& subject) {
  // The order is that of X.509: version in [0], serial, algorithm, issuer, validity, subject, key.
  // Algorithm, validity and key are empty sequences that keep the later fields in their places.
  const std::string signed_part =
      Seq({Der(0xA0, Int("\x02")), Int(serial), Seq({}), issuer, Seq({}), subject, Seq({})});
  // The closing BIT STRING holds one byte, its count of unused bits. It is made with a count
  // because the literal "\0" would convert to an empty string.
  return Seq({signed_part, Seq({}), Der(0x03, std::string(1, '\0'))});
}

// Issued by itself, with serial 1; the signer's certificate below has the same issuer and serial
// 2. With equal issuers, the serial alone tells which of the two a SignerInfo means.
const std::string kAuthorityCertificate = Certificate("\x01", kAuthority, kAuthority);
const std::string kSignerCertificate = Certificate("\x02", kAuthority, kPublisher);

// ---- names ---------------------------------------------------------------------

struct NameCase {
  std::string name;
  std::string der;
  std::string text;  // empty: refused
};

// GoogleTest finds this overload by the argument's type and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NameTextTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTextTest, ShowsWhatTheNameHoldsAndNothingElse) {
  const NameCase& c = GetParam();
  // An empty text stands for a refusal, so this table cannot express a name that is accepted and
  // shown as nothing.
  if (c.text.empty()) {
    EXPECT_THROW(setuparc::NameText(c.der), setuparc::EDerError);
  } else {
    EXPECT_EQ(setuparc::NameText(c.der), c.text);
  }
}

// The parts are shown in reverse: kPublisher stores O before CN and is shown CN first. In LongArc,
// 55 gives 2.5 and 86 48 gives 6 * 128 + 72 = 840; in TypeEndsWithinANumber the last byte, 83,
// still announces another. A value that is not a string type appears as # and its whole element in
// hex, so Int("\x01") is #020101. The surrogates D83D DCE6 make 0x10000 + (0x3D << 10) + 0xE6 =
// U+1F4E6. Literals that contain zero bytes need their explicit length, or they would end at the
// first one.
INSTANTIATE_TEST_SUITE_P(
    Names, NameTextTest,
    ::testing::Values(
        NameCase{"MostSpecificFirst", kPublisher,
                 "CN=Zemrid Test Code Signing, O=Zemrid Test Publisher"},
        NameCase{"TurkishInUtf8", Name({{kCn, Utf8("Zemrid Yayıncılık")}}), "CN=Zemrid Yayıncılık"},
        // UTF-16 big-endian: "İş" and U+1F4E6 as a surrogate pair.
        NameCase{"BmpString",
                 Name({{kCn, Der(0x1E, std::string("\x01\x30\x01\x5F\xD8\x3D\xDC\xE6", 8))}}),
                 "CN=İş\xF0\x9F\x93\xA6"},
        NameCase{"T61StringAsLatin1", Name({{kCn, Der(0x14, "\xE7")}}), "CN=ç"},
        NameCase{"PrintableString", Name({{kO, Der(0x13, "Zemrid")}}), "O=Zemrid"},
        // A subject that would read as two parts, or as another signer's.
        NameCase{"SeparatorsEscaped", Name({{kCn, Utf8("Zemrid, O=Other+x\"<>;\\")}}),
                 "CN=Zemrid\\, O=Other\\+x\\\"\\<\\>\\;\\\\"},
        NameCase{"LeadingHashAndEdgeSpaces", Name({{kCn, Utf8("#x y ")}}), "CN=\\#x y\\ "},
        NameCase{"LeadingSpace", Name({{kCn, Utf8(" x")}}), "CN=\\ x"},
        NameCase{"ControlsAsHex", Name({{kCn, Utf8("a\x1B[2Jb\x7F")}}), "CN=a\\1B[2Jb\\7F"},
        NameCase{"DirectionTurnedAsHex", Name({{kCn, Utf8("abc\xE2\x80\xAEgpj.exe")}}),
                 "CN=abc\\E2\\80\\AEgpj.exe"},
        NameCase{"NotUtf8",
                 Name({{kCn, Utf8("a\xFF"
                                  "b")}}),
                 "CN=a\xEF\xBF\xBD"
                 "b"},
        NameCase{
            "MultiValuedPart",
            Seq({Set({Seq({kCn, Utf8("x")}), Seq({kOu, Utf8("y")})}), Set({Seq({kO, Utf8("z")})})}),
            "O=z, CN=x+OU=y"},
        NameCase{"UnknownType", Name({{Der(0x06, "\x2A\x03\x04"), Utf8("v")}}), "1.2.3.4=v"},
        NameCase{"LongArc", Name({{Der(0x06, "\x55\x86\x48"), Utf8("v")}}), "2.5.840=v"},
        NameCase{"OtherValueType", Name({{kCn, Int("\x01")}}), "CN=#020101"},
        NameCase{"NotASequence", Set({}), ""},
        NameCase{"TypeNotAnOid", Name({{Utf8("CN"), Utf8("x")}}), ""},
        NameCase{"ValueMissing", Seq({Set({Seq({kCn})})}), ""},
        NameCase{"OddBmpString", Name({{kCn, Der(0x1E, std::string("\x00\x41\x00", 3))}}), ""},
        NameCase{"TypeEndsWithinANumber", Name({{Der(0x06, "\x2A\x83"), Utf8("v")}}), ""},
        NameCase{"BytesAfterTheName", kPublisher + "\x05", ""},
        NameCase{"IndefiniteLength", std::string("\x30\x80\x00\x00", 4), ""},
        NameCase{"LengthPastTheEnd", std::string("\x30\x05\x31\x00", 4), ""}),
    testing_support::CaseName());

// ---- the publisher's certificate in a file ----------------------------------------

// Base64 in lines of 64 characters, as PEM writes it.
std::string Base64(const std::string& bytes) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // How many of the group's three bytes exist: 3, except in a last group of 1 or 2. The absent
    // ones are shifted in as zeros, so the group always fills 24 bits.
    const std::size_t held = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Without the cast to unsigned char, a byte from 0x80 up could be sign-extended where char
      // is signed and would set the bits of the bytes before it.
      group = (group << 8) | (k < held ? static_cast<unsigned char>(bytes[i + k]) : 0);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // A group of held bytes gives held + 1 characters, and "=" fills the rest. The single byte
      // 0x6B makes the group 6B0000, whose first two sixes of bits are 26 and 48: "aw==".
      text += k <= held ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    // A full line is 64 characters and its line break, 65 in all, so a remainder of 64 means that
    // a line has just filled. Groups add four characters, so 64 is never stepped over. Input of 48
    // bytes or a multiple of it ends with a break already, and Pem then leaves an empty line
    // before END.
    if (text.size() % 65 == 64) text += '\n';
  }
  return text;
}

// The label goes into both the BEGIN and the END line. KeyOnly passes another one to get a
// well-formed block that is not a certificate.
std::string Pem(const std::string& der, const std::string& label = "CERTIFICATE") {
  return "-----BEGIN " + label + "-----\n" + Base64(der) + "\n-----END " + label + "-----\n";
}

struct FileCase {
  std::string name;
  std::string content;
  std::string refused;  // what the refusal says; empty: the signer's certificate is read
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CertificateFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(CertificateFileTest, ReadsOneCertificateOrNamesTheFile) {
  const FileCase& c = GetParam();
  // The folder is new for each case, so no file of another case can be read by mistake.
  TempDir dir;
  WriteFileBytes(dir.Path("signer.pem"), c.content);
  if (c.refused.empty()) {
    const setuparc::TCertificate read = setuparc::ReadCertificateFile(dir.Path("signer.pem"));
    // Whatever the file's form, Der must be the bare certificate: the PEM armour, text before it
    // and carriage returns leave nothing behind.
    EXPECT_EQ(read.Der, kSignerCertificate);
    EXPECT_EQ(read.Subject, "CN=Zemrid Test Code Signing, O=Zemrid Test Publisher");
    // The subject is compared as text, but the issuer as the DER bytes of the whole name and the
    // serial as its content bytes, without tag and length. The raw forms are what a SignerInfo's
    // issuer and serial can be matched against byte for byte.
    EXPECT_EQ(read.Issuer, kAuthority);
    EXPECT_EQ(read.Serial, "\x02");
    return;
  }
  try {
    setuparc::ReadCertificateFile(dir.Path("signer.pem"));
    // Reached only when nothing was thrown. An exception other than EDerError is not caught below
    // and fails the test as well.
    ADD_FAILURE() << "read";
  } catch (const setuparc::EDerError& e) {
    const std::string message = e.what();
    // With a start position of 0, rfind tries that place alone, so this asks whether the message
    // begins with the path in quotes and a space.
    EXPECT_EQ(message.rfind("\"" + dir.Path("signer.pem") + "\" ", 0), 0u) << message;
    EXPECT_NE(message.find(c.refused), std::string::npos) << message;
  }
}

// NameNotCertificate is well-formed DER of the wrong shape, so good lengths are not enough to
// pass. A file with two certificates is refused even though the signer's comes first, and a DER
// file may not have even one byte after the certificate.
INSTANTIATE_TEST_SUITE_P(
    Files, CertificateFileTest,
    ::testing::Values(
        FileCase{"Der", kSignerCertificate, ""}, FileCase{"Pem", Pem(kSignerCertificate), ""},
        // openssl x509 -text writes the certificate's text before it.
        FileCase{"PemAfterText", "Certificate:\n    Data: ...\n" + Pem(kSignerCertificate), ""},
        FileCase{"PemWithCrLf",
                 [] {
                   // Puts a carriage return before each line break of the ordinary PEM text, in
                   // the BEGIN and END lines too, so the reader must accept CRLF everywhere.
                   std::string text;
                   for (const char c : Pem(kSignerCertificate)) {
                     if (c == '\n') text += '\r';
                     text += c;
                   }
                   return text;
                 }(),
                 ""},
        FileCase{"Chain", Pem(kSignerCertificate) + Pem(kAuthorityCertificate),
                 "holds more than one certificate"},
        FileCase{"KeyOnly", Pem("key", "PRIVATE KEY"), "holds no certificate"},
        FileCase{"PemNotBase64", "-----BEGIN CERTIFICATE-----\nMII*\n-----END CERTIFICATE-----\n",
                 "not Base64"},
        FileCase{"PemUnended", "-----BEGIN CERTIFICATE-----\n" + Base64(kSignerCertificate),
                 "does not end"},
        FileCase{"DerWithAByteMore", kSignerCertificate + "x", "is not a certificate"},
        FileCase{"Empty", "", "is not a certificate"},
        FileCase{"NameNotCertificate", kPublisher, "is not a certificate"}),
    testing_support::CaseName());

// Every cut of a certificate is refused; any byte changed is read within the
// bytes or refused.
TEST(ParseCertificate, CutsAndFlippedBytes) {
  // Starts at the empty string and stops one byte short of the whole. A cut leaves fewer bytes
  // than the outer length claims, which must be noticed before anything inside is used.
  for (std::size_t size = 0; size < kSignerCertificate.size(); ++size) {
    EXPECT_THROW(setuparc::ParseCertificate(kSignerCertificate.substr(0, size)),
                 setuparc::EDerError)
        << size;
  }
  for (std::size_t at = 0; at < kSignerCertificate.size(); ++at) {
    // The masks flip the lowest bit, the highest bit and the whole byte. In a length byte, 0x80
    // turns the short form into the long: 05 becomes 85, which claims five length bytes to follow.
    for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
      std::string bytes = kSignerCertificate;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      try {
        // Both outcomes are allowed because many bytes, such as a letter of a name, can change
        // without breaking the structure. When parsing succeeds, Der must still be the whole
        // input; any other exception fails the test.
        EXPECT_EQ(setuparc::ParseCertificate(bytes).Der, bytes) << at;
      } catch (const setuparc::EDerError&) {
      }
    }
  }
}

// ---- the signer of a signature ---------------------------------------------------

const std::string kSignedData = Der(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02");
// Differs from kSignedData in its last byte alone, so the NotSignedData case changes just the type
// and keeps the content that follows it.
const std::string kData = Der(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01");
// This and kTimestamp are types of unsigned attributes below 1.3.6.1.4.1.311, where 82 37 is 2 *
// 128 + 55. The first gets a signature refused, the second is passed over. Neither holds a zero
// byte, so the plain literals convert whole.
const std::string kNested = Der(0x06, "\x2B\x06\x01\x04\x01\x82\x37\x02\x04\x01");
const std::string kTimestamp = Der(0x06, "\x2B\x06\x01\x04\x01\x82\x37\x03\x03\x01");

// A SignerInfo naming issuer and serial; unsigned_attributes: its [1] content.
std::string SignerInfo(const std::string& issuer, const std::string& serial,
                       const std::string& unsigned_attributes = "") {
  // The fields are version, issuer with serial, digest algorithm, signed attributes in [0],
  // signature algorithm and the signature itself. Without unsigned attributes the [1] element is
  // left out altogether, not written empty.
  return Seq({Int("\x01"), Seq({issuer, Int(serial)}), Seq({}), Der(0xA0, ""), Seq({}),
              Der(0x04, "signature"),
              unsigned_attributes.empty() ? "" : Der(0xA1, unsigned_attributes)});
}

// An Authenticode signature as osslsigncode stores it: the authority's
// certificate before the signer's, one SignerInfo.
struct Signature {
  // The defaults make a signature that is accepted: serial 2 in the SignerInfo is that of
  // kSignerCertificate. Cases change from here just what they are about.
  std::string content_type = kSignedData;
  std::vector<std::string> certificates = {kAuthorityCertificate, kSignerCertificate};
  // Separate from an empty list: false leaves out the [0] element itself, while an empty
  // certificates vector would still write one with no content.
  bool has_certificates = true;
  std::vector<std::string> signers = {SignerInfo(kAuthority, "\x02")};
};

std::string SignatureBytes(const Signature& s) {
  // The two 0xA0 tags are different things: the outer one wraps the whole SignedData after its
  // type, the inner one holds the certificates, one after another and without a Set around them.
  return Seq(
      {s.content_type, Der(0xA0, Seq({Int("\x01"), Set({}), Seq({}),
                                      s.has_certificates ? Der(0xA0, Joined(s.certificates)) : "",
                                      Set(s.signers)}))});
}

// Writes the low byte first, as PE headers do and DER lengths do not: 0x20B in two bytes is 0B 02.
// The string grows with zeros when the field lies past its end, which lets Program build an
// entry's header from an empty string.
void Put(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t size) {
  if (bytes.size() < at + size) bytes.resize(at + size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The certificate table: entries of WIN_CERTIFICATE, each padded to 8 bytes.
struct Table {
  // The signatures alone; Program adds the 8-byte header and the padding to each.
  std::vector<std::string> entries;
  std::uint32_t revision = 0x0200;
  std::uint32_t type = 0x0002;
  std::uint32_t size_beyond = 0;  // the directory claims this many bytes more
};

// PE32+ headers whose certificate table ends the file.
std::string Program(const Table& t) {
  // 0x40 bytes of DOS header, 24 of PE signature and file header, and 240 of optional header: 112
  // fixed bytes and 16 directories of 8. The optional header therefore starts at 0x40 + 24 = 0x58,
  // the base of the offsets below.
  std::string bytes(0x40 + 24 + 240, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put(bytes, 0x3C, 0x40, 4);
  // The length is given because the literal would otherwise end at its first zero byte and leave
  // two bytes to replace four, moving everything after them.
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  Put(bytes, 0x40 + 20, 240, 2);
  Put(bytes, 0x58, 0x20B, 2);
  Put(bytes, 0x58 + 108, 16, 4);
  std::string table;
  for (const std::string& entry : t.entries) {
    // Rounds the header and the entry up to a multiple of 8. An entry of 13 bytes gives (8 + 13 +
    // 7) & ~7 = 24, which leaves 3 bytes of padding. The length written into the header includes
    // them.
    const std::size_t length = (8 + entry.size() + 7) & ~std::size_t{7};
    std::string header;
    Put(header, 0, static_cast<std::uint32_t>(length), 4);
    Put(header, 4, t.revision, 2);
    Put(header, 6, t.type, 2);
    table += header + entry + std::string(length - 8 - entry.size(), '\0');
  }
  // Directory 4, the certificate table, holds an offset in the file and not an address in memory
  // as the others do. The size of bytes is that offset, 328, only because the table has not been
  // appended yet.
  Put(bytes, 0x58 + 112 + 4 * 8, static_cast<std::uint32_t>(bytes.size()), 4);
  // With no entries the size is 0 while the offset is not; the NoTable case expects that to count
  // as having no table.
  Put(bytes, 0x58 + 112 + 4 * 8 + 4, static_cast<std::uint32_t>(table.size()) + t.size_beyond, 4);
  return bytes + table;
}

std::string SignedProgram(const Signature& s) { return Program({{SignatureBytes(s)}}); }

// A certificate that OpenSSL, comparing names in a canonical form that
// ignores case, takes for the signer's issuer's: same serial, issuer in
// small letters.
const std::string kLookalike =
    Certificate("\x02", Name({{kCn, Utf8("zemrid test ca")}}), kPublisher);

struct SignerCase {
  std::string name;
  // A function, so the program is built when its case runs and not when the table of cases is
  // registered.
  std::function<std::string()> program;
  std::string refused;  // what the refusal says; empty: kSignerCertificate is the signer
};

void PrintTo(const SignerCase& c, std::ostream* os) { *os << c.name; }

class SignerCertificateTest : public ::testing::TestWithParam<SignerCase> {};

TEST_P(SignerCertificateTest, FindsTheSignerOrRefuses) {
  const SignerCase& c = GetParam();
  const std::string program = c.program();
  if (c.refused.empty()) {
    EXPECT_EQ(setuparc::SignerCertificate(program).Der, kSignerCertificate);
    return;
  }
  try {
    setuparc::SignerCertificate(program);
    ADD_FAILURE() << "a signer was found";
  } catch (const setuparc::EDerError& e) {
    EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
  }
}

// Each call starts from a fresh default Signature, so a change made for one case cannot reach
// another.
Signature With(const std::function<void(Signature&)>& change) {
  Signature s;
  change(s);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, SignerCertificateTest,
    ::testing::Values(
        // The signer is found by its issuer and serial, not by its place.
        SignerCase{"SignerAfterTheAuthority", [] { return SignedProgram({}); }, ""},
        SignerCase{"SignerFirst",
                   [] {
                     return SignedProgram(With([](Signature& s) {
                       s.certificates = {kSignerCertificate, kAuthorityCertificate};
                     }));
                   },
                   ""},
        SignerCase{
            "Timestamped",
            [] {
              return SignedProgram(With([](Signature& s) {
                // The attribute's value is an empty sequence, so the case shows that a timestamp
                // does not stand in the way of finding the signer, whatever it holds.
                s.signers = {SignerInfo(kAuthority, "\x02", Seq({kTimestamp, Set({Seq({})})}))};
              }));
            },
            ""},
        SignerCase{"LookalikeBesideTheSigner",
                   [] {
                     return SignedProgram(With([](Signature& s) {
                       // Both certificates carry serial 2, and one has exactly the issuer named.
                       // It is still refused: a repeated serial is not settled by comparing
                       // issuers.
                       s.certificates = {kLookalike, kSignerCertificate};
                     }));
                   },
                   "more than one of its certificates carries the signer's serial number"},
        SignerCase{
            "LookalikeAlone",
            [] { return SignedProgram(With([](Signature& s) { s.certificates = {kLookalike}; })); },
            "names another issuer"},
        SignerCase{"SignerMissing",
                   [] {
                     // The authority's certificate has the right issuer but serial 1, and the
                     // SignerInfo asks for 2.
                     return SignedProgram(
                         With([](Signature& s) { s.certificates = {kAuthorityCertificate}; }));
                   },
                   "none of its certificates is the signer's"},
        SignerCase{
            "NoCertificates",
            [] { return SignedProgram(With([](Signature& s) { s.has_certificates = false; })); },
            "carries no certificate"},
        SignerCase{"TwoSigners",
                   [] {
                     return SignedProgram(With([](Signature& s) {
                       // Serial 1 belongs to a certificate that is present, so the second signer
                       // could be found too; the refusal is for there being two.
                       s.signers.push_back(SignerInfo(kAuthority, "\x01"));
                     }));
                   },
                   "more than one signer"},
        SignerCase{"NestedSignature",
                   [] {
                     return SignedProgram(With([](Signature& s) {
                       // The nested value is a complete default signature, one that would be
                       // accepted by itself. The outer signer is also in order, so what is refused
                       // is the nesting.
                       s.signers = {SignerInfo(kAuthority, "\x02",
                                               Seq({kNested, Set({SignatureBytes({})})}))};
                     }));
                   },
                   "a second signature is nested in it"},
        SignerCase{"SignerByKeyIdentifier",
                   [] {
                     return SignedProgram(With([](Signature& s) {
                       // The other form of SignerInfo: version 3, with a key identifier tagged [0]
                       // where the sequence of issuer and serial would be.
                       s.signers = {Seq({Int("\x03"), Der(0x80, "key id"), Seq({}), Seq({}),
                                         Der(0x04, "signature")})};
                     }));
                   },
                   "the signer's issuer and serial number"},
        SignerCase{"NotSignedData",
                   [] { return SignedProgram(With([](Signature& s) { s.content_type = kData; })); },
                   "not PKCS#7 SignedData"},
        SignerCase{"TwoTableEntries",
                   [] {
                     // Two strings in one list of entries, each with its own header and padding.
                     // Either would be accepted alone.
                     return Program({{SignatureBytes({}), SignatureBytes({})}});
                   },
                   "holds more than one entry"},
        SignerCase{"OtherRevision",
                   [] {
                     Table table{{SignatureBytes({})}};
                     // The signature and its type stay as they are; the revision alone must be
                     // enough for a refusal.
                     table.revision = 0x0100;
                     return Program(table);
                   },
                   "not an Authenticode signature"},
        SignerCase{"X509Entry",
                   [] {
                     Table table{{SignatureBytes({})}};
                     table.type = 0x0001;
                     return Program(table);
                   },
                   "not an Authenticode signature"},
        SignerCase{"BytesAfterTheSignature", [] { return Program({{SignatureBytes({}) + "x"}}); },
                   "bytes other than padding follow the signature"},
        SignerCase{"TableOutsideTheFile",
                   [] {
                     Table table{{SignatureBytes({})}};
                     // Changes the size in the directory, not the table. As the table ends the
                     // file, the claimed range runs 8 bytes past the end.
                     table.size_beyond = 8;
                     return Program(table);
                   },
                   "lies outside the file"},
        SignerCase{"NoTable", [] { return Program({}); }, "has no certificate table"},
        SignerCase{"NotAProgram", [] { return std::string("[Setup]\n"); },
                   "not a Windows program"}),
    testing_support::CaseName());

// The authority's own certificate is a certificate like any: when the
// SignerInfo names it, it is the signer (and --signer then refuses it).
TEST(SignerCertificate, IsWhicheverTheSignerInfoNames) {
  const std::string program =
      SignedProgram(With([](Signature& s) { s.signers = {SignerInfo(kAuthority, "\x01")}; }));
  EXPECT_EQ(setuparc::SignerCertificate(program).Der, kAuthorityCertificate);
}

// Every cut of the signature is refused but for the last few bytes, which
// the entry's zero padding gives back; any byte of it changed either is
// refused or finds a certificate that lies in the program.
TEST(SignerCertificate, CutsAndFlippedBytes) {
  const std::string signature = SignatureBytes({});
  for (std::size_t size = 0; size < signature.size(); ++size) {
    try {
      const setuparc::TCertificate signer =
          setuparc::SignerCertificate(Program({{signature.substr(0, size)}}));
      // Padding is at most 7 bytes, so a cut of 8 or more can never be made up. The signature ends
      // with the 9 bytes "signature", so a shorter cut falls within them: the zeros make the
      // length right again, and the certificates before them are untouched.
      EXPECT_LT(signature.size() - size, 8u) << size;
      EXPECT_EQ(signer.Der, kSignerCertificate) << size;
    } catch (const setuparc::EDerError&) {
    }
  }
  for (std::size_t at = 0; at < signature.size(); ++at) {
    for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
      std::string bytes = signature;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      const std::string program = Program({{bytes}});
      try {
        const setuparc::TCertificate signer = setuparc::SignerCertificate(program);
        // kSignerCertificate cannot be expected here: a changed letter in the signer's subject
        // leaves issuer and serial matching, and the certificate found then has the changed byte.
        // What must hold is that its bytes were taken from the program.
        EXPECT_NE(program.find(signer.Der), std::string::npos) << at;
      } catch (const setuparc::EDerError&) {
      }
    }
  }
}

}  // namespace
