#include "engine/NSDate+Extend.h"

#include <QLocale>

namespace zv {

namespace {

QDateTime local(const QDateTime &date) { return date.toLocalTime(); }

int weekdayOf(const QDate &date) { return date.dayOfWeek() % 7 + 1; } // Qt: 1 = Monday ... 7 = Sunday

// Days from the first day of the week that holds `first` up to `first`.
int leadingDays(const QDate &first, const WeekRule &rule) { return (weekdayOf(first) - rule.firstWeekday + 7) % 7; }

// Number of the week holding `date` counted from `first` (the 1st of a month or year); 0 when it lies in a
// first partial week too short to count.
int weekNumberFrom(const QDate &first, const QDate &date, const WeekRule &rule)
{
    const int lead = leadingDays(first, rule);
    const int firstWeekCounts = (7 - lead) >= rule.minimumDaysInFirstWeek ? 1 : 0;
    return int((first.daysTo(date) + lead) / 7) + firstWeekCounts;
}

QDate startOfFirstWeek(int year, const WeekRule &rule)
{
    const QDate jan1(year, 1, 1);
    const int lead = leadingDays(jan1, rule);
    const QDate weekStart = jan1.addDays(-lead);
    return (7 - lead) >= rule.minimumDaysInFirstWeek ? weekStart : weekStart.addDays(7);
}

// (year of the week, week number) of a date.
std::pair<int, int> weekAndYear(const QDate &date, const WeekRule &rule)
{
    int y = date.year();
    if (date >= startOfFirstWeek(y + 1, rule))
        ++y;
    else if (date < startOfFirstWeek(y, rule))
        --y;
    return {y, int(startOfFirstWeek(y, rule).daysTo(date) / 7) + 1};
}

} // namespace

WeekRule WeekRule::current()
{
    const Qt::DayOfWeek first = QLocale::system().firstDayOfWeek();
    if (first == Qt::Monday)
        return {2, 4};
    return {int(first) % 7 + 1, 1};
}

int era(const QDateTime &date) { return local(date).date().year() > 0 ? 1 : 0; }
int year(const QDateTime &date)
{
    const int y = local(date).date().year();
    return y > 0 ? y : -y; // Qt has no year 0: -1 is 1 BC
}
int month(const QDateTime &date) { return local(date).date().month(); }
int day(const QDateTime &date) { return local(date).date().day(); }
int hour(const QDateTime &date) { return local(date).time().hour(); }
int minute(const QDateTime &date) { return local(date).time().minute(); }
int second(const QDateTime &date) { return local(date).time().second(); }
long nanosecond(const QDateTime &date) { return long(local(date).time().msec()) * 1000000L; }
int weekday(const QDateTime &date) { return weekdayOf(local(date).date()); }
int weekdayOrdinal(const QDateTime &date) { return (local(date).date().day() - 1) / 7 + 1; }
int quarter(const QDateTime &date) { return (local(date).date().month() - 1) / 3 + 1; }
int weekOfMonth(const QDateTime &date) { return weekOfMonth(local(date).date(), WeekRule::current()); }
int weekOfYear(const QDateTime &date) { return weekOfYear(local(date).date(), WeekRule::current()); }
int yearForWeekOfYear(const QDateTime &date) { return yearForWeekOfYear(local(date).date(), WeekRule::current()); }

int weekOfMonth(const QDate &date, WeekRule rule)
{
    return weekNumberFrom(QDate(date.year(), date.month(), 1), date, rule);
}
int weekOfYear(const QDate &date, WeekRule rule) { return weekAndYear(date, rule).second; }
int yearForWeekOfYear(const QDate &date, WeekRule rule) { return weekAndYear(date, rule).first; }

} // namespace zv
