// Windows-1254 (Turkish) code page at the edges where data is stored in it.
#pragma once

#include <optional>
#include <string>

namespace backup {

// Decodes Windows-1254 bytes to UTF-8. Total: the five bytes the code page
// leaves undefined decode to the C1 control of the same value, as Windows does.
std::string Cp1254ToUtf8(const std::string& bytes);

// Encodes UTF-8 to Windows-1254. Empty when the text is not valid UTF-8 or
// holds a character the code page cannot represent.
std::optional<std::string> Utf8ToCp1254(const std::string& text);

}  // namespace backup
