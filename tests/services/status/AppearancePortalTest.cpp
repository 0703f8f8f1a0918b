// The idle icon follows the desktop's colour scheme as a settings portal of our own reports it: read at
// start, then changed through SettingChanged. Portal and status item meet on a bus of this test's own,
// so no other test ever sees a portal.
#include "services/status/DesktopAppearance.h"
#include "services/status/OTStatusBar.h"
#include "engine/GeneralSettings.h"
#include "engine/foundation/FakeHotKeys.h"
#include "platform/core/UserDefaults.h"
#include "support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;

namespace {

// These names must match the ones the status item's side asks for, or its calls and signal match
// would miss the fake. The interface name is repeated in Q_CLASSINFO, which takes a literal.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(uint scheme) : scheme(scheme) {}
    // The answer to Read. change() leaves it alone, so a later icon change has to come from the
    // value in the signal, not from reading again.
    uint scheme;
    int reads = 0;
public slots:
    // Only slots marked scriptable are exported, given the flag used at registration.
    Q_SCRIPTABLE QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        ++reads;
        // Any other setting gets an empty string, which is not a colour scheme.
        if (nameSpace != "org.freedesktop.appearance" || key != "color-scheme")
            return QDBusVariant(QString());
        // Older portals wrap the value in one more variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

// A D-Bus daemon of the test's own, ended with it.
struct PrivateBus {
    // Declared before the daemon so that it is destroyed after it: the bus socket lives in this
    // folder.
    QTemporaryDir dir;
    QProcess daemon;
    // Stays empty if the daemon does not start or prints nothing in time; the test checks this
    // before going on.
    QString address;
    PrivateBus()
    {
        // --nofork keeps the daemon as this process's child, so terminate() reaches it, and
        // --print-address=1 sends the address to the standard output read below.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                     "--address=unix:path=" + dir.filePath("bus")});
        if (daemon.waitForStarted(10000) && daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

struct PortalOnBus {
    QDBusConnection bus;
    FakePortal portal;
    PortalOnBus(const QString &address, uint scheme)
        : bus(QDBusConnection::connectToBus(address, "zv-fake-portal")), portal(scheme)
    {
        // The object goes on the bus before the name, so whoever sees the service also finds its
        // object.
        EXPECT_TRUE(bus.registerObject(kPath, &portal, QDBusConnection::ExportScriptableSlots));
        EXPECT_TRUE(bus.registerService(kService));
    }
    ~PortalOnBus() { QDBusConnection::disconnectFromBus("zv-fake-portal"); }
    void change(uint scheme)
    {
        // Built by hand, since FakePortal declares no signal. The value is wrapped in one variant
        // here, while Read wraps it in two.
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        EXPECT_TRUE(bus.send(signal));
    }
};

} // namespace

TEST(AppearancePortal, TheIdleIconFollowsTheColourScheme)
{
    PrivateBus privateBus;
    ASSERT_FALSE(privateBus.address.isEmpty()) << "no dbus-daemon";
    PortalOnBus portal(privateBus.address, 1); // prefers dark
    QTemporaryDir dir;
    UserDefaults store(dir.filePath("d.ini"));
    test::FakeHotKeys keys;
    GeneralSettings settings(store, dir.filePath("base"));
    // A second connection under its own name, so calls and signals travel through the daemon as
    // between two programs.
    const QDBusConnection appSide = QDBusConnection::connectToBus(privateBus.address, "zv-app-side");
    ASSERT_TRUE(appSide.isConnected());
    OTStatusBar bar(settings, nullptr, new DesktopAppearance(appSide));
    bar.setRecordtype(0);
    // The reply arrives through the event loop, so the icon is waited for rather than checked at
    // once.
    ASSERT_TRUE(test::waitUntil([&] { return bar.iconName() == "top_ic_normal_darkmodel.pdf"; }, 30));
    EXPECT_GE(portal.portal.reads, 1);

    portal.change(2); // prefers light
    ASSERT_TRUE(test::waitUntil([&] { return bar.iconName() == "top_ic_normal.pdf"; }, 30));
    portal.change(1);
    ASSERT_TRUE(test::waitUntil([&] { return bar.iconName() == "top_ic_normal_darkmodel.pdf"; }, 30));
    QDBusConnection::disconnectFromBus("zv-app-side");
}

TEST(AppearancePortal, ValuesThatAreNotAColourSchemeChangeNothing)
{
    // A value may be wrapped or bare. 1 is dark, while 0 and 2 are both not dark. The string "1"
    // is not converted: it gives no answer, just like an empty variant.
    EXPECT_EQ(DesktopAppearance::darkFromPortalValue(QVariant::fromValue(QDBusVariant(1u))), true);
    EXPECT_EQ(DesktopAppearance::darkFromPortalValue(QVariant(0u)), false);
    EXPECT_EQ(DesktopAppearance::darkFromPortalValue(QVariant(2u)), false);
    EXPECT_EQ(DesktopAppearance::darkFromPortalValue(QVariant(QStringLiteral("1"))), std::nullopt);
    EXPECT_EQ(DesktopAppearance::darkFromPortalValue(QVariant()), std::nullopt);
}

#include "AppearancePortalTest.moc"
