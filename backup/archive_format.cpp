/*
 * Turns block lengths, entry names and volume numbers into checked values, and builds the texts
 * and file names made from them. The functions keep no state between calls. A marker's digits go
 * through VolumeDigits first, so NextVolumeName puts nothing but three decimal digits into the
 * next volume's extension.
 */
#include "backup/archive_format.h"

#include <cstdio>
#include <cstring>

#include "backup/exceptions.h"
#include "backup/path_rules.h"

namespace backup {

void WriteInt32(TStream& target, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  // Shifts give the same byte order on any host: 258 is written as 2, 1, 0, 0.
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 24)};
  target.WriteBuffer(b, sizeof b);
}

std::size_t BlockPayloadSize(std::int32_t block_length) {
  // Widen first: the most negative length has no positive twin in 32 bits.
  const std::int64_t length = block_length;
  const std::uint64_t size = static_cast<std::uint64_t>(length < 0 ? -length : length);
  // 16384 passes and 16385 throws, so a returned size fits a buffer of kMaxBlockSize.
  if (size > kMaxBlockSize) throw EBackupFile(kInvalidArchiveType);
  return static_cast<std::size_t>(size);
}

bool IsVolumeMarker(const std::string& name) {
  // A name shorter than the marker compares unequal rather than throwing.
  return name.compare(0, kVolumeMarkerLength, kVolumeMarker) == 0;
}

bool IsFileList(const std::string& name) { return name == kFileListName; }

std::string VolumeDigits(const std::string& marker) {
  if (marker.size() < kVolumeMarkerLength + kVolumeDigitCount) {
    throw EBackupFile(kInvalidArchiveType);
  }
  // Characters after the third are ignored: "NEXT:DISK002x" still gives "002".
  const std::string digits = marker.substr(kVolumeMarkerLength, kVolumeDigitCount);
  for (char c : digits) {
    if (c < '0' || c > '9') throw EBackupFile(kInvalidArchiveType);
  }
  return digits;
}

std::string FormatVolumeDigits(int number) {
  static_assert(kVolumeDigitCount == 3, "the format below writes three digits");
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return digits;
}

std::string VolumePromptText(std::uint16_t disk_id) {
  const std::string number = disk_id == 0 ? std::string() : std::to_string(disk_id);
  return "Please insert disk " + number + " and click OK to continue.";
}

std::string NextVolumeName(const std::string& current_volume, const std::string& digits) {
  return ChangeFileExt(current_volume, "." + digits);
}

}  // namespace backup
