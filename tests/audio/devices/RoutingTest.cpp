// System-sound routing on the private sound server of the test environment (sinks zv_speakers, the
// default, and zv_mic_feed; source zv_mic, the default).
#include "audio/AudioDeviceWords.h"
#include "audio/AudioRoutingMemory.h"
#include "audio/AutoAudioCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/sound/AudioPlaybackStream.h"
#include "platform/sound/AudioRecordStream.h"
#include "platform/sound/PulseAudioSystem.h"
#include "platform/sound/PulseNames.h"

#include "platform/sound/SoundFixtures.h"
#include "support/EventLoop.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>

namespace zv {

namespace {
AudioSystem &sys() { return AudioSystem::shared(); }

std::optional<AudioDeviceInfo> find(bool input, const QString &uid)
{
    // value_or() returns a vector of its own, which lives as long as the loop, unlike the
    // temporary optional it came from. A server that does not answer counts as having no devices.
    for (const AudioDeviceInfo &d : sys().devices(input).value_or(std::vector<AudioDeviceInfo>{}))
        if (d.uid == uid)
            return d;
    return std::nullopt;
}

std::optional<OwnDevice> own(const QString &uid)
{
    for (const OwnDevice &d : sys().ownDevices())
        if (d.uid == uid)
            return d;
    return std::nullopt;
}

// Without an answer from the server this is an empty string, so a comparison fails in the test
// instead of crashing it.
QString defaultOutput() { return sys().defaults().value_or(AudioDefaults{}).output; }
QString defaultInput() { return sys().defaults().value_or(AudioDefaults{}).input; }

// What the user would notice: the defaults, and the mute and volume of every device involved.
struct Snapshot {
    AudioDefaults defaults;
    std::vector<std::tuple<QString, bool, std::vector<std::uint32_t>>> devices;
    bool operator==(const Snapshot &o) const
    {
        return defaults.output == o.defaults.output && defaults.input == o.defaults.input && devices == o.devices;
    }
};

// Found by GoogleTest through the argument's namespace, so a failed comparison shows both states
// in readable form instead of raw bytes.
void PrintTo(const Snapshot &s, std::ostream *os)
{
    *os << "out=" << s.defaults.output.toStdString() << " in=" << s.defaults.input.toStdString();
    for (const auto &[uid, muted, volume] : s.devices) {
        *os << " | " << uid.toStdString() << (muted ? " muted" : "");
        for (std::uint32_t v : volume)
            *os << " " << v;
    }
}

// Takes in only the test environment's devices and the loopback. The centre's multi-output and
// aggregate are left out, so two snapshots can be equal while one of those still exists; tests
// that care ask own() as well.
Snapshot snapshot()
{
    Snapshot s;
    // Needs a server that answers; SetUp has asserted that it is available.
    s.defaults = *sys().defaults();
    for (bool input : {false, true}) {
        const auto list = sys().devices(input);
        for (const AudioDeviceInfo &d : list.value_or(std::vector<AudioDeviceInfo>{}))
            if (d.uid.startsWith("zv_") || d.uid == kZorvaneLoopbackUID)
                s.devices.emplace_back(d.uid, d.muted, d.volume);
    }
    return s;
}

// The device must exist, as the result of find() is used unchecked. A failed ASSERT leaves only
// this helper, not the test that called it.
void setMuted(bool input, const QString &uid, bool muted) { ASSERT_TRUE(sys().setMuted(input, find(input, uid)->id, muted)); }

// Mean square of what a record stream captured from the moment it started.
class Listener {
public:
    explicit Listener(const QString &source)
    {
        // n counts frames, and with two channels there are n * 2 floats to read. The totals are
        // atomic because the test reads them while the stream is still delivering.
        ok = m_stream.start(source, {SampleFormat::Float32, 48000, 2}, [this](const void *data, std::size_t n, double) {
            const auto *f = static_cast<const float *>(data);
            double sum = 0;
            for (std::size_t i = 0; i < n * 2; ++i)
                sum += double(f[i]) * f[i];
            // A separate load and store are enough here, as this callback is the only writer.
            m_energy = m_energy + sum;
            m_samples += n * 2;
        });
    }
    // The average runs from the start of the capture, so silence before the tone pulls it down.
    // With no samples yet it is 0, which avoids a division by zero.
    double rms() const { return m_samples ? std::sqrt(m_energy / double(m_samples)) : 0; }
    std::size_t samples() const { return m_samples; }
    bool ok = false;

private:
    AudioRecordStream m_stream;
    std::atomic<double> m_energy{0};
    std::atomic<std::size_t> m_samples{0};
};

class Routing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sys().isAvailable());
        // TearDown removes the loopback along with the other own devices, so it is normally built
        // afresh for each test. Routing needs it to be present.
        if (!find(false, kZorvaneLoopbackUID)) {
            ASSERT_TRUE(sys().createOwnDevice(OwnDeviceKind::Loopback, kZorvaneLoopbackUID, kZorvaneLoopbackName, {}));
        }
    }
    void TearDown() override
    {
        // Forgets the remembered state first, so a test that failed while routed leaves nothing
        // that a later centre would try to restore.
        AudioRoutingMemory::clear();
        for (const OwnDevice &d : sys().ownDevices())
            sys().removeOwnDevice(d.uid);
        // Set after the own devices are gone, so that removing one which was still the default
        // cannot move the default again.
        sys().setDefaultDevice(false, "zv_speakers");
        sys().setDefaultDevice(true, "zv_mic");
        for (bool input : {false, true})
            for (const AudioDeviceInfo &d : sys().devices(input).value_or(std::vector<AudioDeviceInfo>{})) {
                sys().setMuted(input, d.id, false);
                sys().setVolume(input, d.id, {VolumeNorm});
            }
    }
};

// Compared as a whole vector, so the order counts: the real output first, then the loopback.
const std::vector<QString> kRoutedOutputs = {"zv_speakers", kZorvaneLoopbackUID};
} // namespace

TEST_F(Routing, TheMultiOutputIsTheDefaultAndWhatPlaysIsHeardAndRecorded)
{
    AutoAudioCenter center;
    ASSERT_TRUE(center.configAudioForType(0));
    EXPECT_TRUE(center.isAutoMode());
    EXPECT_EQ(defaultOutput(), AutoAudioCenter::kMultiOutputUID);
    EXPECT_EQ(defaultInput(), "zv_mic");
    ASSERT_TRUE(own(AutoAudioCenter::kMultiOutputUID));
    EXPECT_EQ(own(AutoAudioCenter::kMultiOutputUID)->subDevices, kRoutedOutputs);
    ASSERT_TRUE(own(AutoAudioCenter::kAggregateUID));
    EXPECT_EQ(own(AutoAudioCenter::kAggregateUID)->subDevices, (std::vector<QString>{"zv_mic", kZorvaneLoopbackUID}));

    // Three places are listened to: the speakers' monitor shows that the user still hears the
    // sound, the loopback's monitor that it can be recorded, and the aggregate that it reaches the
    // mix with the microphone.
    Listener speakers("zv_speakers.monitor");
    Listener loopback(monitorUIDForOutput(center.plugDevice()->coreAudioDeviceUID()));
    Listener aggregate(AutoAudioCenter::kAggregateUID);
    ASSERT_TRUE(speakers.ok && loopback.ok && aggregate.ok);
    AudioPlaybackStream tone;
    // Shared with the callback, which keeps its own reference. The count runs on from one block to
    // the next, so the sine has no jump at the block borders.
    auto phase = std::make_shared<std::uint64_t>(0);
    // No device is named, so the tone goes to the default output, which is the multi-output by
    // now.
    ASSERT_TRUE(tone.start({}, {SampleFormat::Int16, 48000, 2}, [phase](void *out, std::size_t frames, double) {
        auto *s = static_cast<std::int16_t *>(out);
        for (std::size_t i = 0; i < frames; ++i, ++*phase)
            s[2 * i] = s[2 * i + 1] = std::int16_t(12000 * std::sin(2 * M_PI * 440.0 * double(*phase) / 48000));
    }));
    // At full volume the tone has an RMS of about 12000 / 32768 / 1.414 = 0.26. Since the average
    // includes the silence before it, 0.05 is reached once the tone fills about 4% of the captured
    // time.
    EXPECT_TRUE(test::waitUntil([&] { return speakers.rms() > 0.05 && loopback.rms() > 0.05 && aggregate.rms() > 0.05; }, 30))
        << speakers.rms() << " " << loopback.rms() << " " << aggregate.rms();
    tone.stop();
    center.resetAudioConfig();
}

TEST_F(Routing, AUsersChangeOfTheOutputIsUndoneByTheCheck)
{
    AutoAudioCenter center;
    ASSERT_TRUE(center.configAudioForType(0));
    ASSERT_TRUE(sys().setDefaultDevice(false, "zv_mic_feed"));
    // The wait also keeps the event loop running, which gives the centre the chance to notice the
    // change and set its device again.
    EXPECT_TRUE(test::waitUntil([] { return defaultOutput() == AutoAudioCenter::kMultiOutputUID; }, 10));
    center.resetAudioConfig();
    // The output from before routing comes back, not zv_mic_feed, which was chosen while routing
    // was on.
    EXPECT_EQ(defaultOutput(), "zv_speakers");
}

TEST_F(Routing, ResetPutsBackDefaultsMutesAndVolumeExactlyAndASecondResetChangesNothing)
{
    // The user's own setup: other defaults, muted devices, an uneven microphone gain.
    ASSERT_TRUE(sys().setDefaultDevice(false, "zv_mic_feed"));
    ASSERT_TRUE(sys().setDefaultDevice(true, "zv_speakers.monitor"));
    setMuted(false, "zv_speakers", true);
    setMuted(true, "zv_mic", true);
    setMuted(false, kZorvaneLoopbackUID, true);
    // The channels differ, 30% and 60%, so a restore that set one common volume would show up in
    // the snapshot.
    ASSERT_TRUE(sys().setVolume(true, find(true, "zv_mic")->id, {VolumeNorm * 3 / 10, VolumeNorm * 6 / 10}));
    // Taken after the setup above, because this state, not the environment's usual one, is what
    // the reset has to bring back.
    const Snapshot before = snapshot();

    AutoAudioCenter center;
    ASSERT_TRUE(center.configAudioForType(0));
    // The real devices are the preferred ones (the first real sink and source), unmuted, at full gain.
    EXPECT_EQ(defaultOutput(), AutoAudioCenter::kMultiOutputUID);
    EXPECT_EQ(own(AutoAudioCenter::kMultiOutputUID)->subDevices, kRoutedOutputs);
    EXPECT_EQ(defaultInput(), "zv_mic");
    EXPECT_FALSE(find(false, "zv_speakers")->muted);
    EXPECT_FALSE(find(true, "zv_mic")->muted);
    EXPECT_FALSE(find(false, kZorvaneLoopbackUID)->muted);
    EXPECT_FLOAT_EQ(center.deviceCenter().inputVolume(), 1.0f);
    // This record is what a later start relies on if the program dies before it can reset.
    ASSERT_TRUE(AudioRoutingMemory::load()) << "remembered while routed";

    center.resetAudioConfig();
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(AudioRoutingMemory::load());
    EXPECT_FALSE(find(true, AutoAudioCenter::kAggregateUID)) << "the microphone is let go";

    // Changes the output after the reset. If the second reset still restored anything, zv_mic_feed
    // would become the default again and the snapshots would differ.
    ASSERT_TRUE(sys().setDefaultDevice(false, "zv_speakers"));
    const Snapshot after = snapshot();
    center.resetAudioConfig();
    EXPECT_EQ(snapshot(), after);
}

TEST_F(Routing, AnInputTheUserChoseDuringRoutingStays)
{
    AutoAudioCenter center;
    ASSERT_TRUE(center.configAudioForType(0));
    // Unlike the output, an input chosen during routing is respected: the reset leaves it alone
    // instead of going back to zv_mic.
    ASSERT_TRUE(sys().setDefaultDevice(true, "zv_mic_feed.monitor"));
    center.resetAudioConfig();
    EXPECT_EQ(defaultInput(), "zv_mic_feed.monitor");
    EXPECT_EQ(defaultOutput(), "zv_speakers");
}

TEST_F(Routing, UnpluggingTheRealOutputRebuildsTheMultiOutput)
{
    // A USB sink is preferred over the plain speakers, so it becomes the real output.
    const QString usb = QStringLiteral("zv_test_usb_%1").arg(::getpid());
    // A null sink labelled as a USB device stands for the hardware. The process id in its name
    // keeps test runs on the same server apart.
    const auto module = PulseAudioSystem::instance().loadModule(
        "module-null-sink", QStringLiteral("sink_name=%1 sink_properties=device.bus=usb").arg(usb));
    ASSERT_TRUE(module);
    AutoAudioCenter center;
    ASSERT_TRUE(center.configAudioForType(0));
    EXPECT_EQ(own(AutoAudioCenter::kMultiOutputUID)->subDevices, (std::vector<QString>{usb, kZorvaneLoopbackUID}));

    // Unloading the module makes the sink vanish, as pulling the plug would.
    ASSERT_TRUE(PulseAudioSystem::instance().unloadModule(*module));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // The device may be missing for a moment while it is rebuilt, so it is checked before
            // use. The default is part of the condition because a rebuilt device also has to be
            // made the default again.
            const auto multi = own(AutoAudioCenter::kMultiOutputUID);
            return multi && multi->subDevices == kRoutedOutputs && defaultOutput() == AutoAudioCenter::kMultiOutputUID;
        },
        15));
    center.resetAudioConfig();
    EXPECT_EQ(defaultOutput(), "zv_speakers");
}

namespace {
// Runs the routing child until it has routed; the caller ends it.
std::unique_ptr<QProcess> startRoutedChild(const char *mode)
{
    // The child opens the same settings file, so what this process holds in memory has to be
    // written first. Through that file the child's routing record also gets back to the test.
    UserDefaults::standard().synchronize();
    auto child = std::make_unique<QProcess>();
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child->setProcessEnvironment(env);
    child->start(ZV_ROUTING_CHILD, {mode, UserDefaults::standard().fileName()});
    if (!child->waitForStarted(20000))
        return nullptr;
    QByteArray out;
    // Waits up to 600 times 100 ms, about a minute, for the first full line, which the child
    // prints once it has tried to route.
    for (int i = 0; i < 600 && !out.contains('\n'); ++i) {
        child->waitForReadyRead(100);
        out += child->readAllStandardOutput();
    }
    // The child prints "not routed" on failure, which does not begin with "routed". Returning null
    // destroys the QProcess, which ends the child.
    if (!out.startsWith("routed"))
        return nullptr;
    return child;
}
} // namespace

TEST_F(Routing, AStartAfterAKilledRunRestoresTheUsersDevices)
{
    // Routing unmutes the microphone, so a muted one shows whether the restore really took place.
    setMuted(true, "zv_mic", true);
    const Snapshot before = snapshot();
    auto child = startRoutedChild("kill");
    ASSERT_TRUE(child);
    ASSERT_EQ(defaultOutput(), AutoAudioCenter::kMultiOutputUID);
    ::kill(pid_t(child->processId()), SIGKILL);
    ASSERT_TRUE(child->waitForFinished(20000));
    EXPECT_EQ(defaultOutput(), AutoAudioCenter::kMultiOutputUID) << "nothing ran at the kill";

    UserDefaults::useFileForTesting(UserDefaults::standard().fileName()); // what the next start reads
    // Counted while the dead child's modules are still loaded, as the base for the comparison at
    // the end.
    const auto modulesBefore = PulseAudioSystem::instance().modules()->size();
    // Constructing the centre is enough to restore the devices from the record; no call to reset
    // is needed, and routing is not switched on again.
    AutoAudioCenter next;
    EXPECT_FALSE(next.isAutoMode());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(AudioRoutingMemory::load());
    // The leftover multi-output device is reused as it is; the microphone mix is removed.
    EXPECT_EQ(own(AutoAudioCenter::kMultiOutputUID)->subDevices, kRoutedOutputs);
    EXPECT_FALSE(own(AutoAudioCenter::kAggregateUID));
    // Four modules go with the microphone mix and none is added: 20 before would leave 16. A newly
    // loaded module would make the difference smaller.
    EXPECT_EQ(PulseAudioSystem::instance().modules()->size(), modulesBefore - 4) << "nothing built anew";
}

TEST_F(Routing, SignalsAndEscapedExceptionsRestoreAndRemoveTheCentresDevices)
{
    for (const char *mode : {"term", "int", "throw"}) {
        SCOPED_TRACE(mode);
        // Taken anew in each round, before the child starts, so each way of ending is measured
        // against the state it found.
        const Snapshot before = snapshot();
        auto child = startRoutedChild(mode);
        ASSERT_TRUE(child);
        ASSERT_EQ(defaultOutput(), AutoAudioCenter::kMultiOutputUID);
        // In the "throw" mode the child ends by itself, 0.3 seconds after routing; the other two
        // modes need the signal from here.
        if (std::string(mode) != "throw")
            ::kill(pid_t(child->processId()), std::string(mode) == "term" ? SIGTERM : SIGINT);
        ASSERT_TRUE(child->waitForFinished(30000));
        // The server has answered every call of the child's exit, but PipeWire takes a device away and
        // reports a new default a moment after it answers.
        test::waitUntil([&] {
            // The result of the wait is not used: the expectations below repeat its parts, so a
            // timeout shows which one did not hold.
            return snapshot() == before && !own(AutoAudioCenter::kMultiOutputUID) && !own(AutoAudioCenter::kAggregateUID);
        }, 10);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(own(AutoAudioCenter::kMultiOutputUID));
        EXPECT_FALSE(own(AutoAudioCenter::kAggregateUID));
        EXPECT_TRUE(find(false, kZorvaneLoopbackUID)) << "the loopback stays, like an installed driver";
        // The child cleared the record in the file, so the settings are read again before looking;
        // this process still holds what it loaded earlier.
        UserDefaults::useFileForTesting(UserDefaults::standard().fileName());
        EXPECT_FALSE(AudioRoutingMemory::load());
    }
}

} // namespace zv
