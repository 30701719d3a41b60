// Packed date-time values.
#include <gtest/gtest.h>

#include "dos_date.h"

namespace {

struct DateCase {
  backup::TDateTimeFields fields;
  std::uint32_t packed;
};

class PackedDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(PackedDateTest, PacksAndUnpacks) {
  const DateCase& c = GetParam();
  EXPECT_EQ(static_cast<std::uint32_t>(backup::PackDateTime(c.fields)), c.packed);
  const auto back = backup::UnpackDateTime(static_cast<std::int32_t>(c.packed));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Year, c.fields.Year);
  EXPECT_EQ(back->Month, c.fields.Month);
  EXPECT_EQ(back->Day, c.fields.Day);
  EXPECT_EQ(back->Hour, c.fields.Hour);
  EXPECT_EQ(back->Minute, c.fields.Minute);
  EXPECT_EQ(back->Second, c.fields.Second);
}

INSTANTIATE_TEST_SUITE_P(Dates, PackedDateTest,
                         ::testing::Values(DateCase{{2004, 1, 1, 12, 0, 0}, 0x30216000u},
                                           DateCase{{1980, 1, 1, 0, 0, 0}, 0x00210000u},
                                           DateCase{{2024, 2, 29, 23, 59, 58}, 0x585DBF7Du},
                                           // past 2043 the value is negative as int32
                                           DateCase{{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7Du}));

TEST(PackedDate, OddSecondsRoundDownAndYearsOutsideTheRangeAreClamped) {
  EXPECT_EQ(backup::PackDateTime({2004, 1, 1, 12, 0, 59}),
            backup::PackDateTime({2004, 1, 1, 12, 0, 58}));
  EXPECT_EQ(backup::PackDateTime({1970, 5, 5, 5, 5, 5}), backup::PackDateTime({1980, 1, 1, 0, 0, 0}));
  EXPECT_EQ(backup::PackDateTime({2200, 1, 1, 0, 0, 0}),
            backup::PackDateTime({2107, 12, 31, 23, 59, 58}));
}

TEST(PackedDate, InvalidFieldsDoNotUnpack) {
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
