// The mirrored video end to end: the test sender encodes a known pattern with libx264, encrypts it with
// the stream's keystream and sends it over the video connection; the session's handler gets 32ARGB
// frames whose colours match, however the bytes are cut, across codec records, and never after the
// client cleared it. Hostile framing never makes the receiver read or allocate beyond its bounds.
#include "MirrorFixture.h"

#include "AirPlay/H264VideoDecoder.h"

#include <sys/socket.h>

#include <thread>

namespace zv::test {
namespace {

TEST_F(MirrorFixture, FramesOfAKnownPatternArriveWithTheirColours)
{
    auto control = startKeyed();
    ASSERT_TRUE(control);
    auto video = openVideo(*control, 7);
    watchFrames(*control);

    H264TestEncoder large(1280, 720), small(640, 360);
    ASSERT_TRUE(large.isOpen() && small.isOpen());
    // Video data before any codec record moves the keystream on and is dropped.
    ASSERT_TRUE(video->send(0, QByteArray(5, '\x07')));
    ASSERT_TRUE(video->send(1, large.codecRecord()));
    for (int i = 0; i < 120; ++i) {
        // Every fifth frame goes out in small pieces; the rest in one write, several frames to a read.
        ASSERT_TRUE(video->send(0, large.encodePattern(i), i % 5 == 0 ? 700 : 0));
        if (i == 40) {
            ASSERT_TRUE(video->sendHeader(0, 0));                   // an empty payload
            ASSERT_TRUE(video->send(2, QByteArray(1000, '\x55')));  // a type nobody reads
            ASSERT_TRUE(video->send(1, large.codecRecord()));       // the same record again
        }
    }
    ASSERT_TRUE(waitFor([&] { return frameCount() >= 120; }, 30));
    // The new size mid-stream.
    ASSERT_TRUE(video->send(1, small.codecRecord()));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(video->send(0, small.encodePattern(i)));
    ASSERT_TRUE(waitFor([&] { return frameCount() >= 130; }, 30));

    const QList<Seen> seen = frames();
    ASSERT_EQ(seen.size(), 130);
    for (int i = 0; i < 130; ++i) {
        SCOPED_TRACE(i);
        const bool first = i < 120;
        EXPECT_EQ(seen[i].size, first ? QSize(1280, 720) : QSize(640, 360));
        EXPECT_TRUE(seen[i].bgraOpaque);
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(near(seen[i].quadrant[q], patternColour(first ? i : i - 120, q))) << describe(seen[i], q);
    }
    EXPECT_EQ(control->videoDecoder->sessionsMade(), 2); // the repeated record kept its decoder
}

TEST_F(MirrorFixture, TheKeystreamRunsOnAcrossPayloadsAndOnlyOverVideoData)
{
    auto control = startKeyed();
    ASSERT_TRUE(control);
    QList<QByteArray> payloads;
    std::mutex mutex;
    control->videoHander = [&](DeviceControl &, const QByteArray &payload, int type) {
        std::lock_guard lock(mutex);
        payloads << QByteArray::number(type) + ":" + payload;
    };
    auto video = openVideo(*control, -3); // a negative id is taken modulo 2^64
    const QByteArray plain = QByteArray("0123456789abcdefghijklmnopqrstuv");
    ASSERT_TRUE(video->send(0, plain.left(10)));
    ASSERT_TRUE(video->send(1, QByteArray(40, '\x01'))); // a record that does not parse: ignored, no keystream
    ASSERT_TRUE(video->send(0, plain.mid(10)));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return payloads.size() == 2;
    }));
    EXPECT_EQ(payloads, QList<QByteArray>({"0:" + plain.left(10), "0:" + plain.mid(10)}));

    // A new video SETUP starts the keystream again from its own counter block.
    auto again = openVideo(*control, 8);
    ASSERT_TRUE(again->send(0, plain));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return payloads.size() == 3;
    }));
    EXPECT_EQ(payloads.last(), "0:" + plain);
}

TEST_F(MirrorFixture, HostileFramingIsBoundedAndTheStreamGoesOn)
{
    auto control = startKeyed();
    ASSERT_TRUE(control);
    watchFrames(*control);
    H264TestEncoder good(320, 240), wide(4112, 64), tiny(8, 8), least(16, 16);
    ASSERT_TRUE(good.isOpen() && wide.isOpen() && tiny.isOpen() && least.isOpen());

    // Sizes the receiver will not read end the connection at once, before anything is allocated.
    struct Closing {
        const char *name;
        std::uint32_t size;
        int type;
    };
    for (const Closing &c : {Closing{"4 GiB of video", 0xFFFFFFFFu, 0}, Closing{"16 MiB and one", 16u * 1024 * 1024 + 1, 0},
                             Closing{"a 1 MiB codec record", 1u << 20, 1}, Closing{"4 GiB of another type", 0xFFFFFFF0u, 9}}) {
        SCOPED_TRACE(c.name);
        auto video = openVideo(*control, 1);
        ASSERT_TRUE(video->sendHeader(c.size, c.type));
        EXPECT_TRUE(closedByPeer(video->fd()));
    }

    auto video = openVideo(*control, 2);
    // Codec records whose lengths run past their end are ignored (never read beyond).
    QByteArray record = good.codecRecord();
    ASSERT_TRUE(video->send(1, record.left(12)));
    QByteArray longPps = record;
    longPps[9 + (quint8(record[6]) << 8 | quint8(record[7])) + 1] = char(0x7F);
    ASSERT_TRUE(video->send(1, longPps));
    ASSERT_TRUE(video->send(0, good.encodePattern(0))); // no decoder yet: dropped
    // Picture sizes outside 16..4096 per side give no frame; the smallest accepted one does.
    for (H264TestEncoder *refused : {&wide, &tiny}) {
        ASSERT_TRUE(video->send(1, refused->codecRecord()));
        ASSERT_TRUE(video->send(0, refused->encodePattern(0)));
    }
    ASSERT_TRUE(video->send(1, least.codecRecord()));
    ASSERT_TRUE(video->send(0, least.encodePattern(0)));
    ASSERT_TRUE(waitFor([&] { return frameCount() == 1; }));
    // Garbage in place of a frame gives nothing; the next real frame (a key frame) decodes.
    H264TestEncoder fresh(320, 240);
    ASSERT_TRUE(video->send(1, fresh.codecRecord()));
    ASSERT_TRUE(video->send(0, QByteArray("\x00\x00\x00\x05\x65\x88\x84\x21\xa0", 9)));
    ASSERT_TRUE(video->send(0, fresh.encodePattern(1)));
    ASSERT_TRUE(waitFor([&] { return frameCount() == 2; }));
    spin(0.2);
    const QList<Seen> seen = frames();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].size, QSize(16, 16));
    EXPECT_EQ(seen[1].size, QSize(320, 240));
    EXPECT_TRUE(near(seen[1].quadrant[3], patternColour(1, 3)));
}

TEST_F(MirrorFixture, AClearedHandlerIsNeverCalledAgainAndAClosingSessionWaitsForItsQueue)
{
    auto control = startKeyed();
    ASSERT_TRUE(control);
    auto video = openVideo(*control, 3);
    watchFrames(*control);
    H264TestEncoder encoder(640, 360);
    ASSERT_TRUE(video->send(1, encoder.codecRecord()));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(video->send(0, encoder.encodePattern(i)));
    ASSERT_TRUE(waitFor([&] { return frameCount() == 5; }));
    control->videoBufferHander = nullptr;
    for (int i = 5; i < 10; ++i)
        ASSERT_TRUE(video->send(0, encoder.encodePattern(i)));
    spin(0.3);
    EXPECT_EQ(frameCount(), 5);

    // Frames stream from another thread while the sender drops its control connection: the session
    // closes under the decoding queue.
    watchFrames(*control);
    std::atomic<bool> stop{false};
    std::thread streaming([&] {
        for (int i = 10; !stop && i < 2000; ++i)
            if (!video->send(0, encoder.encodePattern(i)))
                break;
    });
    ASSERT_TRUE(waitFor([&] { return frameCount() >= 5; }));
    sender.disconnect();
    ASSERT_TRUE(waitFor([&] { return receiver->connectClients().isEmpty(); }));
    stop = true;
    streaming.join();
    EXPECT_FALSE(control->videoDecoder);
    const int after = frameCount();
    spin(0.2);
    EXPECT_EQ(frameCount(), after);
}

} // namespace
} // namespace zv::test
