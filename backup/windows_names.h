// Windows' rules for one name of a path (a file or folder name, no
// delimiters), in one place for the engine, the uninstall record and
// setuparc: the characters it refuses, the names it opens as devices, the
// final dots and spaces it trims, and case as NTFS compares names.
//
// Names are UTF-8 unless a function says it takes the stored form, the raw
// Windows-1254 bytes of an archive, for rules applied before decoding.
#pragma once

#include <string>

namespace backup {

// The first of Windows' rules a name breaks, in this order.
enum class TNameFault {
  None,
  Empty,
  RefusedCharacter,  // a control character 0x00-0x1F or one of < > : " / \ | ? *
  EndsInDotOrSpace,  // Windows trims them: "a." is "a", ". ." is ".."
  DeviceName,        // Windows opens a device by it, see IsDeviceName
};

TNameFault NameFault(const std::string& name);

// A name Windows keeps and opens as it stands: NameFault gives None.
bool IsPlainName(const std::string& name);

// True when the name holds a character Windows refuses in names: 0x00-0x1F
// and < > : " / \ | ? *. Byte 0x7F (DEL) is allowed. Every refused character
// is ASCII, so this holds for UTF-8 and Windows-1254 bytes alike.
bool HasCharacterWindowsRefuses(const std::string& name);

// True when the name ends in '.' or ' ', which Windows drops. Holds for UTF-8
// and Windows-1254 bytes alike.
bool EndsInDotOrSpace(const std::string& name);

// True for a name Windows opens as a device in any folder: CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, CLOCK$, COM0-COM9, LPT0-LPT9 and COM or LPT with a
// superscript one, two or three, in any case, with any extension, also with
// spaces before it ("nul.txt", "Con", "COM1 .log", "conin$.txt", "lpt²").
bool IsDeviceName(const std::string& name);

// The same rule on a stored name (Windows-1254 bytes, where the superscripts
// are single bytes).
bool IsStoredDeviceName(const std::string& cp1254_name);

// The name upper-cased as NTFS compares names (CompareStringOrdinal with
// ignore case): two names are one file exactly when their folded forms are
// equal. A key to compare, not a name to show.
//
// Folded by a table held to Windows for all of U+0000-U+017F (Latin-1 and
// Latin Extended-A) and every other character Windows-1254 holds: a-z, à-þ
// (but ÷), ÿ, the small letters of Latin Extended-A (ğ, ş, š, œ, ž, ...) and
// ƒ go to their capitals. ı, İ, ĸ, ŉ, ſ, µ and ß stay as they are: Windows
// takes ı for neither I nor i, and İ for neither. Windows folds no other
// character onto one of these but Ƒ, ƒ's capital. Other characters (Greek,
// Cyrillic, ...) are compared as they stand, though Windows folds many of
// them among themselves; so are bytes that are not UTF-8. Each character
// folds alone, so a path folds part by part.
std::string FoldedName(const std::string& name);

// True when Windows takes the two names for one file: FoldedName is equal.
bool SameName(const std::string& a, const std::string& b);

}  // namespace backup
