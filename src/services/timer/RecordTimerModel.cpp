/*
 * Turns the switches, the choice, the drop-down indexes and the time fields into seconds, and adds
 * up the heights of the parts that show. The model's methods work from its own fields, with -1 for
 * a section that is off. The TimerInput functions work on field texts and hold no state, so
 * neither half needs a window.
 */
#include "services/timer/RecordTimerModel.h"

#include <algorithm>
#include <limits>

namespace zv {

void RecordTimerModel::setDuration(std::int64_t seconds)
{
    // Below zero counts as zero. From 24 hours up only the hour is capped, the rest keeps its
    // remainder: 100000 seconds is 27:46:40 and loads as 23, 46, 40.
    seconds = std::max<std::int64_t>(seconds, 0);
    customIndexes = {int(std::min<std::int64_t>(seconds / 3600, 23)),
                     int(std::min<std::int64_t>((seconds % 3600) / 60, 59)), int(seconds % 60)};
}

std::int64_t RecordTimerModel::startTI() const { return startLowerShown() ? startSeconds : -1; }

std::int64_t RecordTimerModel::duration() const
{
    if (!durationControlOpened)
        return -1;
    switch (controlType) {
    case Min30: return 1800;
    case Min60: return 3600;
    case Custom: return customIndexes[0] * 3600 + customIndexes[1] * 60 + customIndexes[2];
    default: return -1;
    }
}

int RecordTimerModel::startHeight(const Heights &h) const
{
    if (!startControlEnabed)
        return 0;
    return h.startTitle + (startControlOpened ? h.startLower : 0);
}

int RecordTimerModel::durationHeight(const Heights &h) const
{
    return h.durationTitle + (durationControlOpened ? h.durationLower : 0) + (customRowShown() ? h.customRow : 0);
}

int RecordTimerModel::windowHeight(const Heights &h) const
{
    // With the default heights, both sections open and Custom chosen: 180 for the length, 140 for
    // the start, then 60 and 22 give 402.
    return durationHeight(h) + startHeight(h) + h.bottom + kTitleBarHeight;
}

namespace TimerInput {

namespace {
int limitOf(Field field) { return field == Hour ? 23 : 59; }
QString twoDigits(std::int64_t v) { return QString::asprintf("%02d", int(v)); }
} // namespace

QString clampTyped(Field field, const QString &text)
{
    QString t = text.left(2);
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok && field != Hour && v > 59)
        t = QStringLiteral("59");
    if (ok && field == Hour && v >= 24)
        t = QStringLiteral("23");
    return t;
}

QString step(Field field, const QString &text, bool up)
{
    // An empty field reads as 0, so a step up gives "01". At a limit the value stays there and
    // does not wrap round.
    const int v = text.toInt();
    return twoDigits(up ? std::min(v + 1, limitOf(field)) : std::max(v - 1, 0));
}

std::array<QString, 3> fieldsForSeconds(std::int64_t seconds)
{
    if (seconds == -1 || seconds == std::numeric_limits<std::int64_t>::max() || seconds < 0)
        seconds = 0;
    return {twoDigits(seconds / 3600), twoDigits((seconds % 3600) / 60), twoDigits(seconds % 60)};
}

std::int64_t secondsOfFields(const QString &hour, const QString &minute, const QString &second)
{
    return std::int64_t(hour.toInt()) * 3600 + minute.toInt() * 60 + second.toInt();
}

} // namespace TimerInput
} // namespace zv
