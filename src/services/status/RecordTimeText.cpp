#include "services/status/RecordTimeText.h"

namespace zv {

namespace {

QString twoDigits(std::uint64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

QString fillRecordTime(const QString &format, std::uint64_t seconds)
{
    const QString parts[3] = {twoDigits(seconds / 3600), twoDigits(seconds % 3600 / 60), twoDigits(seconds % 60)};
    // Filled place by place, so that a digit never meets a later place's marker.
    QString out;
    qsizetype from = 0;
    for (const QString &part : parts) {
        const qsizetype at = format.indexOf(QLatin1String("%02lu"), from);
        if (at < 0)
            break;
        out += format.mid(from, at - from) + part;
        from = at + 5;
    }
    return out + format.mid(from);
}

QString recordTimeText(std::uint64_t seconds) { return fillRecordTime(QStringLiteral("%02lu:%02lu:%02lu"), seconds); }

} // namespace zv
