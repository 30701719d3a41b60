// A DLL that tests plant beside a program under the names of DLLs that Windows
// looks for there. Whoever loads it gets a mark file beside it,
// "<this DLL's path>.<process id>.mark", naming the program and this DLL, so a
// test sees which program took which DLL from that folder.
#include <windows.h>

#include <string>

#include "core/win32_handles.h"

namespace {

std::wstring ModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Its own conversion: core's code is built with the stack protector, which this
// DLL must not carry (see tests/e2e/CMakeLists.txt).
std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

void LeaveMark(HMODULE self) {
  const std::wstring dll = ModulePath(self);
  const std::wstring mark = dll + L"." + std::to_wstring(GetCurrentProcessId()) + L".mark";
  const std::string text = Utf8(ModulePath(nullptr) + L"\r\n" + dll + L"\r\n");
  const core::TUniqueHandle file(CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file) WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

// One real function of dwmapi.dll, so that the probe can import it by name from
// this DLL planted as dwmapi.dll, as a program imports it from the real one.
extern "C" __declspec(dllexport) HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled) {
  if (enabled == nullptr) return E_INVALIDARG;
  *enabled = FALSE;
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) LeaveMark(self);
  return TRUE;
}
