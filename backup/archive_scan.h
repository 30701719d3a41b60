// Reads a whole archive without writing anything: what the publisher's
// tool lists and checks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/archive_reader.h"

namespace backup {

struct TArchiveEntry {
  std::string StoredName;  // raw Windows-1254 bytes
  std::int32_t FileDate = 0;
  std::int64_t Size = 0;  // content bytes, over every volume the entry spans
  bool IsFileList = false;
};

struct TArchiveSummary {
  std::string Title;  // raw Windows-1254 bytes
  std::int32_t TotalSize = 0;
  int Volumes = 1;
  // Every volume read, the first one included, as the reader opened them.
  std::vector<std::string> VolumeNames;
  std::vector<TArchiveEntry> Entries;
};

// Reads the archive whose first volume is archive_name, following its
// continuation volumes beside it, and inflates every block. Throws
// EBackupFile ("Cannot read archive", or "Invalid archive type" /
// "Compression error" followed by the entry's name), EReadError when the
// data ends early, EFOpenError naming a missing volume, and EThreadError
// when threads asks for more than one and the system starts none. on_block, when
// given, is told after every block the bytes of content read so far and the
// archive's stated total. threads inflate blocks (0: one per core); the
// result is the same whatever the number. Every volume is opened through
// open_volume.
using TScanProgress = std::function<void(std::int64_t done, std::int32_t total)>;
TArchiveSummary ScanArchive(const std::string& archive_name, const TScanProgress& on_block = {},
                            unsigned threads = 1,
                            const TVolumeOpener& open_volume = OpenVolumeFile);

}  // namespace backup
