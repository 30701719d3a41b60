// Unit2: the probe that tells whether the Flash Player control can be created
// by the installed program.
#pragma once

#include <windows.h>

#include <string>

namespace setup::shell {

// The class of the Shockwave Flash ActiveX control.
inline constexpr CLSID kShockwaveFlashClassId = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Whether the installed program, a 32-bit program, can create the Flash
// Player control: the class is registered in the 32-bit registry view with an
// in-process server whose file exists and is a 32-bit DLL. This program may be
// a 64-bit one, which could create neither a 32-bit server nor see the 32-bit
// registration, so the probe looks as a 32-bit program would instead of
// creating the control itself: the server's path is expanded with a 32-bit
// program's folders and redirected from System32 to SysWOW64 like its file
// accesses. A missing registration or file is the normal negative answer.
bool IsFlashPlayerInstalled();

// The server's file as a 32-bit program would open it: surrounding quotes are
// dropped; when `expand` is set, variables are expanded, where on 64-bit
// Windows "%ProgramFiles%" and "%CommonProgramFiles%" name the (x86) folders;
// and a path in System32 goes to SysWOW64 on 64-bit Windows.
std::string ServerPathFor32BitProgram(const std::string& value, bool expand);

// True when the file is a 32-bit (x86) PE image marked as a DLL.
bool Is32BitDll(const std::string& path);

}  // namespace setup::shell
