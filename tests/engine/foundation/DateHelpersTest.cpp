/*
 * Compares calendar helpers with dates whose components are known. One test reads single
 * components of a local moment, the other runs week numbers under two week rules through a table,
 * with dates near the turn of a year or month where the rules disagree.
 */
#include "engine/NSDate+Extend.h"

#include <gtest/gtest.h>

using namespace zv;

TEST(DateExtend, ComponentsOfALocalMoment)
{
    const QDateTime t(QDate(2024, 1, 7), QTime(14, 5, 9, 250)); // a Sunday, local time
    EXPECT_EQ(era(t), 1);
    EXPECT_EQ(year(t), 2024);
    EXPECT_EQ(month(t), 1);
    EXPECT_EQ(day(t), 7);
    EXPECT_EQ(hour(t), 14);
    EXPECT_EQ(minute(t), 5);
    EXPECT_EQ(second(t), 9);
    EXPECT_EQ(nanosecond(t), 250000000L);
    EXPECT_EQ(weekday(t), 1); // Sunday
    EXPECT_EQ(weekday(QDateTime(QDate(2024, 1, 13), QTime(0, 0))), 7);
    EXPECT_EQ(weekdayOrdinal(t), 1);
    // Counts which Monday of the month this is: the 1st, 8th and 15th make it the third.
    EXPECT_EQ(weekdayOrdinal(QDateTime(QDate(2024, 1, 15), QTime(0, 0))), 3);
    EXPECT_EQ(quarter(t), 1);
    EXPECT_EQ(quarter(QDateTime(QDate(2024, 12, 31), QTime(0, 0))), 4);
    // A moment given in UTC is read in local time.
    const QDateTime utc = t.toUTC();
    EXPECT_EQ(hour(utc), 14);
}

TEST(DateExtend, WeeksUnderBothWeekRules)
{
    // First weekday (1 is Sunday), then the fewest days a first week needs. 1 to 3 January 2021
    // are three days, short of the ISO four, so their week of the month is 0.
    const WeekRule sundayFirst{1, 1}, iso{2, 4};
    struct Case {
        QDate date;
        WeekRule rule;
        int weekOfYear, yearForWeek, weekOfMonth;
    } cases[] = {
        {{2024, 1, 1}, sundayFirst, 1, 2024, 1},
        {{2023, 12, 31}, sundayFirst, 1, 2024, 6}, // the week holding 1 January
        {{2024, 3, 3}, sundayFirst, 10, 2024, 2},
        {{2021, 1, 1}, iso, 53, 2020, 0}, // a Friday: belongs to the last ISO week of 2020
        {{2024, 12, 30}, iso, 1, 2025, 5},
        {{2024, 3, 4}, iso, 10, 2024, 1},
        {{2024, 3, 3}, iso, 9, 2024, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(weekOfYear(c.date, c.rule), c.weekOfYear);
        EXPECT_EQ(yearForWeekOfYear(c.date, c.rule), c.yearForWeek);
        EXPECT_EQ(weekOfMonth(c.date, c.rule), c.weekOfMonth);
    }
}
