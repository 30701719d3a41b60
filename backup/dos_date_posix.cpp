// Packed local date-times and moments by the process's time zone, on POSIX
// systems (Windows' file layer asks the system to convert).
#include <ctime>

#include "backup/dos_date.h"

namespace backup {
namespace {

std::tm FieldsToTm(const TDateTimeFields& f) {
  std::tm fields{};
  fields.tm_year = f.Year - 1900;
  fields.tm_mon = f.Month - 1;
  fields.tm_mday = f.Day;
  fields.tm_hour = f.Hour;
  fields.tm_min = f.Minute;
  fields.tm_sec = f.Second;
  return fields;
}

bool SameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

long UtcOffsetAt(std::time_t t) {
  std::tm local{};
  return localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
}

}  // namespace

std::int32_t PackLocalTime(std::time_t t) {
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return -1;
  return PackDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec});
}

// mktime gives the moment, but looks at the zone file again on every call, a
// system call for every file restored; localtime_r does not. Away from a
// change of the clocks the answer is unique and the two agree; near one (a
// skipped or repeated hour) mktime decides.
std::optional<std::time_t> LocalTimeToTime(const TDateTimeFields& f) {
  constexpr std::time_t kDay = 24 * 60 * 60;
  std::tm fields = FieldsToTm(f);
  const std::time_t as_utc = timegm(&fields);
  const std::time_t t = as_utc - UtcOffsetAt(as_utc);
  std::tm back{};
  if (localtime_r(&t, &back) != nullptr && SameFields(back, FieldsToTm(f)) &&
      UtcOffsetAt(t - kDay) == UtcOffsetAt(t + kDay)) {
    return t;
  }
  std::tm local = FieldsToTm(f);
  local.tm_isdst = -1;  // let the time zone rules decide, as Windows does for local times
  const std::time_t decided = std::mktime(&local);
  if (decided == static_cast<std::time_t>(-1)) return std::nullopt;
  return decided;
}

}  // namespace backup
