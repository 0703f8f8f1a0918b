// The display-sleep switch of the settings model against a screen-saver service of the test's own on the
// private session bus.
#include "engine/GeneralSettings.h"
#include "platform/core/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace zv;

namespace {

// Stands in for the desktop's screen-saver service and records what the model sends. The class
// info gives the slots the interface name that callers use on the bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Atomic because the slots change them on the service thread while the test reads them on the
    // main thread.
    std::atomic<int> inhibits{0}, uninhibits{0};
    std::atomic<uint> lastReleased{0};
    QString lastApplication, lastReason; // written on the service thread, read after a blocking call

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        lastApplication = application;
        lastReason = reason;
        // The first call returns 1001, the second 1002. No cookie is 0, the value assertionID()
        // has when nothing is held.
        return uint(1000 + ++inhibits);
    }
    void UnInhibit(uint cookie)
    {
        lastReleased = cookie;
        ++uninhibits;
    }
};

// Serves the fake on a bus connection of its own, from a thread of its own, so that the model's blocking
// calls from the main thread get answered.
class ServiceThread {
public:
    // The thread must run and own the service before the blocking call: without a running event
    // loop the call would not return, and a blocking call to an object of the calling thread
    // deadlocks. Once the constructor returns, the registration has been tried and its result can
    // be read.
    ServiceThread()
    {
        thread.start();
        service.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &service,
            [this] {
                QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "zv-fake-screensaver");
                // The object goes first, so the service name does not appear on the bus before
                // there is something to answer under it.
                registered = bus.registerObject("/org/freedesktop/ScreenSaver", &service, QDBusConnection::ExportAllSlots) &&
                             bus.registerService("org.freedesktop.ScreenSaver");
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServiceThread()
    {
        // This has to run before quit(), since it needs the thread's event loop. Giving up the
        // name and the connection lets a later test start with no service on the bus and create
        // the connection afresh.
        QMetaObject::invokeMethod(
            &service,
            [] {
                QDBusConnection bus("zv-fake-screensaver");
                bus.unregisterService("org.freedesktop.ScreenSaver");
                bus.unregisterObject("/org/freedesktop/ScreenSaver");
                QDBusConnection::disconnectFromBus("zv-fake-screensaver");
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        service.moveToThread(QThread::currentThread());
    }

    // Members are destroyed in reverse order, so the service goes while its QThread object still
    // exists.
    QThread thread;
    FakeScreenSaver service;
    bool registered = false;
};

class PowerAssertion : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a bus.
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus"; }
    // Must be declared before the store, whose initializer takes its path from here.
    QTemporaryDir dir;
    UserDefaults store{dir.filePath("d.ini")};
};

} // namespace

TEST_F(PowerAssertion, RepeatedYesHoldsOneInhibitionUntilNo)
{
    ServiceThread fake;
    ASSERT_TRUE(fake.registered);
    GeneralSettings s(store, dir.filePath("base"));
    // The model alone just keeps the flag; this watcher turns changes into bus calls. Declared
    // last, it is destroyed first, while the model and the service still exist.
    SettingsEffects effects(s);
    s.setDisableSystemSleep(false); // none held: nothing happens
    EXPECT_EQ(fake.service.uninhibits, 0);

    s.setDisableSystemSleep(true);
    s.setDisableSystemSleep(true);
    EXPECT_TRUE(s.disableSystemSleep());
    // The second yes sent no further call. Otherwise one no would leave an inhibition behind.
    EXPECT_EQ(fake.service.inhibits, 1);
    EXPECT_EQ(GeneralSettings::assertionID(), 1001u);
    EXPECT_EQ(fake.service.lastReason, "Record Video");
    EXPECT_EQ(fake.service.lastApplication, "Zorvane");

    s.setDisableSystemSleep(false);
    EXPECT_EQ(fake.service.uninhibits, 1);
    EXPECT_EQ(fake.service.lastReleased, 1001u);
    EXPECT_EQ(GeneralSettings::assertionID(), 0u);
    s.setDisableSystemSleep(false);
    EXPECT_EQ(fake.service.uninhibits, 1);
    // A second store on the same ini file sees what was written: eight entries, without the sleep
    // flag.
    EXPECT_FALSE(UserDefaults(dir.filePath("d.ini")).object(kGeneralSettingsInfoKey).toMap().contains("disableSystemSleep"));
    EXPECT_EQ(UserDefaults(dir.filePath("d.ini")).object(kGeneralSettingsInfoKey).toMap().size(), 8);
}

TEST_F(PowerAssertion, AFailedInhibitHoldsNothingAndTheNextYesTriesAgain)
{
    // The test depends on the name being free, or the first yes would succeed.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.ScreenSaver"));
    GeneralSettings s(store, dir.filePath("base"));
    SettingsEffects effects(s);
    s.setDisableSystemSleep(true); // no service on the bus
    // The flag keeps the user's choice even though the call failed; the id of 0 shows that nothing
    // is held.
    EXPECT_TRUE(s.disableSystemSleep());
    EXPECT_EQ(GeneralSettings::assertionID(), 0u);

    ServiceThread fake;
    ASSERT_TRUE(fake.registered);
    // The flag is already true here, so setting an unchanged value must still reach the watcher,
    // or there would be no second attempt.
    s.setDisableSystemSleep(true);
    EXPECT_EQ(fake.service.inhibits, 1);
    EXPECT_NE(GeneralSettings::assertionID(), 0u);
    s.setDisableSystemSleep(false);
    EXPECT_EQ(fake.service.uninhibits, 1);
}

TEST_F(PowerAssertion, DestroyedModelOrWatcherReleasesTheInhibition)
{
    ServiceThread fake;
    ASSERT_TRUE(fake.registered);
    // Both orders of destruction must release. In the first pass the watcher goes while the model
    // still says yes; in the second it outlives the model it was built on.
    for (const bool modelFirst : {false, true}) {
        SCOPED_TRACE(modelFirst ? "the model goes first" : "the watcher goes first");
        auto s = std::make_unique<GeneralSettings>(store, dir.filePath("base"));
        auto effects = std::make_unique<SettingsEffects>(*s);
        s->setDisableSystemSleep(true);
        if (modelFirst)
            s.reset();
        effects.reset();
        EXPECT_EQ(fake.service.inhibits, fake.service.uninhibits);
        EXPECT_EQ(GeneralSettings::assertionID(), 0u);
    }
    EXPECT_EQ(fake.service.inhibits, 2);

    // A watcher attached to a model that already keeps the display awake holds the inhibition too.
    GeneralSettings s(store, dir.filePath("base"));
    // No watcher exists at this point, so the count stays at 2 until one is attached.
    s.setDisableSystemSleep(true);
    EXPECT_EQ(fake.service.inhibits, 2);
    SettingsEffects effects(s);
    EXPECT_EQ(fake.service.inhibits, 3);
    EXPECT_NE(GeneralSettings::assertionID(), 0u);
}

#include "PowerAssertionTest.moc"
