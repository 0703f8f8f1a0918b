// The sound session: its run state, the flush taken at the next datagram, the resend requests it sends
// and what it hands to audio_process.
#include "RaopPackets.h"
#include "raop/raop_rtp.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

struct Session {
    QList<QByteArray> sent;  // resend requests
    QList<int> delivered;    // numbers of the PCM handed out (-1 for silence)
    int flushes = 0;
    PacketMaker maker{SoundTestEncoder::Codec::Alac};
    raop_callbacks_s callbacks;
    raop_rtp_s *rtp = nullptr;

    Session()
    {
        callbacks.cls = this;
        callbacks.audio_process = [](void *cls, const std::uint8_t *pcm, int length) {
            auto *s = static_cast<Session *>(cls);
            s->delivered << s->maker.numberOf(QByteArray(reinterpret_cast<const char *>(pcm), length));
        };
        callbacks.audio_flush = [](void *cls) { ++static_cast<Session *>(cls)->flushes; };
        rtp = raop_rtp_init(&callbacks, kAlacFormat, u8(kAudioKey), u8(kAudioIv), [this](const std::uint8_t *b, std::size_t n) {
            sent << QByteArray(reinterpret_cast<const char *>(b), qsizetype(n));
        });
    }
    ~Session() { raop_rtp_destroy(rtp); }
    void receive(int seq)
    {
        const QByteArray p = maker.packet(std::uint16_t(seq));
        raop_rtp_receive_data(rtp, u8(p), std::size_t(p.size()));
    }
};

TEST(RaopRtp, RunsBetweenStartAndStopAndFlushesAtTheNextDatagram)
{
    Session s;
    ASSERT_TRUE(s.rtp);
    s.receive(1); // not started: nothing
    EXPECT_TRUE(s.delivered.isEmpty());
    raop_rtp_start(s.rtp, 6001, 6002, 6003);
    s.receive(10);
    s.receive(11);
    EXPECT_EQ(s.delivered, QList<int>({10, 11}));

    raop_rtp_flush(s.rtp, 500);
    EXPECT_EQ(s.flushes, 0); // only recorded
    raop_rtp_receive_other(s.rtp);
    EXPECT_EQ(s.flushes, 1);
    s.receive(499);
    s.receive(500);
    EXPECT_EQ(s.delivered, QList<int>({10, 11, 500}));

    raop_rtp_stop(s.rtp);
    s.receive(501);
    EXPECT_EQ(s.delivered.size(), 3);
    raop_rtp_start(s.rtp, 0, 0, 0); // a stopped session starts again, empty
    s.receive(7000);
    EXPECT_EQ(s.delivered.last(), 7000);
}

TEST(RaopRtp, ResendRequestsCarryTheirOwnCounter)
{
    Session s;
    raop_rtp_start(s.rtp, 6001, 6002, 6003);
    s.receive(10);
    s.receive(12);  // 11 missing
    s.receive(13);  // asked already
    s.receive(11);
    s.receive(15);  // 14 missing
    EXPECT_EQ(s.delivered, QList<int>({10, 11, 12, 13}));
    EXPECT_EQ(s.sent, QList<QByteArray>({QByteArray::fromHex("80d50000000b0001"), QByteArray::fromHex("80d50001000e0001")}));

    // Without a control port nothing is asked and nothing waits.
    Session quiet;
    raop_rtp_start(quiet.rtp, 0, 6002, 6003);
    quiet.receive(10);
    quiet.receive(12);
    EXPECT_TRUE(quiet.sent.isEmpty());
    EXPECT_EQ(quiet.delivered, QList<int>({10, -1, 12}));
}

} // namespace
} // namespace zv::test
