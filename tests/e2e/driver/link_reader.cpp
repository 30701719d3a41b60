#include "link_reader.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"

namespace e2e {
namespace {

void Check(HRESULT result, const std::string& what) {
  if (FAILED(result)) ThrowWin32Error(what, static_cast<DWORD>(result));
}

}  // namespace

LinkContents ReadLink(const std::string& lnk_path) {
  core::TComPtr<IShellLinkW> link;
  Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                         link.receive_void()),
        "CoCreateInstance(CLSID_ShellLink)");
  core::TComPtr<IPersistFile> file;
  Check(link->QueryInterface(IID_IPersistFile, file.receive_void()), "IPersistFile");
  Check(file->Load(core::Widen(lnk_path).c_str(), STGM_READ), "IPersistFile::Load " + lnk_path);

  LinkContents contents;
  wchar_t text[INFOTIPSIZE] = {};
  link->GetWorkingDirectory(text, INFOTIPSIZE);
  contents.working_folder = core::Narrow(text);
  text[0] = L'\0';
  link->GetArguments(text, INFOTIPSIZE);
  contents.arguments = core::Narrow(text);
  text[0] = L'\0';
  link->GetDescription(text, INFOTIPSIZE);
  contents.description = core::Narrow(text);

  core::TCoTaskMem<ITEMIDLIST> items;
  if (SUCCEEDED(link->GetIDList(items.receive())) && items.get() != nullptr) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(items.get(), path)) contents.path = core::Narrow(path);
    core::TCoTaskMem<wchar_t> name;
    if (SUCCEEDED(SHGetNameFromIDList(items.get(), SIGDN_PARENTRELATIVEPARSING, name.receive()))) {
      contents.item_name = core::Narrow(name.get());
    }
  }
  return contents;
}

}  // namespace e2e
