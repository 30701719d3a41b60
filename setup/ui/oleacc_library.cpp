#include "ui/oleacc_library.h"

namespace setup::ui {
namespace {

template <class Function>
Function Find(HMODULE module, const char* name) {
  // The cast between function pointer types is how GetProcAddress is used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
  return module != nullptr ? reinterpret_cast<Function>(GetProcAddress(module, name)) : nullptr;
#pragma GCC diagnostic pop
}

}  // namespace

TOleaccLibrary::TOleaccLibrary()
    : module_(LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)),
      create_(Find<CreateFunction>(module_, "CreateStdAccessibleObject")),
      result_(Find<ResultFunction>(module_, "LresultFromObject")) {}

TOleaccLibrary::~TOleaccLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

const TOleaccLibrary& TOleaccLibrary::Get() {
  static const TOleaccLibrary library;
  return library;
}

HRESULT TOleaccLibrary::CreateStandardClient(HWND window, IAccessible** object) const {
  *object = nullptr;
  if (!Loaded()) return E_FAIL;
  // __uuidof, not IID_IAccessible: MinGW's static liboleacc gives a thunk's bytes for it.
  return create_(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(object));
}

LRESULT TOleaccLibrary::ResultFromObject(WPARAM w, IAccessible* object) const {
  if (!Loaded()) return 0;
  return result_(__uuidof(IAccessible), w, object);
}

}  // namespace setup::ui
