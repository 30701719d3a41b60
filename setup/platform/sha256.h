// SHA-256 by the system's own provider (CNG, bcrypt.dll from System32), which
// uses the processor's SHA instructions where it has them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace setup::platform {

class TSha256 {
 public:
  // Throws EPlatformError when the system gives no SHA-256.
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest in lower-case hex. The object is spent afterwards.
  std::string FinalHex();

 private:
  class TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace setup::platform
