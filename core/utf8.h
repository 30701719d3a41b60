// UTF-8 and UTF-16: the one conversion between the programs' UTF-8 strings and
// the wide strings of Win32.
//
// Ill-formed input becomes U+FFFD in both directions, one for every byte (or
// 16-bit unit) that is not part of a well-formed character: a cut-off
// three-byte sequence gives two, a lone surrogate one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace core {

// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void AppendUtf8(std::string& out, char32_t cp);

// Reads the code point at pos (which must be inside text) and advances pos past
// it; empty (pos unchanged) when the bytes there are not well-formed UTF-8.
std::optional<char32_t> NextUtf8(const std::string& text, std::size_t& pos);

std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

#ifdef _WIN32
// The same over wchar_t, which is UTF-16 on Windows: for the W functions.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
#endif

}  // namespace core
