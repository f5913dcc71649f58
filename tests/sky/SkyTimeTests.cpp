#include "sky/SkyTime.h"

#include <gtest/gtest.h>

TEST (SkyTime, DaysAndDatesConvertBothWays)
{
    // Day counts since 1970-01-01 from Python's datetime (date.toordinal() differences), an
    // independent proleptic Gregorian count.
    struct Case { std::int64_t year; int month, day; std::int64_t days; };
    const Case cases[] {
        { 1970, 1, 1, 0 },        { 1969, 12, 31, -1 },      { 2000, 1, 1, 10957 },
        { 2000, 2, 29, 11016 },   { 2024, 2, 29, 19782 },    { 1900, 3, 1, -25508 },
        { 1, 1, 1, -719162 },     { 4000, 12, 31, 741807 },  { 1582, 10, 15, -141427 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.year);
        EXPECT_EQ (SkyTime::daysFromCivil (c.year, c.month, c.day), c.days);
        const auto date = SkyTime::civilFromDays (c.days);
        EXPECT_EQ (date.year, c.year);
        EXPECT_EQ (date.month, c.month);
        EXPECT_EQ (date.day, c.day);
    }

    // Every day of four centuries around year 0 (astronomical numbering: 1 BC is year 0) comes
    // back to itself, one day after the other.
    const auto first = SkyTime::daysFromCivil (-200, 1, 1);
    const auto last = SkyTime::daysFromCivil (200, 12, 31);
    auto previous = SkyTime::civilFromDays (first - 1);
    for (auto days = first; days <= last; ++days)
    {
        const auto date = SkyTime::civilFromDays (days);
        ASSERT_EQ (SkyTime::daysFromCivil (date.year, date.month, date.day), days);
        ASSERT_TRUE (date.day == previous.day + 1 || (date.day == 1 && (date.month != previous.month)));
        previous = date;
    }
}

TEST (SkyTime, MomentsSplitByFloorDivision)
{
    struct Case { std::int64_t ms, days, msOfDay; };
    const Case cases[] {
        { 0, 0, 0 },
        { -1, -1, SkyTime::msPerDay - 1 },
        { SkyTime::msPerDay, 1, 0 },
        { -SkyTime::msPerDay, -1, 0 },
        { -SkyTime::msPerDay - 1, -2, SkyTime::msPerDay - 1 },
        { INT64_MIN, INT64_MIN / SkyTime::msPerDay - 1, INT64_MIN % SkyTime::msPerDay + SkyTime::msPerDay },
    };
    for (const auto& c : cases)
    {
        const auto split = SkyTime::splitDays (c.ms);
        EXPECT_EQ (split.days, c.days) << c.ms;
        EXPECT_EQ (split.msOfDay, c.msOfDay) << c.ms;
    }

    EXPECT_DOUBLE_EQ (SkyTime::decimalYear (0), 1970.0);
    EXPECT_DOUBLE_EQ (SkyTime::decimalYear (30 * 31557600000LL), 2000.0);   // 30 years of 365.25 days
}

TEST (SkyTime, CivilTimesToTheMinute)
{
    // Day 31 of February 2023 counts on into March; minute 90 into the next hour.
    EXPECT_EQ (SkyTime::utcMsFromCivil (2023, 2, 31, 0, 0), SkyTime::utcMsFromCivil (2023, 3, 3, 0, 0));
    EXPECT_EQ (SkyTime::utcMsFromCivil (2024, 3, 10, 6, 90), SkyTime::utcMsFromCivil (2024, 3, 10, 7, 30));
    EXPECT_EQ (SkyTime::utcMsFromCivil (1970, 1, 1, 0, 0), 0);
    EXPECT_EQ (SkyTime::utcMsFromCivil (1, 1, 1, 0, 0), -62135596800000);   // 0001-01-01, the earliest moment

    // Before 1970 the time of day still counts forward from midnight.
    const auto t = SkyTime::civilTimeOf (SkyTime::utcMsFromCivil (1969, 12, 31, 23, 59) + 59999);
    EXPECT_EQ (t.date.year, 1969);
    EXPECT_EQ (t.date.month, 12);
    EXPECT_EQ (t.date.day, 31);
    EXPECT_EQ (t.hour, 23);
    EXPECT_EQ (t.minute, 59);

    EXPECT_EQ (SkyTime::daysInMonthUtc (2024, 2), 29);
    EXPECT_EQ (SkyTime::daysInMonthUtc (2023, 2), 28);
    EXPECT_EQ (SkyTime::daysInMonthUtc (1900, 2), 28);
    EXPECT_EQ (SkyTime::daysInMonthUtc (2000, 2), 29);
    EXPECT_EQ (SkyTime::daysInMonthUtc (2023, 0), 31);    // clamped to January
    EXPECT_EQ (SkyTime::daysInMonthUtc (2023, 13), 31);   // clamped to December
    EXPECT_EQ (SkyTime::daysInMonthUtc (2023, 11), 30);
}
