// What a session hands to its stream side: sound sessions made, replaced, flushed and torn down as the
// requests say, datagrams and stream connections from the sender's host only, a newer video connection in
// place of the older one. The stream side here is a recording stand-in installed for the test.
#include "ReceiverFixture.h"

#include "platform/net/StreamSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace zv::test {
namespace {

struct Log {
    std::mutex mutex;
    QStringList lines;
    void add(const QString &line)
    {
        std::lock_guard lock(mutex);
        lines << line;
    }
    QStringList take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }
    int count(const QString &line)
    {
        std::lock_guard lock(mutex);
        return int(lines.count(line));
    }
};

struct RecordingSound final : SoundSession {
    Log &log;
    int id;
    RecordingSound(Log &l, int i) : log(l), id(i) {}
    void start(quint16 control, quint16 timing, quint16 data) override
    {
        log.add(QStringLiteral("start %1 %2 %3 %4").arg(id).arg(control).arg(timing).arg(data));
    }
    Format format() const override { return {16, 2, 44100}; }
    void flush(int next) override { log.add(QStringLiteral("flush %1 %2").arg(id).arg(next)); }
    void stop() override { log.add(QStringLiteral("stop %1").arg(id)); }
    void receiveData(const QByteArray &datagram) override { log.add(QStringLiteral("data %1 %2").arg(id).arg(QString::fromLatin1(datagram))); }
    void receiveOther() override { log.add(QStringLiteral("other %1").arg(id)); }
};

struct RecordingReader final : VideoStreamReader {
    Log &log;
    RecordingReader(Log &l, int port) : log(l) { log.add(QStringLiteral("video from %1").arg(port)); }
    ~RecordingReader() override { log.add(QStringLiteral("video reader gone")); }
};

class StreamSide : public ReceiverFixture {
protected:
    void SetUp() override
    {
        ReceiverFixture::SetUp();
        MirrorStreams::installed().soundSession = [this](const SoundSessionSetup &s) -> std::shared_ptr<SoundSession> {
            log.add(QStringLiteral("make %1 key %2 iv %3").arg(QString::fromLatin1(s.formatParameters),
                                                                QString::fromLatin1(bytes(s.key).toHex()),
                                                                QString::fromLatin1(bytes(s.iv).toHex())));
            if (!s.formatParameters.startsWith("96 352") && !s.formatParameters.contains("AAC-eld"))
                return nullptr; // as the sound stream refuses other formats
            return std::make_shared<RecordingSound>(log, ++made);
        };
        MirrorStreams::installed().videoReader = [this](DeviceControl &, const std::shared_ptr<StreamConnection> &c) {
            return std::make_unique<RecordingReader>(log, c->peerPort());
        };
    }
    void TearDown() override
    {
        ReceiverFixture::TearDown();
        MirrorStreams::installed() = MirrorStreams::standard();
    }
    std::shared_ptr<DeviceControl> keyed(TestSender &sender)
    {
        pair(sender);
        auto r = sender.setupSession(sessionKey, eiv, {}, {});
        EXPECT_TRUE(r && r->statusLine == "RTSP/1.0 200 OK");
        return session();
    }
    Log log;
    int made = 0;
};

quint16 localPortOf(int fd)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    return ntohs(a.sin_port);
}

void sendDatagram(const char *from, quint16 port, const QByteArray &bytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from, &a.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    ::close(fd);
}

TEST_F(StreamSide, SoundSessionsFollowSetupFlushAndTeardown)
{
    start();
    TestSender sender;
    auto control = keyed(sender);
    ASSERT_TRUE(control);
    QStringList connects;
    control->audioConnectHander = [&](DeviceControl &, bool started, int frame, int bits, int channels, int rate) {
        connects << QStringLiteral("%1 %2 %3 %4 %5").arg(started).arg(frame).arg(bits).arg(channels).arg(rate);
    };
    const QString key = QString::fromLatin1(soundKey(sessionKey, sender.sharedSecret, 320.2).toHex());
    const QString iv = QString::fromLatin1(eiv.toHex());

    ASSERT_TRUE(sender.setupSound(0x40000, sender.controlUdpPort()));
    EXPECT_EQ(log.take(), QStringList({"make 96 352 0 16 40 10 14 2 255 0 0 44100 key " + key + " iv " + iv,
                                       QStringLiteral("start 1 %1 %2 %3").arg(sender.controlUdpPort()).arg(control->timingPort()).arg(control->udpDataPort())}));
    EXPECT_EQ(connects, QStringList({"1 480 16 2 44100"}));
    EXPECT_TRUE(control->audioDidConnect);
    EXPECT_EQ(control->a_frame_size, 480);
    EXPECT_EQ(control->a_samplerate, 44100);

    // Datagrams reach the session from the sender's host only.
    sendDatagram("127.0.0.2", control->udpDataPort(), "stranger");
    sendDatagram("127.0.0.1", control->udpDataPort(), "rtp");
    ASSERT_TRUE(waitFor([&] { return log.count("data 1 rtp") == 1; }));
    EXPECT_EQ(log.take(), QStringList({"data 1 rtp"}));

    // A second sound SETUP replaces the session; a format the sound stream refuses leaves none.
    ASSERT_TRUE(sender.setupSound(0x1000000, 0));
    EXPECT_EQ(log.take(), QStringList({"stop 1", "make 96 mode=AAC-eld; constantDuration=480 key " + key + " iv " + iv,
                                       QStringLiteral("start 2 0 %1 %2").arg(control->timingPort()).arg(control->udpDataPort())}));
    ASSERT_TRUE(sender.request("FLUSH", sender.uri, {{"RTP-Info", "seq=1234;rtptime=99"}}));
    ASSERT_TRUE(sender.request("FLUSH", sender.uri));
    EXPECT_EQ(log.take(), QStringList({"flush 2 1234", "flush 2 -1"}));
    ASSERT_TRUE(sender.setupSound(0x400000, 0));
    EXPECT_EQ(log.take(), QStringList({"stop 2", "make 96 mode=AAC-main; constantDuration=1024 key " + key + " iv " + iv}));
    EXPECT_EQ(connects.size(), 2);

    // TEARDOWN of the sound stream tells the client even without a session; of the video stream, nothing.
    const auto teardown = [&](int type) {
        return sender.request("TEARDOWN", sender.uri, {{"Content-Type", "application/x-apple-binary-plist"}},
                              plist::toBinary(plist::dict({{"streams", plist::array({plist::dict({{"type", plist::integer(type)}})})}})));
    };
    ASSERT_TRUE(teardown(110));
    ASSERT_TRUE(teardown(96));
    EXPECT_EQ(connects, QStringList({"1 480 16 2 44100", "1 480 16 2 44100", "0 0 0 0 0"}));
    EXPECT_FALSE(control->audioDidConnect);
    EXPECT_EQ(control->a_samplerate, 44100); // kept
    ASSERT_TRUE(sender.setupSound(0x40000, 0));
    ASSERT_TRUE(teardown(96));
    EXPECT_EQ(log.take().last(), "stop 3");
}

TEST_F(StreamSide, StreamConnectionsComeFromTheSendersHostAndTheNewestVideoWins)
{
    start();
    TestSender sender;
    auto control = keyed(sender);
    ASSERT_TRUE(control);
    ASSERT_TRUE(sender.setupVideo(1));
    const quint16 videoPort = control->dataPort(), eventPort = control->eventPort();

    // Another host is turned away at once.
    const int stranger = connectTcp("127.0.0.1", videoPort, "127.0.0.2");
    ASSERT_GE(stranger, 0);
    char byte;
    EXPECT_EQ(::recv(stranger, &byte, 1, 0), 0);
    ::close(stranger);

    const int a = connectTcp("127.0.0.1", videoPort);
    const QString firstReader = QStringLiteral("video from %1").arg(localPortOf(a));
    ASSERT_TRUE(waitFor([&] { return log.count(firstReader) == 1; }));
    auto firstConnection = control->videoConnection();
    ASSERT_TRUE(firstConnection);
    const int b = connectTcp("127.0.0.1", videoPort);
    ASSERT_TRUE(waitFor([&] { return control->videoConnection() && control->videoConnection() != firstConnection; }));
    // The older one was closed, not left open.
    EXPECT_EQ(::recv(a, &byte, 1, 0), 0);
    EXPECT_TRUE(log.take().contains("video reader gone"));
    ::close(a);
    ::close(b);

    // The event listener gives its place to the first connection; its bytes are read and dropped.
    const int e = connectTcp("127.0.0.1", eventPort);
    ASSERT_TRUE(waitFor([&] { return bool(control->eventConnection()); }));
    EXPECT_EQ(::send(e, "events", 6, 0), 6);
    EXPECT_LT(connectTcp("127.0.0.1", eventPort), 0);
    EXPECT_EQ(control->eventPort(), eventPort);
    ::close(e);
}

} // namespace
} // namespace zv::test
