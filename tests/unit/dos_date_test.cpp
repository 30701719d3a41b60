// Packed date-time values.
#include "backup/dos_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "backup/stream.h"
#include "test_support.h"

namespace {

struct DateCase {
  backup::TDateTimeFields fields;
  // From the high bits down: year less 1980 (7 bits), month (4), day (5), hour (5), minute (6) and
  // half the seconds (5). For noon on 1 January 2004: 24 << 25 is 0x30000000, 1 << 21 is 0x200000,
  // 1 << 16 is 0x10000 and 12 << 11 is 0x6000, together 0x30216000.
  std::uint32_t packed;
};

class PackedDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(PackedDateTest, PacksAndUnpacks) {
  const DateCase& c = GetParam();
  EXPECT_EQ(static_cast<std::uint32_t>(backup::PackDateTime(c.fields)), c.packed);
  const auto back = backup::UnpackDateTime(static_cast<std::int32_t>(c.packed));
  // ASSERT and not EXPECT, since the lines below read through back and must not run when it is
  // empty.
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Year, c.fields.Year);
  EXPECT_EQ(back->Month, c.fields.Month);
  EXPECT_EQ(back->Day, c.fields.Day);
  EXPECT_EQ(back->Hour, c.fields.Hour);
  EXPECT_EQ(back->Minute, c.fields.Minute);
  EXPECT_EQ(back->Second, c.fields.Second);
}

// The seconds here are even, because an odd one would not come back from unpacking. 2107 is the
// last year that seven bits can hold: 1980 + 127.
INSTANTIATE_TEST_SUITE_P(Dates, PackedDateTest,
                         ::testing::Values(DateCase{{2004, 1, 1, 12, 0, 0}, 0x30216000u},
                                           DateCase{{1980, 1, 1, 0, 0, 0}, 0x00210000u},
                                           DateCase{{2024, 2, 29, 23, 59, 58}, 0x585DBF7Du},
                                           // past 2043 the value is negative as int32
                                           DateCase{{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7Du}));

TEST(PackedDate, OddSecondsRoundDownAndYearsOutsideTheRangeAreClamped) {
  // 59 / 2 is stored as 29, which stands for 58.
  EXPECT_EQ(backup::PackDateTime({2004, 1, 1, 12, 0, 59}),
            backup::PackDateTime({2004, 1, 1, 12, 0, 58}));
  // A year out of range replaces the whole date, not the year alone: 5 May 1970 becomes 1 January
  // 1980 at midnight, and any moment in 2200 would become the last one of 2107.
  EXPECT_EQ(backup::PackDateTime({1970, 5, 5, 5, 5, 5}),
            backup::PackDateTime({1980, 1, 1, 0, 0, 0}));
  EXPECT_EQ(backup::PackDateTime({2200, 1, 1, 0, 0, 0}),
            backup::PackDateTime({2107, 12, 31, 23, 59, 58}));
}

TEST(PackedDate, InvalidFieldsDoNotUnpack) {
  // The values after the first are noon on 1 January 2004 with a field spoiled. Or-ing in 13 << 21
  // gives month 13 because the 1 already there is one of the bits of 13. In the last, 0x1E is 30,
  // which stands for second 60.
  for (std::uint32_t packed : {0x00000000u,                // month 0, day 0
                               0x30216000u | (13u << 21),  // month 13
                               0x30206000u,                // day 0
                               0x305E0000u,                // February 30th
                               0x3021C000u,                // hour 24
                               0x3021001Eu}) {             // second 60
    EXPECT_FALSE(backup::UnpackDateTime(static_cast<std::int32_t>(packed)).has_value())
        << std::hex << packed;
  }
}

}  // namespace

#ifndef _WIN32
// A restored file's date is the moment the local date-time names, as mktime
// finds it, in zones with and without changes of the clocks: near such a
// change too (a skipped hour, a repeated one, a half-hour change).
class FileDateZoneTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FileDateZoneTest, SetDateAgreesWithMktime) {
  const char* old_zone = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer that getenv returned. After that,
  // old_zone serves just to tell whether TZ was set: an unset TZ is unset again at the end, since
  // an empty one would mean something else.
  const std::string saved = old_zone != nullptr ? old_zone : "";
  ::setenv("TZ", GetParam(), 1);
  ::tzset();
  testing_support::TempDir dir;
  // Each date is tried in each zone, so one that is skipped or repeated in one zone is an ordinary
  // time in another. 14 March 2021 at 2:30 does not exist in New York, 7 November at 1:30 comes
  // twice there, and on Lord Howe the clocks move by half an hour. The seconds are even, so
  // packing loses nothing.
  const std::vector<backup::TDateTimeFields> dates = {
      {2004, 1, 1, 12, 0, 0},   {2015, 3, 29, 2, 30, 0},   {2015, 3, 29, 3, 0, 0},
      {2015, 10, 25, 3, 30, 0}, {2015, 10, 25, 1, 30, 0},  {2021, 3, 14, 2, 30, 0},
      {2021, 11, 7, 1, 30, 0},  {2021, 4, 4, 1, 45, 0},    {2021, 10, 3, 2, 15, 0},
      {1980, 1, 1, 0, 0, 0},    {2107, 12, 31, 23, 59, 58}};
  for (const backup::TDateTimeFields& f : dates) {
    const std::int32_t packed = backup::PackDateTime(f);
    const std::string path = dir.Path("f");
    {
      // The inner block closes the stream before the file's time is read below.
      backup::TFileStream file(path, backup::TFileMode::fmCreate);
      ASSERT_TRUE(file.SetDate(packed));
    }
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, unlike the fields.
    local.tm_year = f.Year - 1900;
    local.tm_mon = f.Month - 1;
    local.tm_mday = f.Day;
    local.tm_hour = f.Hour;
    local.tm_min = f.Minute;
    local.tm_sec = f.Second;
    // Leaves it to mktime whether summer time is in force. A fixed 0 or 1 would shift the result
    // by the clock change on dates where it does not apply.
    local.tm_isdst = -1;
    EXPECT_EQ(testing_support::LastWriteUnixTime(path),
              static_cast<std::int64_t>(std::mktime(&local)))
        << GetParam() << " " << f.Year << "-" << f.Month << "-" << f.Day << " " << f.Hour << ":"
        << f.Minute;
  }
  if (old_zone != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

INSTANTIATE_TEST_SUITE_P(Zones, FileDateZoneTest,
                         ::testing::Values("UTC", "Europe/Istanbul", "Europe/Berlin",
                                           "America/New_York", "Australia/Lord_Howe"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                           // GoogleTest allows letters, digits and underscores in a parameter's
                           // name, so Europe/Istanbul becomes Europe_Istanbul.
                           std::string name = row.param;
                           for (char& c : name) {
                             if (c == '/') c = '_';
                           }
                           return name;
                         });
#endif
