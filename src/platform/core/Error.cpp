/*
 * Turns failures into log lines, and the few errno values a user can act on into translated
 * sentences.
 */
#include "platform/core/Error.h"

#include "platform/core/Strings.h"

#include <QDebug>

#include <cerrno>

namespace zv {

QString Error::toString() const
{
    // Error("PulseAudio", 3, "no sink") gives "PulseAudio (3): no sink"; userText is left out.
    return QStringLiteral("%1 (%2): %3").arg(domain).arg(code).arg(message);
}

QString fileFailureText(int errnoValue)
{
    switch (errnoValue) {
    case ENOSPC:
    case EDQUOT:
        return localized("The disk is full.");
    case EFBIG:
        return localized("The file became too large for its disk.");
    case EACCES:
    case EPERM:
    case EROFS:
        return localized("The folder cannot be written to.");
    case EIO:
        return localized("The disk could not be read or written.");
    default:
        return {};
    }
}

void logFailure(const char *call, int status, const QString &detail)
{
    // An empty detail ends the line at the status, without a trailing dash. noquote() stops QDebug
    // from quoting and escaping strings.
    if (detail.isEmpty())
        qWarning().noquote() << call << "failed with status" << status;
    else
        qWarning().noquote() << call << "failed with status" << status << "-" << detail;
}

void logFailure(const Error &error)
{
    qWarning().noquote() << error.toString();
}

} // namespace zv
