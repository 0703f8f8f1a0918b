/*
 * Writes the markers of own devices into module arguments and reads them back with regular
 * expressions. The two sides must agree: marker values are written without quotes, and
 * descriptions lose theirs, because the reading patterns stop at a quote.
 */
#include "platform/sound/PulseMarkers.h"

#include <QRegularExpression>

namespace zv::marker {

namespace {
QString quoteless(QString s)
{
    s.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    return s;
}
} // namespace

QString of(const QString &pulseName, const QString &role)
{
    return QStringLiteral("%1=%2 %3=%4").arg(kDevice, pulseName, kRole, role);
}

QString deviceProperties(const QString &description, const QString &pulseName, const QString &role)
{
    return QStringLiteral("\"device.description='%1' %2\"").arg(quoteless(description), of(pulseName, role));
}

QString argumentValue(const QString &argument, const QString &key)
{
    // The key must start the text or follow a space or quote: b in "a.b=1 b=2" gives 2.
    const QRegularExpression re(QStringLiteral("(?:^|[\\s\"'])%1=([^\\s\"']+)").arg(QRegularExpression::escape(key)));
    const auto m = re.match(argument);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString descriptionIn(const QString &argument)
{
    return QRegularExpression(QStringLiteral("device.description='([^']*)'")).match(argument).captured(1);
}

bool namesDevice(const QString &role)
{
    return role == kLoopback || role == kMultiOutput || role == kAggregate;
}

} // namespace zv::marker
