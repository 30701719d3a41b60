#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <limits>

#include "platform/errors.h"
#include "platform/system_library.h"

namespace setup::platform {
namespace {

// bcrypt.dll, loaded once for the process.
class TBcryptLibrary {
 public:
  using OpenFunction = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
  using CloseFunction = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
  using CreateFunction = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG,
                                           PUCHAR, ULONG, ULONG);
  using HashFunction = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
  using FinishFunction = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
  using DestroyFunction = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE);

  static const TBcryptLibrary& Get() {
    static const TBcryptLibrary library;
    return library;
  }
  ~TBcryptLibrary() {
    if (algorithm_ != nullptr) close_(algorithm_, 0);
  }
  TBcryptLibrary(const TBcryptLibrary&) = delete;
  TBcryptLibrary& operator=(const TBcryptLibrary&) = delete;

  bool Loaded() const { return algorithm_ != nullptr; }
  BCRYPT_ALG_HANDLE Algorithm() const { return algorithm_; }
  CreateFunction Create() const { return create_; }
  HashFunction Hash() const { return hash_; }
  FinishFunction Finish() const { return finish_; }
  DestroyFunction Destroy() const { return destroy_; }

 private:
  TBcryptLibrary()
      : library_(L"bcrypt.dll"),
        create_(library_.Find<CreateFunction>("BCryptCreateHash")),
        hash_(library_.Find<HashFunction>("BCryptHashData")),
        finish_(library_.Find<FinishFunction>("BCryptFinishHash")),
        destroy_(library_.Find<DestroyFunction>("BCryptDestroyHash")),
        close_(library_.Find<CloseFunction>("BCryptCloseAlgorithmProvider")) {
    const auto open = library_.Find<OpenFunction>("BCryptOpenAlgorithmProvider");
    if (open == nullptr || create_ == nullptr || hash_ == nullptr || finish_ == nullptr ||
        destroy_ == nullptr || close_ == nullptr) {
      return;
    }
    if (open(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) algorithm_ = nullptr;
  }

  TSystemLibrary library_;
  CreateFunction create_;
  HashFunction hash_;
  FinishFunction finish_;
  DestroyFunction destroy_;
  CloseFunction close_;
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
};

void Check(NTSTATUS status, const char* what) {
  if (status != 0) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
    throw EPlatformError(std::string("SHA-256: ") + what + " failed with " + code);
  }
}

}  // namespace

class TSha256::TProvider {
 public:
  TProvider() : library_(TBcryptLibrary::Get()) {
    if (!library_.Loaded()) throw EPlatformError("SHA-256: the system's provider is not there");
    Check(library_.Create()(library_.Algorithm(), &hash_, nullptr, 0, nullptr, 0, 0),
          "BCryptCreateHash");
  }
  ~TProvider() {
    if (hash_ != nullptr) library_.Destroy()(hash_);
  }
  TProvider(const TProvider&) = delete;
  TProvider& operator=(const TProvider&) = delete;

  void Update(const void* data, std::size_t size) {
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    while (size > 0) {
      const ULONG piece =
          static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
      Check(library_.Hash()(hash_, bytes, piece, 0), "BCryptHashData");
      bytes += piece;
      size -= piece;
    }
  }

  std::string FinalHex() {
    std::array<std::uint8_t, 32> digest{};
    Check(library_.Finish()(hash_, digest.data(), digest.size(), 0), "BCryptFinishHash");
    return core::HexDigest(digest);
  }

 private:
  const TBcryptLibrary& library_;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

TSha256::TSha256(TSource source) {
  if (source == TSource::Best && core::TSha256::ProcessorHasShaInstructions()) {
    instructions_.emplace();
  } else {
    provider_ = std::make_unique<TProvider>();
  }
}

TSha256::~TSha256() = default;

void TSha256::Update(const void* data, std::size_t size) {
  if (instructions_) {
    instructions_->Update(data, size);
  } else {
    provider_->Update(data, size);
  }
}

std::string TSha256::FinalHex() {
  return instructions_ ? instructions_->FinalHex() : provider_->FinalHex();
}

}  // namespace setup::platform
