/*
 * Reads a shortcut file back through the shell's own link object, so a test can compare its
 * fields. ReadLink loads the file and then copies each field out as narrow text. COM must already
 * be initialized on the calling thread, or creating the link object fails and Check throws.
 */
#include "link_reader.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "common.h"
#include "handles.h"

namespace shell_test {
namespace {

void Check(HRESULT result, const std::string& what) {
  if (FAILED(result)) e2e::ThrowWin32Error(what, static_cast<DWORD>(result));
}

// Memory from CoTaskMemAlloc (names and item ID lists the shell hands out).
template <class T>
class TaskMemory {
 public:
  TaskMemory() = default;
  ~TaskMemory() { CoTaskMemFree(pointer_); }
  TaskMemory(const TaskMemory&) = delete;
  TaskMemory& operator=(const TaskMemory&) = delete;
  T Get() const { return pointer_; }
  // For one call only: a second result would overwrite the first pointer, which would then never
  // be freed.
  T* Receive() { return &pointer_; }

 private:
  T pointer_ = nullptr;
};

}  // namespace

LinkContents ReadLink(const std::string& lnk_path) {
  e2e::ComPtr<IShellLinkW> link;
  Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                         link.ReceiveVoid()),
        "CoCreateInstance(CLSID_ShellLink)");
  e2e::ComPtr<IPersistFile> file;
  Check(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid()), "IPersistFile");
  Check(file->Load(e2e::Widen(lnk_path).c_str(), STGM_READ), "IPersistFile::Load " + lnk_path);

  LinkContents contents;
  wchar_t text[INFOTIPSIZE] = {};
  link->GetWorkingDirectory(text, INFOTIPSIZE);
  contents.working_folder = e2e::Narrow(text);
  // Emptied between calls, so that a getter that fails without writing yields an empty field and
  // not the previous field's text.
  text[0] = L'\0';
  link->GetArguments(text, INFOTIPSIZE);
  contents.arguments = e2e::Narrow(text);
  text[0] = L'\0';
  link->GetDescription(text, INFOTIPSIZE);
  contents.description = e2e::Narrow(text);

  TaskMemory<LPITEMIDLIST> items;
  // A link without an item list can report S_FALSE, which counts as success, so the pointer is
  // tested too.
  if (SUCCEEDED(link->GetIDList(items.Receive())) && items.Get() != nullptr) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(items.Get(), path)) contents.path = e2e::Narrow(path);
    TaskMemory<PWSTR> name;
    if (SUCCEEDED(SHGetNameFromIDList(items.Get(), SIGDN_PARENTRELATIVEPARSING, name.Receive()))) {
      contents.item_name = e2e::Narrow(name.Get());
    }
  }
  return contents;
}

}  // namespace shell_test
