// DLLs planted beside a program under test, as an attacker would put them into
// a downloads folder: copies of the mark DLL (planted_dll/mark_dll.cpp) under
// the names of DLLs that Windows looks for beside a program, each leaving a
// mark file when anything loads it.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// The planted names ("uxtheme.dll", ...): DLLs that are no KnownDLLs, so
// Windows would search the program's folder for them first.
const std::vector<std::string>& PlantedDllNames();

// Copies the mark DLL into `folder` under every planted name, and tells Wine to
// prefer such a DLL beside the program `program_file` ("setup.exe") over its
// own, as Windows does. Throws DriverError.
void PlantMarkDlls(const std::string& folder, const std::string& program_file);

// The marks left in `folder`, one "PROGRAM loaded DLL" text per mark.
std::vector<std::string> MarksIn(const std::string& folder);

// The paths of this build's mark DLL, its probe (planted_dll/mark_probe.cpp)
// and setuparc.exe, as Windows paths.
std::string MarkDllPath();
std::string MarkProbePath();
std::string SetuparcExePath();
std::string KaldirExePath();

}  // namespace e2e
