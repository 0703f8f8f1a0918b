/*
 * Lets the first launch on a display hold a session bus name, and has later launches call a method
 * on the holder instead. claim() turns the current display into a name and tries to register it;
 * the outcome makes this process the owner with an exported object, a caller of Reopen, or
 * unguarded. Only the owner's path fills m_name and m_onReopen, which the destructor and Reopen()
 * test later.
 */
#include "platform/desktop/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDebug>
#include <QGuiApplication>
#include <QRegularExpression>

namespace zv {

namespace {
const QString kPath = QStringLiteral("/org/zorvane/Zorvane");
const QString kInterface = QStringLiteral("org.zorvane.Zorvane.Instance");
constexpr int kTimeoutMs = 5000;
} // namespace

QString SingleInstance::busName(const QString &display)
{
    // ":99.0" loses ".0", then ":" becomes "_", so the name ends in "Display_99". "wayland-0"
    // becomes "wayland_0" and gets a "_" in front. An empty display ends in "Display_none".
    QString d = display.trimmed();
    // ":0.1" and ":0" are one X server, and with it one session of the program.
    d.remove(QRegularExpression(QStringLiteral("\\.\\d+$")));
    d.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    if (d.isEmpty() || d == QLatin1String("_"))
        d = QStringLiteral("none");
    // Each element of a bus name must begin with a letter or "_".
    return QStringLiteral("org.zorvane.Zorvane.Display") + (d.startsWith(QLatin1Char('_')) ? d : QLatin1Char('_') + d);
}

QString SingleInstance::currentDisplay()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return qEnvironmentVariable("DISPLAY");
    // The prefix keeps the result apart from X display names, and non-empty when WAYLAND_DISPLAY
    // is unset.
    if (platform.startsWith(QLatin1String("wayland")))
        return QStringLiteral("wayland-") + qEnvironmentVariable("WAYLAND_DISPLAY");
    return platform;
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    // m_name is set only by a successful claim, so a launch that found the name taken withdraws
    // nothing.
    if (!m_name.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(kPath);
        bus.unregisterService(m_name);
    }
}

SingleInstance::Claim SingleInstance::claim(std::function<void()> onReopen)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        qWarning() << "no session bus; a second launch on this display is not prevented";
        return Claim::Unguarded;
    }
    const QString name = busName(currentDisplay());
    // Without DontQueueService a refused launch would wait in line and inherit the name when the
    // owner leaves.
    const auto answer = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    if (answer.isValid() && answer.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_name = name;
        // Stored before the object is exported, so a Reopen that gets through finds the callback.
        m_onReopen = std::move(onReopen);
        if (!bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots))
            qWarning() << "the reopen request of later launches cannot be answered:" << bus.lastError().message();
        return Claim::First;
    }
    // A failed bus call does not prove that another owner exists, so it is not answered with
    // Running.
    if (!answer.isValid()) {
        qWarning() << "the bus name" << name << "cannot be claimed:" << answer.error().message();
        return Claim::Unguarded;
    }
    QDBusMessage reopen = QDBusMessage::createMethodCall(name, kPath, kInterface, QStringLiteral("Reopen"));
    const QDBusMessage reply = bus.call(reopen, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning() << "the running program did not answer the reopen request:" << reply.errorMessage();
    else
        qInfo() << "the program runs already on this display; its window was brought up";
    return Claim::Running;
}

void SingleInstance::Reopen()
{
    if (m_onReopen)
        m_onReopen();
}

} // namespace zv
