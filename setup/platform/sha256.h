// SHA-256 with the processor's SHA instructions where it has them (core's,
// at memory speed), else by the system's own provider (CNG, bcrypt.dll from
// System32), which uses what else the processor offers. Wine's provider has
// neither and hashes at a fifth of the speed.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "core/sha256.h"

namespace setup::platform {

class TSha256 {
 public:
  enum class TSource {
    Best,            // the instructions when there are any, else the provider
    SystemProvider,  // the provider whatever the processor has
  };

  // Throws EPlatformError when the provider is needed and gives no SHA-256.
  explicit TSha256(TSource source = TSource::Best);
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest in lower-case hex. The object is spent afterwards.
  std::string FinalHex();

 private:
  class TProvider;
  std::optional<core::TSha256> instructions_;
  std::unique_ptr<TProvider> provider_;
};

}  // namespace setup::platform
