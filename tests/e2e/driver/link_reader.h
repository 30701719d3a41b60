// A shortcut file loaded back through the shell's link object, as the shell
// reads it when the user opens the shortcut.
#pragma once

#include <string>

namespace e2e {

struct LinkContents {
  // The target's file-system path, from the link's item ID list: the shell
  // opens a shortcut through that list. (IShellLinkW::GetPath is no help under
  // Wine: it returns the path's ANSI form that Wine saves beside the list, in
  // code page 1252 in the test prefix, so "ı" comes back as "i".)
  std::string path;
  // The parsing name of the target's item in its parent folder. For a URL it
  // is the URL itself, on Windows (an item of the Internet folder, which has
  // no file-system path) as under Wine (an item named after the URL).
  std::string item_name;
  std::string working_folder;
  std::string arguments;
  std::string description;
};

// Loads a .lnk file (Windows path). Needs COM on the calling thread. Throws
// DriverError when it cannot be loaded.
LinkContents ReadLink(const std::string& lnk_path);

}  // namespace e2e
