// A sender in the shell's iOS device list through the real receiver: offered once it has paired and its
// session has its key, shown as "[WiFi]" and its name as plain text in the status item's menu, and gone
// from the list before the shell hears that it went.
#include "AirPlay/ReceiverFixture.h"

#include "engine/GeneralSettings.h"
#include "engine/foundation/FakeHotKeys.h"
#include "platform/core/UserDefaults.h"
#include "services/devices/ReceiverSenders.h"
#include "services/status/OTStatusBar.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

namespace zv::test {
namespace {

// The main controller's part: every report refreshes the status item's lists; what the list held at
// that moment is kept.
struct Controller final : ConnectedSendersDelegate {
    OTStatusBar &bar;
    const ConnectedSenders &senders;
    QStringList reports;
    explicit Controller(OTStatusBar &b, const ConnectedSenders &s) : bar(b), senders(s) {}
    void note(const char *what, const RecordDevice &sender)
    {
        reports << QStringLiteral("%1 %2 listed=%3").arg(QLatin1String(what), sender.name).arg(senders.isConnected(sender));
        bar.setIOSDevices({});
    }
    void didConnectToClient(const RecordDevice &sender) override { note("connected", sender); }
    void didDisconnectToClient(const RecordDevice &sender, const MaybeError &) override { note("gone", sender); }
};

QStringList iOSEntries(OTStatusBar &bar)
{
    QStringList out;
    for (QAction *item : bar.menu()->actions()) {
        if (item->menu() && item == bar.irMenuItem) {
            for (QAction *entry : item->menu()->actions())
                out << entry->text();
        }
    }
    return out;
}

class ShellSenders : public ReceiverFixture {
protected:
    QTemporaryDir dir;
    UserDefaults store{dir.filePath("d.ini")};
    FakeHotKeys keys;
    GeneralSettings settings{store, dir.filePath("base")};
};

TEST_F(ShellSenders, APairedSenderIsListedAsWiFiAndItsNameAndLeavesTheListFirst)
{
    start();
    ReceiverSenders senders(*receiver);
    OTStatusBar bar(settings, &senders);
    Controller controller(bar, senders);
    ConnectedSenders::setDelegate(&controller);

    TestSender sender;
    ASSERT_TRUE(sender.connectTo(port()));
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().size() == 1; }));
    bar.setIOSDevices({});
    // Connected but not paired: not offered.
    EXPECT_TRUE(senders.connectClients().isEmpty());
    EXPECT_TRUE(iOSEntries(bar).isEmpty());

    ASSERT_TRUE(sender.pairSetup());
    ASSERT_TRUE(sender.pairVerify1());
    ASSERT_TRUE(sender.pairVerify2());
    ASSERT_TRUE(sender.setupSession(sessionKey, eiv, QStringLiteral("Ana's iPad & Co\n"), QStringLiteral("iPad13,1")));
    ASSERT_EQ(senders.connectClients().size(), 1);
    const RecordDevice listed = senders.connectClients().first();
    EXPECT_EQ(listed.type, RecordDevice::Type::Air);
    EXPECT_EQ(listed.identity, receiver->connectClients().first()->identity());
    EXPECT_EQ(listed.name, QStringLiteral("Ana's iPad & Co"));
    // The "&" is the name's own, not a mnemonic.
    EXPECT_EQ(iOSEntries(bar), QStringList({"[WiFi]Ana's iPad && Co"}));

    sender.disconnect();
    ASSERT_TRUE(waitFor([&] { return controller.reports.size() == 3; }));
    EXPECT_EQ(controller.reports, QStringList({"connected Ana's iPad & Co listed=1", "gone Ana's iPad & Co listed=0",
                                               "gone Ana's iPad & Co listed=0"}));
    EXPECT_TRUE(iOSEntries(bar).isEmpty());
    ConnectedSenders::setDelegate(nullptr);
}

} // namespace
} // namespace zv::test
