// DER, the encoding of certificates and Authenticode signatures, read with
// every length checked against the bytes that hold it. Only what those use:
// one-byte tags and definite lengths; anything else is refused, not guessed.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace setuparc {

class EDerError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

namespace der {

inline constexpr unsigned char kInteger = 0x02;
inline constexpr unsigned char kBitString = 0x03;
inline constexpr unsigned char kOctetString = 0x04;
inline constexpr unsigned char kOid = 0x06;
inline constexpr unsigned char kUtf8String = 0x0C;
inline constexpr unsigned char kPrintableString = 0x13;
inline constexpr unsigned char kT61String = 0x14;
inline constexpr unsigned char kIa5String = 0x16;
inline constexpr unsigned char kUniversalString = 0x1C;
inline constexpr unsigned char kBmpString = 0x1E;
inline constexpr unsigned char kSequence = 0x30;
inline constexpr unsigned char kSet = 0x31;

// [n], constructed: what holds an explicit or a constructed implicit field.
constexpr unsigned char Context(unsigned n) { return static_cast<unsigned char>(0xA0 | n); }

}  // namespace der

struct TDerElement {
  unsigned char Tag = 0;
  std::string_view Content;
  std::string_view Encoding;  // tag, length and content: the element as it is stored
};

// The elements that follow one another in bytes: a whole encoding, or the
// content of a constructed element.
class TDerReader {
 public:
  explicit TDerReader(std::string_view bytes) : rest_(bytes) {}

  bool AtEnd() const { return rest_.empty(); }
  std::string_view Rest() const { return rest_; }

  // The next element. Throws EDerError, naming `what`, when the bytes end
  // before it does or it uses what DER does not (a multi-byte tag, an
  // indefinite length, a length of more than four bytes).
  TDerElement Next(const char* what);
  // The next element, which must carry tag; throws EDerError otherwise.
  TDerElement Next(unsigned char tag, const char* what);
  // The next element when it carries tag; nothing is read otherwise.
  std::optional<TDerElement> NextIf(unsigned char tag, const char* what);
  // Throws EDerError naming `what` when anything is left.
  void ExpectEnd(const char* what) const;

 private:
  std::string_view rest_;
};

// An INTEGER's content without the leading bytes that only repeat the sign,
// so two encodings of one number compare equal. Throws EDerError when empty.
std::string_view IntegerValue(std::string_view content);

}  // namespace setuparc
