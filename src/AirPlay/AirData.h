#pragma once
// One outgoing message of a control connection, and the making of answer heads.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace zv {

struct AirData {
    QByteArray data; // the complete bytes to send: head and body

    using Headers = QList<QPair<QString, QString>>;
    // The status line (none when empty) and "\r\n", one "name: value\r\n" line per header in the given
    // order, then "\r\n"; UTF-8. The caller appends the body.
    static QByteArray responseHeadForRequest(const QByteArray &status, const Headers &params);
    // Head and body together.
    static AirData answer(const QByteArray &status, const Headers &params, const QByteArray &body = {});

    // The current date and time as "EEE, dd MMM yyyy HH:mm:ss zzz" in the local time zone. Day and month
    // names are English whatever the user's language: a header is read by programs, and in other
    // languages its text would not even stay ASCII.
    static QString dateString();
};

// The "Server" value of every answer.
inline const QString kAirServer = QStringLiteral("AirTunes/150.33");

} // namespace zv
