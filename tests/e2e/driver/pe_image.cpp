#include "pe_image.h"

#include <vector>

#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"

namespace e2e {

void WritePeImage(const std::string& path, WORD machine, bool dll) {
  const bool is32 = machine == IMAGE_FILE_MACHINE_I386;
  IMAGE_DOS_HEADER dos{};
  dos.e_magic = IMAGE_DOS_SIGNATURE;
  dos.e_lfanew = sizeof dos;
  IMAGE_FILE_HEADER header{};
  header.Machine = machine;
  header.SizeOfOptionalHeader =
      is32 ? sizeof(IMAGE_OPTIONAL_HEADER32) : sizeof(IMAGE_OPTIONAL_HEADER64);
  header.Characteristics = IMAGE_FILE_EXECUTABLE_IMAGE | (dll ? IMAGE_FILE_DLL : 0) |
                           (is32 ? IMAGE_FILE_32BIT_MACHINE : IMAGE_FILE_LARGE_ADDRESS_AWARE);
  const DWORD signature = IMAGE_NT_SIGNATURE;
  const WORD magic = is32 ? IMAGE_NT_OPTIONAL_HDR32_MAGIC : IMAGE_NT_OPTIONAL_HDR64_MAGIC;

  std::vector<char> bytes;
  const auto append = [&bytes](const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    bytes.insert(bytes.end(), p, p + size);
  };
  append(&dos, sizeof dos);
  append(&signature, sizeof signature);
  append(&header, sizeof header);
  append(&magic, sizeof magic);
  bytes.resize(bytes.size() + header.SizeOfOptionalHeader - sizeof magic, '\0');

  core::TUniqueHandle file(CreateFileW(core::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError("CreateFileW " + path);
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    ThrowLastError("WriteFile " + path);
  }
}

}  // namespace e2e
