// Faults of the sound server during a screen recording with "System Sound & Microphone" routed, as a
// table of fault and outcome. After each, the sound server is still running; the recording went on with
// both sounds, or it ended with an error and the user was told the system sound is missing; the
// program's devices are back as before; and the next recording has both sounds.
#include <gtest/gtest.h>

#include <QProcess>

#include <functional>

#include "SoundRecording.h"
#include "TonePlayer.h"
#include "platform/sound/PulseAudioSystem.h"
#include "platform/sound/PulseNames.h"
#include "support/MediaFixtures.h"
#include "support/SoundAnalysis.h"

#include <unistd.h>

using namespace zv;

namespace {

constexpr double kSystemHz = 660, kMicHz = 440;
constexpr float kAmplitude = 0.3f;
constexpr double kRoutingSettleSeconds = 8.0;

bool unloadSink(const QString &name)
{
    for (const PulseModule &m : PulseAudioSystem::instance().modules().value_or(std::vector<PulseModule>{}))
        if (m.argument.contains(QStringLiteral("sink_name=%1 ").arg(name)) || m.argument.endsWith(QStringLiteral("sink_name=%1").arg(name)))
            return PulseAudioSystem::instance().unloadModule(m.index);
    return false;
}

// The test environment's own restart: the server stops, everything loaded into it is gone, and it comes
// back with its test devices.
bool restartServer()
{
    return QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral(". \"$ZV_TESTENV_SCRIPT\" && zv_sound_restart")}) == 0;
}

struct Tones {
    test::TonePlayer system{kSystemHz, kAmplitude}, mic{kMicHz, kAmplitude};
    bool start()
    {
        system.setOn(true);
        mic.setOn(true);
        return system.start(QString()) && mic.start(QStringLiteral("zv_mic_feed"));
    }
};

// Both sounds in a stretch of the file: the system's tone and the microphone's.
void expectBothSounds(const test::DecodedSound &sound, double from, double to, const char *where)
{
    EXPECT_GT(test::toneAmplitude(sound, from, to, kSystemHz), kAmplitude / 3) << "system sound " << where;
    EXPECT_GT(test::toneAmplitude(sound, from, to, kMicHz), kAmplitude / 3) << "microphone " << where;
}

bool routedAsBefore(AudioSystem &sys)
{
    const auto own = sys.ownDevices();
    auto has = [&](const QString &uid, std::size_t subs) {
        return std::any_of(own.begin(), own.end(), [&](const OwnDevice &d) { return d.uid == uid && d.subDevices.size() >= subs; });
    };
    const auto defaults = sys.defaults();
    return has(kZorvaneLoopbackUID, 0) && has(AutoAudioCenter::kMultiOutputUID, 2) && has(AutoAudioCenter::kAggregateUID, 2) &&
           defaults && defaults->output == AutoAudioCenter::kMultiOutputUID;
}

struct FaultRow {
    const char *name;
    std::function<bool(const QString &realOutput)> inject;
    bool recordingGoesOn; // else it ends with an error, and the user is told
    bool serverRestarts;  // the tones played before it are gone with it
};

void PrintTo(const FaultRow &r, std::ostream *os) { *os << r.name; }

class RoutingFault : public ::testing::TestWithParam<FaultRow> {};

} // namespace

TEST_P(RoutingFault, TheServerStaysUpTheRoutingComesBackAndNothingIsLostSilently)
{
    const FaultRow row = GetParam();
    AudioSystem &sys = AudioSystem::shared();
    ASSERT_TRUE(sys.isAvailable());
    // The user's real output: preferred over the plain speakers (a USB device), so that it can be taken away.
    const QString real = QStringLiteral("zv_test_real_%1").arg(::getpid());
    ASSERT_TRUE(PulseAudioSystem::instance().loadModule(
        QStringLiteral("module-null-sink"), QStringLiteral("sink_name=%1 rate=48000 sink_properties=device.bus=usb").arg(real)));
    test::Routed routing(true);
    ASSERT_TRUE(routing.ok());
    int told = 0;
    routing.center->systemSoundMissingHander = [&] { ++told; };
    auto tones = std::make_unique<Tones>();
    ASSERT_TRUE(tones->start());
    // PulseAudio's loopbacks into the aggregate input reach their latency by running a little fast or
    // slow for some seconds after they start: the fault comes once they have.
    test::spin(kRoutingSettleSeconds);

    {
        test::ScreenSoundRecording recording;
        ASSERT_TRUE(recording.start({AutoAudioCenter::kAggregateUID}));
        test::spin(3.0);
        const double faultAt = recording.recorder().duration();
        // PulseAudio 16.1 aborts on its way down when it has to move a client's stream off the unloaded
        // multi-output (an assertion in its allocator): the tones end first, so the server ends as a
        // restart ends it. Nothing the recording has taken is lost with them.
        if (row.serverRestarts)
            tones.reset();
        ASSERT_TRUE(row.inject(real));
        test::spin(5.0);
        ASSERT_TRUE(recording.finish());

        EXPECT_TRUE(test::waitUntil([&] { return sys.isAvailable(); }, 10)) << "the sound server is still running";
        const auto sound = test::decodeSound(recording.video);
        ASSERT_GT(sound.seconds(), faultAt - 0.5) << "what was recorded stays";
        expectBothSounds(sound, 0.5, faultAt - 0.2, "before the fault");
        if (row.recordingGoesOn) {
            EXPECT_FALSE(recording.error) << recording.error->toString().toStdString();
            EXPECT_NEAR(sound.seconds(), faultAt + 5.0, 1.0);
            expectBothSounds(sound, sound.seconds() - 2.0, sound.seconds() - 0.2, "at the end");
        } else {
            EXPECT_TRUE(recording.error) << "the recording ends with what it has, and says why";
            EXPECT_GE(told, 1) << "the user is told that the system sound is missing";
        }
    }

    EXPECT_TRUE(test::waitUntil([&] { return routedAsBefore(sys); }, 15)) << "the program's devices are back";
    if (row.serverRestarts) {
        tones = std::make_unique<Tones>();
        ASSERT_TRUE(tones->start());
        // The routing was made anew: its loopbacks settle as they did at the start.
        test::spin(kRoutingSettleSeconds);
    }
    test::ScreenSoundRecording next;
    ASSERT_TRUE(next.start({AutoAudioCenter::kAggregateUID}));
    test::spin(3.0);
    ASSERT_TRUE(next.finish());
    EXPECT_FALSE(next.error) << next.error->toString().toStdString();
    expectBothSounds(test::decodeSound(next.video), 0.5, 2.8, "in the next recording");
    tones.reset();
    unloadSink(real);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RoutingFault,
    ::testing::Values(FaultRow{"TheRealOutputIsUnloaded", [](const QString &real) { return unloadSink(real); }, true, false},
                      FaultRow{"TheProgramsLoopbackIsUnloaded",
                               [](const QString &) { return unloadSink(pulseNameForUID(kZorvaneLoopbackUID)); }, true, false},
                      FaultRow{"TheSoundServerRestarts", [](const QString &) { return restartServer(); }, false, true}),
    [](const auto &info) { return std::string(info.param.name); });
