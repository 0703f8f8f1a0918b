/*
 * Sends notices as D-Bus method calls on the session bus and passes the server's action signals to
 * the activated handler. The id returned by deliver ties the parts together: remove takes it, and
 * actionInvoked reports it.
 */
#include "app/update/DesktopNotifier.h"

#include "platform/core/Error.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace zv {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DesktopNotifier::DesktopNotifier()
{
    QDBusConnection::sessionBus().connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                                          SLOT(actionInvoked(uint, QString)));
}

std::uint32_t DesktopNotifier::deliver(const QString &summary, const QString &body, const Actions &actions)
{
    // The protocol wants one flat list of alternating keys and titles: (a, A), (b, B) becomes a,
    // A, b, B.
    QStringList flat;
    for (const auto &[key, title] : actions)
        flat << key << title;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The 0 means that no earlier notice is replaced; the -1 leaves the display time to the
    // server.
    call << QCoreApplication::applicationName() << uint(0) << QString() << summary.toHtmlEscaped()
         << body.toHtmlEscaped() << flat << QVariantMap{} << int(-1);
    // Blocks the calling thread for up to 5 seconds, because the id is needed at once.
    const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (!reply.isValid()) {
        logFailure("Notify", 0, reply.error().message());
        return 0;
    }
    return reply.value();
}

void DesktopNotifier::remove(std::uint32_t id)
{
    if (!id)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
    call << uint(id);
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

// The signal can also concern other programs' notices, so the handler must compare the id with its
// own.
void DesktopNotifier::actionInvoked(uint id, const QString &actionKey)
{
    if (activated)
        activated(id, actionKey);
}

} // namespace zv
