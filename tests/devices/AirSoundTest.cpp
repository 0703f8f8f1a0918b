// The mirrored device's sound in the window: playback (what the output plays, its set-up and stop as the
// sender's stream starts and stops, the pacing, the gain) against stand-in outputs, and the recording's
// WAVE segments written by the real writer.
#include "devices/air/AirSoundPlayback.h"
#include "devices/air/AirSoundSegments.h"

#include "support/FileBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace zv {
namespace {

struct FakeOutput final : AirSoundOutput {
    explicit FakeOutput(std::vector<FakeOutput *> &stopped) : stopped(stopped) {}
    std::vector<FakeOutput *> &stopped;
    void stop() override { stopped.push_back(this); }
};

// Outputs are made when the test runs the background tasks, as the global queue would later.
struct Outputs {
    std::vector<AirSoundFill> fills;
    std::vector<AirSoundFormat> formats;
    std::vector<FakeOutput *> made, stopped;
    std::deque<Task> background;
    double now = 0;
    bool fail = false;

    AirSoundPlayback make()
    {
        return AirSoundPlayback(
            [this](const AirSoundFormat &format, AirSoundFill fill) -> std::unique_ptr<AirSoundOutput> {
                if (fail)
                    return nullptr;
                formats.push_back(format);
                fills.push_back(std::move(fill));
                auto out = std::make_unique<FakeOutput>(stopped);
                made.push_back(out.get());
                return out;
            },
            [this] { return now; }, [this](Task t) { background.push_back(std::move(t)); });
    }
    void runBackground()
    {
        while (!background.empty()) {
            Task t = std::move(background.front());
            background.pop_front();
            t();
        }
    }
    // One render of `bytes` bytes through the newest output.
    QByteArray render(std::size_t bytes)
    {
        QByteArray out(qsizetype(bytes), '\0');
        fills.back()(reinterpret_cast<std::uint8_t *>(out.data()), bytes);
        return out;
    }
};

const AirSoundFormat kFormat{44100, 2, 16, 480};

QByteArray bytesOf(char c, int n) { return QByteArray(n, c); }

TEST(AirSoundPlayback, RenderPlaysEachPacketOnceAcrossBuffersThenSilence)
{
    Outputs o;
    AirSoundPlayback playback = o.make();
    playback.streamChanged(true, kFormat);
    o.runBackground();
    ASSERT_EQ(o.made.size(), 1u);
    playback.packet(bytesOf('a', 1920));
    playback.packet(bytesOf('b', 7));
    playback.packet(bytesOf('c', 1000));
    const QByteArray first = o.render(4096), second = o.render(512), third = o.render(3);
    EXPECT_EQ(first, bytesOf('a', 1920) + bytesOf('b', 7) + bytesOf('c', 1000) + bytesOf('\0', 4096 - 2927));
    EXPECT_EQ(second, bytesOf('\0', 512)) << "an empty queue plays silence";
    EXPECT_EQ(third, bytesOf('\0', 3));

    // Packets of identical content (digital silence) are each played once, also split over buffers.
    for (int i = 0; i < 3; ++i)
        playback.packet(bytesOf('s', 100));
    QByteArray played = o.render(150);
    played += o.render(150);
    played += o.render(150);
    EXPECT_EQ(played, bytesOf('s', 300) + bytesOf('\0', 150));
}

TEST(AirSoundPlayback, GainOfTheSoundControlsScalesWhatIsPlayed)
{
    Outputs o;
    AirSoundPlayback playback = o.make();
    playback.streamChanged(true, kFormat);
    o.runBackground();
    const std::int16_t samples[4] = {1000, -1000, 32767, -32768};
    const QByteArray packet(reinterpret_cast<const char *>(samples), sizeof samples);
    const struct {
        float gain;
        std::int16_t expected[4];
    } rows[] = {{1.0f, {1000, -1000, 32767, -32768}}, {0.5f, {500, -500, 16383, -16384}}, {0.0f, {0, 0, 0, 0}}};
    for (const auto &r : rows) {
        playback.setGain(r.gain);
        playback.packet(packet);
        const QByteArray out = o.render(sizeof samples);
        EXPECT_EQ(out, QByteArray(reinterpret_cast<const char *>(r.expected), sizeof samples)) << r.gain;
    }
}

TEST(AirSoundPlayback, StreamStartsAndStopsSetPlaybackUpAndEndIt)
{
    struct Row {
        const char *what;
        std::vector<std::pair<char, bool>> steps; // 's' started, 'e' ended, 'p' packet, 'm' the output is made
        std::size_t made, stopped;
        bool outputAfter;
    };
    const Row rows[] = {
        {"a start plays", {{'s', true}, {'m', true}}, 1, 0, true},
        {"a second start restarts on an empty queue", {{'s', true}, {'m', true}, {'s', true}, {'m', true}}, 2, 1, true},
        {"a stop ends", {{'s', true}, {'m', true}, {'e', false}}, 1, 1, false},
        {"a stop with nothing playing sets nothing up", {{'e', false}, {'m', true}, {'p', true}, {'m', true}}, 0, 0, false},
        {"a stop before the output is made throws it away", {{'s', true}, {'e', false}, {'m', true}}, 1, 1, false},
        {"two quick starts keep only the second output", {{'s', true}, {'s', true}, {'m', true}}, 2, 1, true},
    };
    for (const Row &r : rows) {
        Outputs o;
        AirSoundPlayback playback = o.make();
        for (const auto &[step, flag] : r.steps) {
            if (step == 's' || step == 'e')
                playback.streamChanged(flag, kFormat);
            else if (step == 'p')
                playback.packet(bytesOf('x', 1920));
            else
                o.runBackground();
        }
        EXPECT_EQ(o.made.size(), r.made) << r.what;
        EXPECT_EQ(o.stopped.size(), r.stopped) << r.what;
        EXPECT_EQ(playback.hasOutput(), r.outputAfter) << r.what;
    }
}

TEST(AirSoundPlayback, ZeroFormatIsNeverPlayedAndAStreamSeenLateStartsAtItsFirstPacket)
{
    Outputs o;
    AirSoundPlayback playback = o.make();
    // The session reports a stream whose format is not known (a teardown before any set-up).
    playback.streamChanged(true, AirSoundFormat{0, 0, 16, 0});
    playback.packet(bytesOf('x', 1920));
    o.runBackground();
    EXPECT_TRUE(o.made.empty());
    EXPECT_FALSE(playback.settingUp());

    // A window that attaches to a stream already running sets up at the stream's first packet.
    playback.setStream(true, kFormat);
    playback.packet(bytesOf('x', 1920));
    o.runBackground();
    ASSERT_EQ(o.made.size(), 1u);
    EXPECT_EQ(o.formats[0].sampleRate, 44100);
    EXPECT_EQ(o.formats[0].frameSize, 480);
    EXPECT_EQ(playback.packetIndex(), 1u);
}

TEST(AirSoundPlayback, PacingDropsTheNewestWhenBehindAndQueueingStopsWhenPlayingEnds)
{
    Outputs o;
    AirSoundPlayback playback = o.make();
    playback.streamChanged(true, kFormat);
    o.runBackground();
    for (int i = 0; i < 400; ++i)
        playback.packet(bytesOf(i < 390 ? 'a' : 'b', 4));
    EXPECT_EQ(playback.queuedCount(), 400u);
    o.render(390 * 4);
    // The 400th packet comes when the time since the set-up accounts for 584: the ten waiting and the
    // arriving one go, and are counted.
    o.now = (400 + 184) * 480 / 44100.0;
    playback.packet(bytesOf('c', 4));
    EXPECT_EQ(playback.packetIndex(), 411u);
    EXPECT_EQ(playback.queuedCount(), 0u);

    // With a long queue only the shortfall goes, newest first.
    for (int i = 0; i < 389; ++i)
        playback.packet(bytesOf(i < 200 ? 'd' : 'e', 4));
    o.now = (800 + 184) * 480 / 44100.0;
    playback.packet(bytesOf('f', 4));
    EXPECT_EQ(playback.packetIndex(), 800u + 184u);
    EXPECT_EQ(playback.queuedCount(), 389u - 183u);
    EXPECT_EQ(playback.queued().last(), bytesOf('e', 4));

    // Once the recording ended nothing more is queued, and the count goes on.
    const std::size_t before = playback.queuedCount();
    playback.setPlaying(false);
    for (int i = 0; i < 3; ++i)
        playback.packet(bytesOf('g', 4));
    EXPECT_EQ(playback.packetIndex(), 800u + 184u + 3u);
    EXPECT_EQ(playback.queuedCount(), before);
}

TEST(AirSoundPlayback, QueueIsBoundedAndNothingWaitsWhenNoOutputCanBeMade)
{
    Outputs o;
    AirSoundPlayback playback = o.make();
    playback.streamChanged(true, kFormat);
    o.runBackground();
    for (std::size_t i = 0; i < AirSoundPlayback::kMaxQueued + 50; ++i)
        playback.packet(bytesOf(char('a' + i % 20), 4));
    EXPECT_EQ(playback.queuedCount(), AirSoundPlayback::kMaxQueued);
    EXPECT_EQ(playback.queued().value(0), bytesOf(char('a' + 50 % 20), 4)) << "the oldest gave way";

    o.fail = true; // no sound server
    playback.streamChanged(true, kFormat);
    o.runBackground();
    playback.packet(bytesOf('z', 4));
    EXPECT_EQ(playback.queuedCount(), 0u);
}

TEST(AirSoundPlayback, CloseStopsTheOutputAndThrowsAwayOneStillBeingMade)
{
    Outputs o;
    {
        AirSoundPlayback playback = o.make();
        playback.streamChanged(true, kFormat);
        o.runBackground();
        playback.streamChanged(true, kFormat); // a new output is on its way
        std::thread maker([&] { o.runBackground(); });
        playback.close(); // waits for it
        maker.join();
        playback.streamChanged(true, kFormat);
        playback.packet(bytesOf('x', 4));
        EXPECT_TRUE(o.background.empty()) << "nothing is set up after close";
    }
    EXPECT_EQ(o.made.size(), 2u);
    EXPECT_EQ(o.stopped.size(), 2u);
}

// The segments on the real WAVE writer.
QByteArray wavData(const QString &path)
{
    const QByteArray file = test::fileBytes(path);
    const qsizetype data = file.indexOf("data");
    return data < 0 ? QByteArray() : file.mid(data + 8);
}

TEST(AirSoundSegments, FirstWriteTakesTheWaitingPacketsOnceAndCloseCompletesTheFile)
{
    QTemporaryDir dir;
    AirSoundSegments segments;
    const QList<QByteArray> waiting{bytesOf('1', 8), bytesOf('2', 8), bytesOf('3', 8)};
    int asked = 0;
    auto queue = [&] {
        ++asked;
        return waiting;
    };
    segments.open(dir.filePath("s-0.wav"), PcmFormat{44100, 2, 16}, 24);
    EXPECT_TRUE(segments.isOpen());
    // Many packets come before the writer's queue has written anything: the waiting ones go in once.
    for (char c : {'a', 'b', 'c', 'd'})
        segments.packet(bytesOf(c, 4), queue);
    const auto info = segments.close(60);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, dir.filePath("s-0.wav"));
    EXPECT_DOUBLE_EQ(info->beginDuration, 2.0);
    EXPECT_DOUBLE_EQ(info->endDuration, 5.0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(wavData(info->path), bytesOf('1', 8) + bytesOf('2', 8) + bytesOf('3', 8) + "aaaabbbbccccdddd");
    // Closed: packets go nowhere, and a second close has nothing to close.
    segments.packet(bytesOf('e', 4), queue);
    EXPECT_FALSE(segments.close(70));
    EXPECT_EQ(wavData(info->path).size(), 40);
}

} // namespace
} // namespace zv
