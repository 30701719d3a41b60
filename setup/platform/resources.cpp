#include "platform/resources.h"

namespace setup::platform {

std::string_view ModuleResource(HINSTANCE instance, const wchar_t* name) {
  HRSRC found = FindResourceW(instance, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return std::string_view();
  return std::string_view(static_cast<const char*>(bytes), SizeofResource(instance, found));
}

}  // namespace setup::platform
