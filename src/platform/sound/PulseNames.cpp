#include "platform/sound/PulseNames.h"

namespace zv {

namespace {
const QString kPrefix = QStringLiteral("zv-uid-");

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool isPlain(const QByteArray &utf8)
{
    if (utf8.isEmpty() || utf8.startsWith(kPrefix.toUtf8()))
        return false;
    for (char c : utf8)
        if (!isNameChar(c))
            return false;
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

QString pulseNameForUID(const QString &uid)
{
    const QByteArray utf8 = uid.toUtf8();
    if (isPlain(utf8))
        return uid;
    QByteArray out = kPrefix.toUtf8();
    for (char c : utf8) {
        // '_' is the escape, so it is escaped itself; '.' and '-' stay, so that the server's derived
        // names ("<sink>.monitor") decode to "<uid>.monitor" and encode back to the same name.
        if (isNameChar(c) && c != '_')
            out.append(c);
        else
            out.append('_').append(QByteArray::number(std::uint8_t(c), 16).rightJustified(2, '0').toUpper());
    }
    return QString::fromLatin1(out);
}

QString uidForPulseName(const QString &name)
{
    if (!name.startsWith(kPrefix))
        return name;
    const QByteArray in = name.mid(kPrefix.size()).toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '_') {
            out.append(in[i]);
            continue;
        }
        if (i + 2 >= in.size())
            return name;
        const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0)
            return name; // not our encoding after all: keep the server's name
        out.append(char(hi * 16 + lo));
        i += 2;
    }
    return QString::fromUtf8(out);
}

QString monitorUIDForOutput(const QString &outputUID)
{
    return uidForPulseName(pulseNameForUID(outputUID) + QStringLiteral(".monitor"));
}

} // namespace zv
