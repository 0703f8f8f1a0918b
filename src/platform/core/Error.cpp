#include "platform/core/Error.h"

#include <QDebug>

namespace zv {

QString Error::toString() const
{
    return QStringLiteral("%1 (%2): %3").arg(domain).arg(code).arg(message);
}

void logFailure(const char *call, int status, const QString &detail)
{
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
