// The application's document types in the shell: .zmr text files and .fhr
// index files open with the installed program.
#pragma once

#include <string>

namespace setup::shell {

// Writes the twelve default values under HKEY_CLASSES_ROOT, text files first,
// each type in this order (keys created as needed, values replaced):
//   .zmr                               zmr
//   zmr                                Zemrid-1 metin dosyası
//   zmr\DefaultIcon                    <install_dir>\zemrid1.exe,0
//   zmr\Shell                          Default_Action
//   zmr\Shell\Default_Action           Ekle...
//   zmr\Shell\Default_Action\command   "<install_dir>\Zemrid1.Exe" "%1"
// and the same for .fhr / fhr ("Zemrid-1 fihrist dosyası").
//
// The command quotes the program and the document: unquoted, a program path
// with spaces can start another program (C:\Program.exe) and a document path
// with spaces would arrive as several arguments.
//
// Throws EShellError (with the key and the system's text) when the registry
// refuses a write; the values written before it stay.
void RegisterDocumentTypes(const std::string& install_dir);

// Removes a document type only while it still opens with the program of
// install_dir (its command is exactly what RegisterDocumentTypes wrote,
// without case): the type's key with everything below it, and the
// extension's default value while it still names the type (the extension's
// key too when nothing else is left in it). A type another program has taken
// over stays as it is. Returns false when the registry refused a removal.
bool UnregisterDocumentTypes(const std::string& install_dir);

}  // namespace setup::shell
