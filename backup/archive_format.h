// The archive container's constants and its little-endian read and write
// primitives. Every length read from an archive is checked here before use.
#pragma once

#include <cstdint>
#include <string>

#include "backup/stream.h"

namespace backup {

// Largest payload of one block, and largest content one block inflates to.
inline constexpr std::size_t kMaxBlockSize = 16384;
// Names are paths; anything longer than this is not a name but damage.
inline constexpr std::int32_t kMaxNameLength = 1 << 20;

inline constexpr char kSignature[4] = {'E', 'C', '2', '\0'};
// A volume marker is "NEXT:DISK" followed by the next volume's three number
// characters ("NEXT:DISK002").
inline constexpr char kVolumeMarker[] = "NEXT:DISK";
inline constexpr std::size_t kVolumeMarkerLength = sizeof kVolumeMarker - 1;
inline constexpr std::size_t kVolumeDigitCount = 3;
inline constexpr char kFileListName[] = "FILE:LIST";
static_assert(kVolumeMarkerLength == 9, "the marker's number starts at its 10th byte");
static_assert(sizeof kSignature == 4, "the signature is \"EC2\" and a zero byte");

void WriteInt32(TStream& target, std::int32_t value);

// Payload size of a non-zero block length; throws EBackupFile ("Invalid
// archive type") for a block larger than the format allows.
std::size_t BlockPayloadSize(std::int32_t block_length);

bool IsVolumeMarker(const std::string& name);
bool IsFileList(const std::string& name);

// The three number characters of a volume marker as stored ("002"); throws
// EBackupFile ("Invalid archive type") unless they are three decimal digits.
std::string VolumeDigits(const std::string& marker);

// The three number characters for a volume number (2 gives "002").
std::string FormatVolumeDigits(int number);

// The volume request's text for a volume number ("Please insert disk 2 ...");
// volume 0 is named by an empty text, as a marker's "000" is.
std::string VolumePromptText(std::uint16_t disk_id);

// The name of the volume a marker leads to, next to the current one.
std::string NextVolumeName(const std::string& current_volume, const std::string& digits);

}  // namespace backup
