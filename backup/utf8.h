// UTF-8 and UTF-16 conversion: the one place where text changes encoding
// between the program's UTF-8 strings and the wide strings of Win32.
#pragma once

#include <optional>
#include <string>

namespace backup {

// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void AppendUtf8(std::string& out, char32_t cp);

// Reads the code point at pos and advances pos past it; empty (pos unchanged)
// when the bytes there are not well-formed UTF-8.
std::optional<char32_t> NextUtf8(const std::string& text, std::size_t& pos);

// Ill-formed input becomes U+FFFD in both directions.
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

#ifdef _WIN32
// The same over wchar_t, which is UTF-16 on Windows.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
#endif

}  // namespace backup
