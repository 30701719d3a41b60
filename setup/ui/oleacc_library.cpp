#include "ui/oleacc_library.h"

namespace setup::ui {

TOleaccLibrary::TOleaccLibrary()
    : library_(L"oleacc.dll"),
      create_(library_.Find<CreateFunction>("CreateStdAccessibleObject")),
      result_(library_.Find<ResultFunction>("LresultFromObject")) {}

TOleaccLibrary::~TOleaccLibrary() = default;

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
