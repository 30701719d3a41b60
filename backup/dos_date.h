// Packed date-time values as archives store them: date in the high 16 bits
// (years since 1980, month, day), time in the low 16 bits (hours, minutes,
// seconds / 2), in local time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace backup {

struct TDateTimeFields {
  int Year = 1980;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// Empty when a field is out of range (month 13, hour 24, day 31 of April...).
std::optional<TDateTimeFields> UnpackDateTime(std::int32_t packed);

// Years outside 1980..2107 are clamped to the nearest representable moment;
// odd seconds round down, as the packed form keeps two-second steps.
std::int32_t PackDateTime(const TDateTimeFields& fields);

#ifndef _WIN32
// The packed local date-time of a moment in the process's time zone; -1 when
// the system cannot tell. (On Windows the file layer asks the system.)
std::int32_t PackLocalTime(std::time_t t);

// The moment a local date-time names in the process's time zone; near a
// change of the clocks (a skipped or repeated hour) as mktime decides, as
// Windows decides for local times.
std::optional<std::time_t> LocalTimeToTime(const TDateTimeFields& fields);
#endif

}  // namespace backup
