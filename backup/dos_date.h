// Packed date-time values as archives store them: date in the high 16 bits
// (years since 1980, month, day), time in the low 16 bits (hours, minutes,
// seconds / 2), in local time.
#pragma once

#include <cstdint>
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

}  // namespace backup
