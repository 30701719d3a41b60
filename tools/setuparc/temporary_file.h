// Files that live only while setuparc works on them: a password handed to
// another program, a signed copy waiting to replace the original.
#pragma once

#include <string>
#include <utility>

namespace setuparc {

// Removes its file when it goes, whatever happened meanwhile, unless told to
// keep it.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TTemporaryFile();
  TTemporaryFile(TTemporaryFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TTemporaryFile& operator=(TTemporaryFile&&) = delete;
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  const std::string& Path() const { return path_; }
  // The file has been moved to its place: nothing is left to remove.
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// Writes content to a new file in the system's temporary folder that only the
// current user can read (POSIX: mode 0600; Windows: the user's own temporary
// folder). Throws backup::EFCreateError naming the file.
TTemporaryFile WritePrivateTemporaryFile(const std::string& content);

// Puts replacement at target's name in one step, so target is either the old
// file or the new one. On POSIX replacement takes target's permission bits.
// Throws backup::EFCreateError naming both.
void ReplaceFileWith(const std::string& target, const std::string& replacement);

}  // namespace setuparc
