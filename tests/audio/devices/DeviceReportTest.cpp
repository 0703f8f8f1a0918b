// Usage reports of audio devices: once per device and user, nothing lost when reports overlap.
#include "audio/AudioDeviceReport.h"
#include "audio/AudioDeviceWords.h"
#include "audio/AutoAudioCenter.h"
#include "platform/core/Analytics.h"
#include "platform/core/UserDefaults.h"

#include "FakeAudioSystem.h"
#include "support/EventLoop.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

namespace zv {

namespace {
// Runs the shared analytics for as long as the object lives, writing to a file in a temporary
// directory of its own, so the counts in a test start at zero. The destructor body stops analytics
// before m_dir is destroyed and takes the directory with it.
class AnalyticsLog {
public:
    AnalyticsLog() { Analytics::shared().start(m_dir.filePath("analytics.log")); }
    ~AnalyticsLog() { Analytics::shared().stop(); }
    // Waits for outstanding reports, then reads the whole file again. The result is cumulative:
    // the sizes expected in the tests are running totals, not the events since the last call.
    std::vector<QJsonObject> events()
    {
        AudioDeviceReport::waitForReports();
        std::vector<QJsonObject> out;
        QFile f(m_dir.filePath("analytics.log"));
        // A file that cannot be opened gives an empty list. The newline after the last event
        // leaves an empty piece after the split, which is skipped.
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }

private:
    QTemporaryDir m_dir;
};

using Entry = AudioDeviceReport::Entry;
} // namespace

TEST(AudioDeviceReport, OncePerDeviceAcrossRestartsAndAgainUnderANewName)
{
    AnalyticsLog log;
    AudioDeviceReport::reportEntries(false, {{"A", "uid-a", 0}, {"B", "uid-b", 7}});
    ASSERT_EQ(log.events().size(), 2u);
    // A restart: the store is read again from its file.
    UserDefaults::useFileForTesting(UserDefaults::standard().fileName());
    // A and B are already in the store, so only C is sent: 2 + 1 = 3 events, with C at index 2.
    AudioDeviceReport::reportEntries(false, {{"A", "uid-a", 0}, {"B", "uid-b", 7}, {"C", "uid-c", 0}});
    auto events = log.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2]["event"].toString(), "[Audio]OutputDevice");
    EXPECT_EQ(events[2]["properties"].toObject()["C"].toString(), "[UID]uid-c [Type]0");
    // The UID is known but the name is not, and the pair counts as a new device: the total goes
    // from 3 to 4.
    AudioDeviceReport::reportEntries(false, {{"A renamed", "uid-a", 0}});
    EXPECT_EQ(log.events().size(), 4u);
    // Missing name and UID are the empty string; recognised or filtered devices are left out.
    AudioDeviceReport::reportEntries(true, {{"", "", 3}, {"Known", "BuiltInMicrophoneDevice", 0, true}});
    // The entry whose fourth field is true adds nothing, so the total rises by one, from 4 to 5.
    events = log.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[4]["event"].toString(), "[Audio]InputDevice");
    EXPECT_EQ(events[4]["properties"].toObject()[""].toString(), "[UID] [Type]3");
    // Inputs and outputs are stored in separate lists: one input here, and below four outputs,
    // namely A, B, C and A renamed.
    const QVariantList inputs = AudioDeviceReport::cacheInputAudioDevices();
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_EQ(inputs[0].toMap(), (QVariantMap{{"name", ""}, {"UID", ""}, {"TransportType", 3}}));
    EXPECT_EQ(AudioDeviceReport::cacheOutputAudioDevices().size(), 4);
}

TEST(AudioDeviceReport, WithoutAnalyticsNothingIsStoredAndALaterPassReports)
{
    // No analytics is running yet. If this pass stored the device anyway, the pass further down
    // would take it for reported and its event would be lost.
    AudioDeviceReport::reportEntries(false, {{"A", "uid-a", 0}});
    AudioDeviceReport::waitForReports();
    EXPECT_TRUE(AudioDeviceReport::cacheOutputAudioDevices().isEmpty());
    AnalyticsLog log;
    AudioDeviceReport::reportEntries(false, {{"A", "uid-a", 0}});
    EXPECT_EQ(log.events().size(), 1u);
}

TEST(AudioDeviceReport, OverlappingReportsSendOneEventAndLoseNoElement)
{
    AnalyticsLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // The four threads make 20 calls with 40 entries, of which 5 differ: the shared one
            // and T0 to T3. The threads' own entries have the same UID and are told apart by name
            // and type.
            for (int i = 0; i < 5; ++i)
                AudioDeviceReport::reportEntries(false, {{"Same", "uid-same", 0}, {QString("T%1").arg(t), "uid-t", t}});
        });
    for (auto &t : threads)
        t.join();
    const auto events = log.events();
    EXPECT_EQ(events.size(), 5u) << "one for the shared device, one for each thread's own";
    // The store is checked apart from the events: two overlapping updates could each send their
    // event and still overwrite each other's element in the list.
    EXPECT_EQ(AudioDeviceReport::cacheOutputAudioDevices().size(), 5);
}

TEST(AudioDeviceReport, TheCentresChoicesReportWhatTheyLookedAt)
{
    AnalyticsLog log;
    // Declared before the centre, so it is destroyed after it and stays the shared system for the
    // centre's whole life.
    test::FakeAudioSystem fake;
    fake.add(false, "alsa_output.usb-dac", "Dac", Transport::USB);
    fake.add(false, "alsa_output.pci-0000.analog-stereo", "Card", Transport::BuiltIn);
    fake.add(false, "~:Veltrin_StackedOutput:0", "Multi", Transport::Aggregate);
    fake.add(true, "alsa_input.usb-mic", "Mic", Transport::USB);
    AutoAudioCenter center;
    // Asking for a default device is what triggers the report. Of the three outputs, only Dac
    // qualifies; the built-in card and the aggregate send nothing.
    center.defaultOutputDevice();
    center.defaultInputDevice();
    const auto events = log.events();
    ASSERT_EQ(events.size(), 2u) << "the unrecognised USB devices only, once each";
    QStringList seen;
    for (const QJsonObject &e : events)
        seen << e["event"].toString() + " " + e["properties"].toObject().keys().join(",");
    // Sorted because the order in which the output and input reports arrive is not part of what is
    // tested.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"[Audio]InputDevice Mic", "[Audio]OutputDevice Dac"}));
}

namespace {
// Counts the pages opened. QDesktopServices calls the slot by its name through the meta-object,
// hence Q_OBJECT and the moc include at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    int opened = 0;
public slots:
    void open(const QUrl &) { ++opened; }
};
} // namespace

TEST(AutoAudioCenter, InstallProvisionsTheLoopbackOnceAndOpensTheHelpPageOnce)
{
    test::FakeAudioSystem fake;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    UserDefaults::standard().setObject("kMakerWebSiteKey", "https://help.invalid");
    AutoAudioCenter::installPlgins();
    AutoAudioCenter::installPlgins();
    // Checked without waiting: the page is opened within the call, while the loopback is built on
    // another thread.
    EXPECT_EQ(catcher.opened, 1);
    // (the fake is read only once the provisioning thread is done with it)
    ASSERT_TRUE(test::waitUntil([&] { return UserDefaults::standard().boolForKey("kAudioLoopbackInstalledKey"); }, 10));
    test::spin(0.2);
    EXPECT_TRUE(fake.find(false, kZorvaneLoopbackUID));
    EXPECT_EQ(fake.creations, 1);
    AutoAudioCenter center;
    EXPECT_EQ(center.plugDevice()->coreAudioDeviceUID(), kZorvaneLoopbackUID);

    // Once done, a new request may run; the loopback is there, so nothing is built again.
    AutoAudioCenter::installPlgins();
    // Nothing is expected to change in the fake, so there is no condition to wait for, only a
    // fixed time in which a wrong second creation could show up.
    test::spin(0.3);
    EXPECT_EQ(catcher.opened, 2);
    EXPECT_EQ(fake.creations, 1);
    QDesktopServices::unsetUrlHandler("https");
}

} // namespace zv

#include "DeviceReportTest.moc"
