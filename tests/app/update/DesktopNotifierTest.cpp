// Notices over the session bus: a stand-in notification service on the test's private bus sees the
// notice with its actions and a body escaped to plain text, its ActionInvoked signal reaches the
// program, and removing a notice closes it.
#include "app/update/DesktopNotifier.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace zv;

namespace {

// The service runs on a thread and a bus connection of its own, so that the program's blocking Notify
// call gets its answer.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The slots fill these lists on the service's thread while the test body reads them on its
    // own, so both sides hold this lock for each access.
    QMutex mutex;
    QStringList summaries, bodies, actions;
    QList<uint> closed;
    // QDBusConnection has no default constructor, so the member starts with a placeholder; the
    // real connection is assigned later, on the service's thread.
    QDBusConnection bus{QString()};

public slots:
    // Parameter types and their order decide the D-Bus signature under which the slot is exported,
    // so the unnamed ones must stay although the test ignores them.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &acts, const QVariantMap &, int)
    {
        QMutexLocker lock(&mutex);
        summaries << summary;
        bodies << body;
        actions = acts;
        // The size is read after the append, so the first notice gets 1 + 40 = 41, the id the test
        // looks for in the return value, the signal and the close call.
        return uint(summaries.size() + 40);
    }
    void CloseNotification(uint id)
    {
        QMutexLocker lock(&mutex);
        closed << id;
    }
    void invoke(uint id, const QString &key)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << key;
        bus.send(signal);
    }
};

} // namespace

TEST(DesktopNotifierTest, NoticeActionsAndRemovalOverTheBus)
{
    QThread thread;
    FakeNotifications service;
    // From here on, calls invoked on the service are queued to the event loop that QThread's
    // default run() starts.
    service.moveToThread(&thread);
    thread.start();
    bool registered = false;
    // Blocking keeps the captured locals valid and makes the result readable right after the call;
    // it would deadlock if the service still lived on the calling thread.
    QMetaObject::invokeMethod(
        &service,
        [&] {
            service.bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("zv-fake-notifications"));
            // The object goes first, so whoever finds the service name on the bus also finds the
            // object behind it; if that step fails, the name is not claimed.
            registered = service.bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                                    QDBusConnection::ExportAllSlots) &&
                         service.bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
        },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(registered);

    DesktopNotifier notifier;
    std::vector<std::pair<std::uint32_t, QString>> activated;
    notifier.activated = [&](std::uint32_t id, const QString &key) { activated.emplace_back(id, key); };
    const std::uint32_t id = notifier.deliver(QStringLiteral("Detect new version:V2.1"),
                                              QStringLiteral("<b>Fixes</b> & <img src='https://x/'>"),
                                              {{"default", "Detail"}, {"download", "Download"}});
    EXPECT_EQ(id, 41u);
    {
        QMutexLocker lock(&service.mutex);
        EXPECT_EQ(service.summaries, QStringList{"Detect new version:V2.1"});
        EXPECT_EQ(service.bodies, QStringList{"&lt;b&gt;Fixes&lt;/b&gt; &amp; &lt;img src='https://x/'&gt;"});
        EXPECT_EQ(service.actions, (QStringList{"default", "Detail", "download", "Download"}));
    }
    // The service lives on another thread, so this call is queued and returns at once; the signal
    // comes back later, hence the wait.
    QMetaObject::invokeMethod(&service, [&] { service.invoke(id, QStringLiteral("download")); });
    ASSERT_TRUE(zv::test::waitUntil([&] { return !activated.empty(); }, 10));
    EXPECT_EQ(activated.front(), (std::pair<std::uint32_t, QString>{41u, "download"}));
    notifier.remove(id);
    // Each poll takes the lock and lets it go again, otherwise CloseNotification could not add the
    // id while the test is waiting.
    EXPECT_TRUE(zv::test::waitUntil([&] {
        QMutexLocker lock(&service.mutex);
        return service.closed == QList<uint>{41};
    }, 10));

    // An object can be pushed to another thread only from the one it lives in, so the move back
    // runs here, before that thread's event loop ends.
    QMetaObject::invokeMethod(
        &service,
        [&] {
            service.bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            QDBusConnection::disconnectFromBus(QStringLiteral("zv-fake-notifications"));
            service.moveToThread(QCoreApplication::instance()->thread());
        },
        Qt::BlockingQueuedConnection);
    // quit() only asks the loop to end; without wait() the QThread could be destroyed while still
    // running, which Qt treats as fatal.
    thread.quit();
    thread.wait();
}

#include "DesktopNotifierTest.moc"
