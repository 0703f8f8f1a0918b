/*
 * Builds the text of outgoing answers: a head from status and headers, the body appended after its
 * blank line.
 */
#include "AirPlay/AirData.h"

#include <QDateTime>
#include <QLocale>

namespace zv {

QByteArray AirData::responseHeadForRequest(const QByteArray &status, const Headers &params)
{
    QByteArray head = status;
    head += "\r\n";
    // Both values go in with one arg call, so a "%2" inside a header name stays literal.
    for (const auto &p : params)
        head += QStringLiteral("%1: %2\r\n").arg(p.first, p.second).toUtf8();
    head += "\r\n";
    return head;
}

AirData AirData::answer(const QByteArray &status, const Headers &params, const QByteArray &body)
{
    return AirData{responseHeadForRequest(status, params) + body};
}

QString AirData::dateString()
{
    return QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss t"));
}

} // namespace zv
