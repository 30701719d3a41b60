// Helpers shared by the archive tests: temporary folders, a fake user
// interface, and archives built byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backup/backup.h"

namespace testing_support {

namespace fs = std::filesystem;

// A fresh folder removed again at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, or a path below it, as UTF-8 in the platform's form.
  std::string Path(const std::string& relative = std::string()) const;

 private:
  fs::path root_;
};

fs::path U8Path(const std::string& utf8);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool PathExists(const std::string& path);
// Makes a symbolic link; false where the system makes none. Wine 8 cannot
// (its CreateSymbolicLinkW is a stub): cases that need one skip there, and the
// tool test covers Wine's view of Unix links instead.
bool MakeLink(const std::string& target, const std::string& link, bool folder);
// Sets a file's last-write time to a packed local date-time.
void SetFileDate(const std::string& path, std::int32_t packed);
// The last-write time in seconds since 1970 (UTC).
std::int64_t LastWriteUnixTime(const std::string& path);
// Every file below a folder, relative with '/', sorted.
std::vector<std::string> ListFiles(const std::string& root);

// Sets an environment variable (for the process's Win32 calls too) until the
// end of the scope, then puts back what was there.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const std::string& name, const std::string& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  bool had_value_ = false;
  std::string old_value_;
};

// Bytes that look like real content: some random, some repetitive.
std::string RandomBytes(std::size_t size, std::uint32_t seed);
std::string TextBytes(std::size_t size);

std::int32_t PackedDate(int year, int month, int day, int hour, int minute, int second);

// Records what the engine asks of the user interface.
class FakeUi : public backup::TBackupUi {
 public:
  void ProcessMessages() override { ++messages_processed; }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  bool AskVolume(const std::string& text) override {
    volume_requests.push_back(text);
    return answer_volume ? answer_volume() : false;
  }

  int messages_processed = 0;
  std::vector<std::string> errors;
  std::vector<std::string> volume_requests;
  std::function<bool()> answer_volume;
};

// An archive built field by field, for fixtures the writer would never make.
class ArchiveBytes {
 public:
  ArchiveBytes& Int(std::int32_t value);
  ArchiveBytes& Raw(const std::string& bytes);
  ArchiveBytes& Header(const std::string& title, std::int32_t total_size);
  // NameLength, Name and, unless it is a volume marker, FileDate.
  ArchiveBytes& Entry(const std::string& name, std::int32_t date = 0);
  ArchiveBytes& Signature();
  ArchiveBytes& Stored(const std::string& content);
  ArchiveBytes& Compressed(const std::string& content, int level = 6);
  ArchiveBytes& EndData();
  // Signature, content in stored blocks of at most 16384 bytes, end of data.
  ArchiveBytes& Data(const std::string& content);
  ArchiveBytes& File(const std::string& name, const std::string& content, std::int32_t date = 0);
  ArchiveBytes& Marker(const std::string& digits);
  ArchiveBytes& End();

  const std::string& Bytes() const { return bytes_; }
  void Save(const std::string& path) const;

 private:
  std::string bytes_;
};

// Restores with OnError recording the reported codes.
struct RestoreOutcome {
  bool result = false;
  std::vector<std::int32_t> codes;
};
RestoreOutcome RestoreRecordingErrors(backup::TBackupFile& archive, const std::string& name,
                                      const std::string& dest);

}  // namespace testing_support
