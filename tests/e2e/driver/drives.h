// Extra drive letters in the test prefix, for programs run from (or pointed
// at) the root of a drive. Wine keeps drives as links in the prefix's
// dosdevices folder; its mount manager makes them on request (as winecfg does),
// which a Windows program can ask for, so no Unix call is needed.
#pragma once

#include <string>

namespace e2e {

// Maps `letter` (such as 'D') to a folder of the Linux side, given as a Unix
// path; the drive stays for the rest of the prefix's life. Throws DriverError.
void MapDrive(char letter, const std::string& unix_folder);
// The Unix folder behind a drive letter, empty when the letter is unused.
std::string DriveUnixFolder(char letter);
// A new folder for a drive root: <prefix>/drive_<letter> on the Linux side,
// created if missing, mapped to `letter`. Returns the root ("D:\").
std::string MakeDriveRoot(char letter);

}  // namespace e2e
