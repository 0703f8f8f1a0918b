// What a listener hears in a screen recording's sound, read from the decoded file: a steady tone through
// each kind of sound source (the microphone; the system sound routed through the program's loopback;
// both through its aggregate input, for five minutes) has no stretch that drops out, no seam where the
// wave jumps, and its pitch; and a sound input that cannot be opened leaves the picture and the other
// input recorded.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "QuadrantWindow.h"
#include "TonePlayer.h"
#include "audio/AudioDeviceWords.h"
#include "audio/AutoAudioCenter.h"
#include "engine/ScreenRecorder.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MediaReader.h"
#include "platform/sound/AudioSystem.h"
#include "platform/sound/PulseNames.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/SoundAnalysis.h"

using namespace zv;

namespace {

struct Tone {
    QString output; // empty: the default output
    double hz;
};

struct QualityRow {
    const char *name;
    bool routed;
    std::vector<QString> record; // the sound inputs of the session
    std::vector<Tone> tones;     // what plays meanwhile, each at kAmplitude
    double seconds;
};

void PrintTo(const QualityRow &r, std::ostream *os) { *os << r.name; }

constexpr float kAmplitude = 0.3f;

// Routing as the screen-recording window switches it on; off again (and its devices gone) at the end.
class Routed {
public:
    explicit Routed(bool on)
    {
        if (!on)
            return;
        AudioSystem &sys = AudioSystem::shared();
        const auto own = sys.ownDevices();
        if (std::none_of(own.begin(), own.end(), [](const OwnDevice &d) { return d.uid == kZorvaneLoopbackUID; }))
            sys.createOwnDevice(OwnDeviceKind::Loopback, kZorvaneLoopbackUID, kZorvaneLoopbackName, {});
        m_center = std::make_unique<AutoAudioCenter>();
        m_ok = m_center->configAudioForType(0);
    }
    ~Routed()
    {
        if (m_center)
            m_center->shutdown();
    }
    bool ok() const { return !m_center || m_ok; }

private:
    std::unique_ptr<AutoAudioCenter> m_center;
    bool m_ok = false;
};

// Records the small test window with the given sound inputs for that long; the movie's path.
QString recordScreen(const QTemporaryDir &dir, const std::vector<QString> &inputs, double seconds)
{
    test::QuadrantWindow window(QRect(400, 300, 160, 120));
    ScreenRecorder recorder;
    recorder.setDefaultSavePath(dir.path());
    std::vector<CaptureDevice> audios;
    for (const QString &uid : inputs)
        audios.push_back(DeviceRegistry::soundDevice(uid));
    bool ready = false;
    // The window at (400, 300) y-down on ZV-1 is y-up 1080 - 300 - 120 = 660.
    EXPECT_TRUE(recorder.startSessionWithDisplayID(0, audios, QRectF(400, 660, 160, 120), false, [&](bool ok) { ready = ok; }));
    EXPECT_TRUE(ready);
    // As the screen-recording window's countdown does: the sound inputs settle before the recording
    // starts (a monitor whose output renders ahead has nothing for its first moments).
    test::spin(2.5);
    QString video;
    MaybeError error;
    bool done = false;
    EXPECT_TRUE(recorder.startRecordScreenWithComplention([&](const QString &v, const QString &, const MaybeError &e) {
        video = v;
        error = e;
        done = true;
    }));
    test::spin(seconds);
    recorder.stopRecording();
    EXPECT_TRUE(test::waitUntil([&] { return done; }, 60));
    EXPECT_FALSE(error) << (error ? error->toString().toStdString() : std::string());
    return video;
}

class SoundQuality : public ::testing::TestWithParam<QualityRow> {};

} // namespace

TEST_P(SoundQuality, ASteadyToneComesThroughWholeAtItsPitch)
{
    const QualityRow row = GetParam();
    ASSERT_TRUE(AudioSystem::shared().isAvailable());
    Routed routing(row.routed);
    ASSERT_TRUE(routing.ok());
    std::vector<std::unique_ptr<test::TonePlayer>> players;
    std::vector<std::pair<double, double>> mix;
    for (const Tone &t : row.tones) {
        players.push_back(std::make_unique<test::TonePlayer>(t.hz, kAmplitude));
        ASSERT_TRUE(players.back()->start(t.output));
        players.back()->setOn(true);
        mix.emplace_back(kAmplitude, t.hz);
    }
    test::spin(1.0);
    QTemporaryDir dir;
    const QString video = recordScreen(dir, row.record, row.seconds);
    ASSERT_FALSE(video.isEmpty());

    const auto sound = test::decodeSound(video);
    ASSERT_NEAR(sound.seconds(), row.seconds, 1.0);
    // The tones play from before the recording to after it: judged from a little after its start to a
    // little before its end (the encoder's first and last frames).
    const double from = 0.2, to = sound.seconds() - 0.2;
    EXPECT_EQ(test::listOf(test::quietBlocks(sound, from, to)), "") << "10 ms blocks below -40 dBFS";
    EXPECT_EQ(test::listOf(test::seams(sound, from, to, test::largestStep(sound, mix))), "") << "seams";
    for (const Tone &t : row.tones)
        for (double at = from; at + 2 <= to; at += std::max(2.0, (to - from) / 5))
            EXPECT_NEAR(test::peakHz(sound, at, at + 2, t.hz), t.hz, t.hz * 0.01) << t.hz << " Hz at " << at << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SoundQuality,
    ::testing::Values(
        QualityRow{"Microphone", false, {"zv_mic"}, {{"zv_mic_feed", 440}}, 60},
        QualityRow{"SystemSound", true, {monitorUIDForOutput(kZorvaneLoopbackUID)}, {{QString(), 660}}, 60},
        QualityRow{"SystemSoundAndMicrophoneFiveMinutes", true, {AutoAudioCenter::kAggregateUID},
                   {{QString(), 660}, {"zv_mic_feed", 440}}, 300}),
    [](const auto &info) { return std::string(info.param.name); });

// A source that cannot be opened, first or last among the inputs: the recording starts all the same
// and holds the picture and the other input's sound.
TEST(SoundQuality, AnInputThatCannotBeOpenedLeavesThePictureAndTheOtherInput)
{
    ASSERT_TRUE(AudioSystem::shared().isAvailable());
    test::TonePlayer tone(880, kAmplitude);
    ASSERT_TRUE(tone.start(QStringLiteral("zv_speakers")));
    tone.setOn(true);
    test::spin(0.5);
    const QString missing = QStringLiteral("zv_no_such_source");
    for (const auto &inputs : {std::vector<QString>{missing, "zv_speakers.monitor"},
                               std::vector<QString>{"zv_speakers.monitor", missing}}) {
        SCOPED_TRACE(inputs.front().toStdString());
        QTemporaryDir dir;
        const QString video = recordScreen(dir, inputs, 3);
        ASSERT_FALSE(video.isEmpty());
        const auto info = probeMedia(video);
        ASSERT_TRUE(info && info->video() && info->sound());
        EXPECT_NEAR(info->duration, 3, 0.7);
        // The picture is the window's: its top-left quadrant in a frame from the middle.
        auto reader = MediaReader::open(video, MediaReader::Kind::Video);
        ASSERT_TRUE(reader);
        PixelBuffer frame;
        double t = 0;
        int frames = 0;
        QImage middle;
        while (reader->readVideo(frame, t) == MediaReader::Result::Frame)
            if (++frames == 45)
                middle = frame.toImage();
        EXPECT_GE(frames, 60);
        ASSERT_FALSE(middle.isNull());
        EXPECT_TRUE(test::near(QColor(middle.pixel(40, 30)), test::QuadrantWindow::kTopLeft));
        const auto sound = test::decodeSound(video);
        EXPECT_NEAR(test::peakHz(sound, 0.5, 2.5, 880), 880, 8.8);
        EXPECT_GT(test::toneAmplitude(sound, 0.5, 2.5, 880), kAmplitude * 0.5);
    }
}
