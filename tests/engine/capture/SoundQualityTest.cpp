// What a listener hears in a screen recording's sound, read from the decoded file: a steady tone through
// each kind of sound source (the microphone; the system sound routed through the program's loopback;
// both through its aggregate input, for five minutes) has no stretch that drops out, no seam where the
// wave jumps, and its pitch; and a sound input that cannot be opened leaves the picture and the other
// input recorded.
#include <gtest/gtest.h>

#include "SoundRecording.h"
#include "TonePlayer.h"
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

class SoundQuality : public ::testing::TestWithParam<QualityRow> {};

} // namespace

TEST_P(SoundQuality, ASteadyToneComesThroughWholeAtItsPitch)
{
    const QualityRow row = GetParam();
    ASSERT_TRUE(AudioSystem::shared().isAvailable());
    test::Routed routing(row.routed);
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
    test::ScreenSoundRecording recording;
    ASSERT_TRUE(recording.start(row.record));
    test::spin(row.seconds);
    ASSERT_TRUE(recording.finish());
    ASSERT_FALSE(recording.error) << recording.error->toString().toStdString();

    const auto sound = test::decodeSound(recording.video);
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
        test::ScreenSoundRecording recording;
        ASSERT_TRUE(recording.start(inputs));
        test::spin(3);
        ASSERT_TRUE(recording.finish());
        ASSERT_FALSE(recording.error) << recording.error->toString().toStdString();
        const QString video = recording.video;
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
