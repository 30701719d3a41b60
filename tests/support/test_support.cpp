#include "test_support.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "backup/dos_date.h"
#include "backup/stream.h"

#ifdef _WIN32
#include <windows.h>

#include "core/utf8.h"
#else
#include <sys/stat.h>
#endif

namespace testing_support {

fs::path U8Path(const std::string& utf8) { return fs::u8path(utf8); }

namespace {

std::string Utf8(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

TempDir::TempDir() {
  static int counter = 0;
  std::random_device random;
  root_ = fs::temp_directory_path() /
          ("zemrid-test-" + std::to_string(random()) + "-" + std::to_string(++counter));
  fs::create_directories(root_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string TempDir::Path(const std::string& relative) const {
  if (relative.empty()) return Utf8(root_);
  return Utf8((root_ / U8Path(relative)).make_preferred());
}

#ifdef _WIN32

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const std::string& name,
                                                     const std::string& value)
    : name_(name) {
  const std::wstring wide_name = core::Widen(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size > 0) {
    std::wstring old(size, L'\0');
    old.resize(GetEnvironmentVariableW(wide_name.c_str(), old.data(), size));
    had_value_ = true;
    old_value_ = core::Narrow(old);
  }
  SetEnvironmentVariableW(wide_name.c_str(), core::Widen(value).c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  SetEnvironmentVariableW(core::Widen(name_).c_str(),
                          had_value_ ? core::Widen(old_value_).c_str() : nullptr);
}

#else

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const std::string& name,
                                                     const std::string& value)
    : name_(name) {
  if (const char* old = std::getenv(name.c_str())) {
    had_value_ = true;
    old_value_ = old;
  }
  setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  if (had_value_) {
    setenv(name_.c_str(), old_value_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

#endif

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(U8Path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(U8Path(path).parent_path());
  std::ofstream out(U8Path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

bool PathExists(const std::string& path) { return fs::exists(U8Path(path)); }

bool MakeLink(const std::string& target, const std::string& link, bool folder) {
  std::error_code error;
  if (folder) {
    fs::create_directory_symlink(U8Path(target), U8Path(link), error);
  } else {
    fs::create_symlink(U8Path(target), U8Path(link), error);
  }
  return !error && fs::is_symlink(U8Path(link), error);
}

void SetFileDate(const std::string& path, std::int32_t packed) {
  backup::TFileStream file(path, backup::TFileMode::fmOpenWrite);
  if (!file.SetDate(packed)) throw std::runtime_error("cannot set the date of " + path);
}

std::int64_t LastWriteUnixTime(const std::string& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(core::Widen(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  ULARGE_INTEGER t;
  t.LowPart = data.ftLastWriteTime.dwLowDateTime;
  t.HighPart = data.ftLastWriteTime.dwHighDateTime;
  return static_cast<std::int64_t>(t.QuadPart / 10000000ULL) - 11644473600LL;
#else
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtime;
#endif
}

std::vector<std::string> ListFiles(const std::string& root) {
  std::vector<std::string> files;
  if (!fs::exists(U8Path(root))) return files;
  for (const auto& entry : fs::recursive_directory_iterator(U8Path(root))) {
    if (entry.is_regular_file()) {
      const auto relative = entry.path().lexically_relative(U8Path(root)).generic_u8string();
      files.emplace_back(relative.begin(), relative.end());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string TextBytes(std::size_t size) {
  static const std::string kLine =
      "Bismillahirrahmanirrahim. \xFE\xF0\xFD\xDD\xF6\xE7\xFC satir\r\n";
  std::string bytes;
  while (bytes.size() < size) bytes += kLine + std::to_string(bytes.size());
  bytes.resize(size);
  return bytes;
}

std::int32_t PackedDate(int year, int month, int day, int hour, int minute, int second) {
  return backup::PackDateTime({year, month, day, hour, minute, second});
}

ArchiveBytes& ArchiveBytes::Int(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<char>(v >> shift));
  return *this;
}

ArchiveBytes& ArchiveBytes::Raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

ArchiveBytes& ArchiveBytes::Header(const std::string& title, std::int32_t total_size) {
  return Int(static_cast<std::int32_t>(title.size())).Raw(title).Int(total_size).Int(0);
}

ArchiveBytes& ArchiveBytes::Entry(const std::string& name, std::int32_t date) {
  Int(static_cast<std::int32_t>(name.size())).Raw(name);
  if (name.rfind("NEXT:DISK", 0) != 0) Int(date);
  return *this;
}

ArchiveBytes& ArchiveBytes::Signature() { return Raw(std::string("EC2\0", 4)); }

ArchiveBytes& ArchiveBytes::Stored(const std::string& content) {
  return Int(-static_cast<std::int32_t>(content.size())).Raw(content);
}

ArchiveBytes& ArchiveBytes::Compressed(const std::string& content, int level) {
  uLongf length = compressBound(static_cast<uLong>(content.size()));
  std::string packed(length, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
            reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()),
            level);
  packed.resize(length);
  return Int(static_cast<std::int32_t>(packed.size())).Raw(packed);
}

ArchiveBytes& ArchiveBytes::EndData() { return Int(0); }

ArchiveBytes& ArchiveBytes::Data(const std::string& content) {
  Signature();
  for (std::size_t i = 0; i < content.size(); i += 16384) Stored(content.substr(i, 16384));
  return EndData();
}

ArchiveBytes& ArchiveBytes::File(const std::string& name, const std::string& content,
                                 std::int32_t date) {
  return Entry(name, date).Data(content);
}

ArchiveBytes& ArchiveBytes::Marker(const std::string& digits) {
  return Entry("NEXT:DISK" + digits);
}

ArchiveBytes& ArchiveBytes::End() { return Int(0); }

void ArchiveBytes::Save(const std::string& path) const { WriteFileBytes(path, bytes_); }

RestoreOutcome RestoreRecordingErrors(backup::TBackupFile& archive, const std::string& name,
                                      const std::string& dest) {
  RestoreOutcome outcome;
  archive.OnError = [&outcome](backup::TBackupFile&, std::int32_t code, const std::string&) {
    outcome.codes.push_back(code);
  };
  outcome.result = archive.Restore(name, dest);
  return outcome;
}

}  // namespace testing_support
