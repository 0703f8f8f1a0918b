/*
 * Asks the desktop's screen saver service over the session bus to hold off, and later withdraws
 * that request. inhibit() yields a cookie that the caller must keep and pass to uninhibit(). Both
 * go through call(), which blocks the calling thread until an answer comes or the timeout of 3000
 * ms ends the wait.
 */
#include "platform/desktop/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace zv {

namespace {

constexpr int kTimeoutMs = 3000;

QDBusMessage call(const char *method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QString::fromLatin1(method));
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kTimeoutMs);
}

Error dbusError(const char *method, const QDBusMessage &reply)
{
    return Error(QStringLiteral("ScreenSaver"), int(reply.type()),
                 QStringLiteral("%1: %2 %3").arg(QLatin1String(method), reply.errorName(), reply.errorMessage()));
}

} // namespace

MaybeError ScreenSaverInhibitor::inhibit(const QString &application, const QString &reason, std::uint32_t *cookie)
{
    const QDBusMessage reply = call("Inhibit", {application, reason});
    // A missing service or a timeout also comes back as a message, of the error type, so this one
    // test covers them.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return dbusError("Inhibit", reply);
    // value(0) gives an invalid QVariant for an answer without arguments, which the type check
    // then rejects.
    const QVariant value = reply.arguments().value(0);
    if (value.typeId() != QMetaType::UInt)
        return Error(QStringLiteral("ScreenSaver"), 0, QStringLiteral("Inhibit: the answer holds no cookie"));
    if (cookie)
        *cookie = value.toUInt();
    return std::nullopt;
}

MaybeError ScreenSaverInhibitor::uninhibit(std::uint32_t cookie)
{
    const QDBusMessage reply = call("UnInhibit", {QVariant::fromValue(uint(cookie))});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return dbusError("UnInhibit", reply);
    return std::nullopt;
}

} // namespace zv
