// The installation's layout in one place, for setup.exe, its uninstaller and
// setuparc: the files of a release, the archives' names, volume numbers and
// titles, the installation folder and what it holds, where the uninstaller
// lives, the product's name and web address, and its shortcut folder.
#pragma once

#include <string>

#include "build_settings.h"
#include "texts/texts.h"

namespace release {

// A release: setup.exe and, beside it, setup.txt and the two archives.
inline constexpr char kSetupExeName[] = "setup.exe";
inline constexpr char kSetupTextName[] = "setup.txt";
inline constexpr char kProgramArchiveName[] = "setup.0";
inline constexpr char kDataArchiveName[] = "setup.1";
// Continuation volumes: setup.0's are setup.002 to setup.100, setup.1's
// setup.101 to setup.999, so the two never share a name in one folder.
inline constexpr int kProgramFirstVolume = 2;
inline constexpr int kProgramLastVolume = 100;
inline constexpr int kDataFirstVolume = 101;
inline constexpr int kDataLastVolume = 999;
inline constexpr char kProgramArchiveTitle[] = "Zemrid-1 v2.0 program";
inline constexpr char kDataArchiveTitle[] = "Zemrid-1 v2.0 veri";

// The installation folder, below the base folder the user chose.
inline constexpr char kInstallFolderName[] = "Zemrid1v2";
// setup.0's files the installation needs: the shortcuts open them.
inline constexpr char kProgramFileName[] = "Zemrid1.exe";
inline constexpr char kReadMeFileName[] = "okubeni.rtf";
inline constexpr char kHelpFileName[] = "zemrid1.chm";
inline constexpr const char* kRequiredProgramFiles[] = {kProgramFileName, kReadMeFileName,
                                                        kHelpFileName};
// The folders the installation makes in it, in this order: setup.1's files go
// into the first; the user's own data lives in the last, which the
// uninstaller keeps when it is not empty.
inline constexpr char kDataFolderName[] = "_zemriddata";
inline constexpr char kWorkFolderName[] = "_calisma";
inline constexpr char kUserDataFolderName[] = "_kullanicidata";
inline constexpr const char* kWorkingFolderNames[] = {kDataFolderName, kWorkFolderName,
                                                      kUserDataFolderName};

// The uninstaller's folder below the machine's common application data
// (C:\ProgramData), and the record's and the uninstaller's names in it.
inline constexpr char kUninstallFolderName[] = "Zemrid-1 v2.0";
inline constexpr char kRecordFileName[] = "kaldir.dat";
inline constexpr char kUninstallerFileName[] = "kaldir.exe";

// The product as the list of installed programs and a signature name it, and
// the folder of its shortcuts below the Start Menu's programs.
inline constexpr const char* kProductName = setup::texts::kProductName;
inline constexpr const char* kProgramGroupName = setup::texts::kProgramGroup;

// The product's web site, which the link label and a shortcut open.
inline std::string WebSiteUrl() { return std::string("http://") + setup::kWebHost; }

}  // namespace release
