#include "shell/desktop_shell_open.h"

#include <windows.h>
#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "core/utf8.h"
#include "core/win32_handles.h"

namespace setup::shell {
namespace {

// The desktop's folder view, found through the shell's window list: the
// well-known way to reach the desktop shell's process from another one.
core::TComPtr<IShellFolderViewDual> DesktopFolderView() {
  core::TComPtr<IShellWindows> windows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                              windows.receive_void()))) {
    return {};
  }
  core::TVariant desktop_location(static_cast<LONG>(CSIDL_DESKTOP));
  core::TVariant no_root;
  LONG desktop_window = 0;
  core::TComPtr<IDispatch> desktop;
  // S_FALSE with no object when there is no desktop window.
  if (FAILED(windows->FindWindowSW(&desktop_location.get(), &no_root.get(), SWC_DESKTOP,
                                   &desktop_window, SWFO_NEEDDISPATCH, desktop.receive())) ||
      !desktop) {
    return {};
  }
  core::TComPtr<IServiceProvider> services;
  core::TComPtr<IShellBrowser> browser;
  core::TComPtr<IShellView> view;
  core::TComPtr<IDispatch> background;
  core::TComPtr<IShellFolderViewDual> folder_view;
  if (FAILED(desktop->QueryInterface(IID_IServiceProvider, services.receive_void())) ||
      FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                    browser.receive_void())) ||
      FAILED(browser->QueryActiveShellView(view.receive())) || !view ||
      FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.receive_void())) ||
      FAILED(background->QueryInterface(IID_IShellFolderViewDual, folder_view.receive_void()))) {
    return {};
  }
  return folder_view;
}

// The shell's automation object of the desktop's process.
core::TComPtr<IShellDispatch2> DesktopShellDispatch() {
  const core::TComPtr<IShellFolderViewDual> folder_view = DesktopFolderView();
  if (!folder_view) return {};
  core::TComPtr<IDispatch> application;
  core::TComPtr<IShellDispatch2> shell;
  if (FAILED(folder_view->get_Application(application.receive())) || !application ||
      FAILED(application->QueryInterface(IID_IShellDispatch2, shell.receive_void()))) {
    return {};
  }
  return shell;
}

}  // namespace

bool OpenThroughDesktopShell(const std::string& target) {
  const core::TComPtr<IShellDispatch2> shell = DesktopShellDispatch();
  if (!shell) return false;
  const core::TBstr file(core::Widen(target));
  const core::TVariant no_parameters(std::wstring{});
  const core::TVariant no_folder(std::wstring{});
  const core::TVariant verb(std::wstring(L"open"));
  const core::TVariant show(static_cast<LONG>(SW_SHOWNORMAL));
  // S_FALSE: the shell tried and the open failed, which is not examined. A
  // failure code means the shell refused the request (a shell that does not
  // implement it), which counts as no desktop shell answering.
  return SUCCEEDED(shell->ShellExecute(file.get(), no_parameters.get(), no_folder.get(), verb.get(),
                                       show.get()));
}

}  // namespace setup::shell
