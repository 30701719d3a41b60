// Names and messages as the tools print them: a stored name is untrusted,
// and its control characters must not reach a terminal as they are.
#pragma once

#include <string>

namespace cli {

// text (UTF-8) with every control character (U+0000-U+001F, U+007F-U+009F)
// written as <HH>, its code in hex, and '<' itself as <3C>, so the form can
// never be mistaken for a name; everything else, backslashes included, stays
// as it is.
std::string ShownName(const std::string& text);

// text with every control character replaced by '?': for another program's
// words carried in a message, which ShownName may escape again when printed.
std::string WithoutControls(const std::string& text);

}  // namespace cli
