/*
 * Splits a packed 32-bit date-time into calendar fields and joins fields back into one. Unpacking
 * checks each field and rejects impossible values, while packing checks the year alone and relies
 * on the caller for the rest.
 */
#include "backup/dos_date.h"

namespace backup {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<TDateTimeFields> UnpackDateTime(std::int32_t packed) {
  // Unsigned, because years from 2044 on set the top bit and a signed shift would drag the sign
  // into the year.
  const auto bits = static_cast<std::uint32_t>(packed);
  const std::uint32_t date = bits >> 16;
  const std::uint32_t time = bits & 0xFFFF;
  TDateTimeFields f;
  f.Year = 1980 + static_cast<int>(date >> 9);
  f.Month = static_cast<int>((date >> 5) & 0x0F);
  f.Day = static_cast<int>(date & 0x1F);
  f.Hour = static_cast<int>(time >> 11);
  f.Minute = static_cast<int>((time >> 5) & 0x3F);
  f.Second = static_cast<int>(time & 0x1F) * 2;
  // The month is tested before DaysInMonth uses it as an index. A packed 0 fails here, with month
  // 0.
  if (f.Month < 1 || f.Month > 12 || f.Day < 1 || f.Day > DaysInMonth(f.Year, f.Month) ||
      f.Hour > 23 || f.Minute > 59 || f.Second > 59) {
    return std::nullopt;
  }
  return f;
}

std::int32_t PackDateTime(const TDateTimeFields& fields) {
  TDateTimeFields f = fields;
  if (f.Year < 1980) f = TDateTimeFields{};
  if (f.Year > 2107) f = TDateTimeFields{2107, 12, 31, 23, 59, 58};
  // For example, 2024-03-15 13:45:30 gives date 0x586F and time 0x6DAF, packed as 0x586F6DAF.
  const auto date = static_cast<std::uint32_t>(((f.Year - 1980) << 9) | (f.Month << 5) | f.Day);
  const auto time = static_cast<std::uint32_t>((f.Hour << 11) | (f.Minute << 5) | (f.Second / 2));
  return static_cast<std::int32_t>((date << 16) | time);
}

}  // namespace backup
