#pragma once
// Calendar components of a moment in the Gregorian calendar, local time zone. Weekdays count 1 = Sunday
// to 7 = Saturday. Weeks (weekOfMonth, weekOfYear, yearForWeekOfYear) start on the locale's first day of
// the week; a week that starts on Monday follows ISO 8601 (week 1 holds at least 4 days of the year),
// any other start counts the week that holds the 1st as week 1.
#include <QDateTime>

namespace zv {

int era(const QDateTime &date);
int year(const QDateTime &date);
int month(const QDateTime &date);
int day(const QDateTime &date);
int hour(const QDateTime &date);
int minute(const QDateTime &date);
int second(const QDateTime &date);
long nanosecond(const QDateTime &date);
int weekday(const QDateTime &date);
int weekdayOrdinal(const QDateTime &date);
int quarter(const QDateTime &date);
int weekOfMonth(const QDateTime &date);
int weekOfYear(const QDateTime &date);
int yearForWeekOfYear(const QDateTime &date);

// The same week rules with an explicit first weekday (1 = Sunday ... 7 = Saturday) and minimum number of
// days of the first week, for callers and tests that must not depend on the locale.
struct WeekRule {
    int firstWeekday = 1;
    int minimumDaysInFirstWeek = 1;
    static WeekRule current();
};
int weekOfMonth(const QDate &date, WeekRule rule);
int weekOfYear(const QDate &date, WeekRule rule);
int yearForWeekOfYear(const QDate &date, WeekRule rule);

} // namespace zv
