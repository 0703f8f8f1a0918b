// The mirrored sound end to end: the test sender encodes a tone (ALAC with libavcodec, AAC-ELD with
// fdk-aac), encrypts the packets and sends them as RTP; the session's handler gets interleaved 16-bit PCM
// of that tone, in order, with resends filling gaps and one packet of silence per loss that stays lost.
#include "MirrorFixture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace zv::test {
namespace {

struct Tone {
    double hz = 0, rms = 0;
};

// Frequency by rising zero crossings and level by energy, over the left channel of 44.1 kHz stereo.
Tone measure(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const std::int16_t *>(pcm.constData());
    const qsizetype frames = pcm.size() / 4;
    int crossings = 0;
    double energy = 0;
    for (qsizetype i = 1; i < frames; ++i) {
        crossings += s[2 * (i - 1)] < 0 && s[2 * i] >= 0;
        energy += double(s[2 * i]) * s[2 * i];
    }
    return {crossings * 44100.0 / double(frames), std::sqrt(energy / double(frames))};
}

class MirroredSound : public MirrorFixture {
protected:
    // A sound SETUP of the format and a sender of its packets; the client's format report checked.
    std::unique_ptr<SoundSender> openSound(DeviceControl &control, std::int64_t format, bool resends)
    {
        QStringList connects;
        control.audioConnectHander = [&](DeviceControl &, bool started, int frame, int bits, int channels, int rate) {
            connects << QStringLiteral("%1 %2 %3 %4 %5").arg(started).arg(frame).arg(bits).arg(channels).arg(rate);
        };
        auto r = sender.setupSound(format, resends ? sender.controlUdpPort() : 0);
        EXPECT_TRUE(r && r->statusLine == "RTSP/1.0 200 OK");
        EXPECT_EQ(connects, QStringList({"1 480 16 2 44100"}));
        control.audioConnectHander = nullptr;
        return std::make_unique<SoundSender>(soundKey(sessionKey, sender.sharedSecret, sender.version()), eiv,
                                             control.udpDataPort(), sender.controlFd());
    }
    // Waits a moment between datagrams, as a real stream does, turning the event loop meanwhile.
    void pace() { spin(0.001); }
};

TEST_F(MirroredSound, AToneArrivesWithItsFrequencyAndLevel)
{
    struct Format {
        const char *name;
        std::int64_t audioFormat;
        SoundTestEncoder::Codec codec;
        int packetBytes;
        double rmsTolerance;
    };
    for (const Format &f : {Format{"ALAC", 0x40000, SoundTestEncoder::Codec::Alac, 1408, 0.01},
                            Format{"AAC-ELD", 0x1000000, SoundTestEncoder::Codec::AacEld, 1920, 0.08}}) {
        SCOPED_TRACE(f.name);
        auto control = startKeyed();
        ASSERT_TRUE(control);
        watchSound(*control);
        auto rtp = openSound(*control, f.audioFormat, true);
        SoundTestEncoder encoder(f.codec);
        ASSERT_TRUE(encoder.isOpen());
        const int packets = 150, frames = encoder.framesPerPacket();
        for (int i = 0; i < packets; ++i) {
            const auto pcm = tone(1000, 8000, i * frames, frames);
            rtp->send(rtp->packet(std::uint16_t(40000 + i), std::uint32_t(i * frames), encoder.encode(pcm.data())));
            pace();
        }
        ASSERT_TRUE(waitFor([&] { return soundCount() >= packets; }));
        QByteArray all;
        const QList<QByteArray> out = sound();
        for (int i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].size(), f.packetBytes);
            if (i >= 4) // past the encoder's start-up delay
                all += out[i];
        }
        const Tone t = measure(all);
        EXPECT_NEAR(t.hz, 1000, 10);
        EXPECT_NEAR(t.rms, 8000 / std::sqrt(2.0), 8000 / std::sqrt(2.0) * f.rmsTolerance);
        EXPECT_FALSE(oddArguments());
        receiver.reset();
        spin(0.05);
        sender.disconnect();
    }
}

TEST_F(MirroredSound, ResendsFillTheGapsOfALossyReorderedStream)
{
    auto control = startKeyed();
    ASSERT_TRUE(control);
    watchSound(*control);
    auto rtp = openSound(*control, 0x40000, true);
    SoundTestEncoder encoder(SoundTestEncoder::Codec::Alac);
    ASSERT_TRUE(encoder.isOpen());

    // 5% of the packets are lost on the way, one in three of those for good (the sender will not resend
    // it); one in twenty pairs comes the wrong way round. Fixed seed: the same stream every run.
    std::mt19937 random(20260);
    std::uniform_real_distribution<double> chance(0, 1);
    const int packets = 600, tail = 40;
    const std::uint16_t firstSeq = 65300; // the numbers wrap on the way
    QList<QByteArray> pcmOf;
    std::set<std::uint16_t> lostForGood;
    QList<QPair<std::uint16_t, QByteArray>> stream;
    for (int i = 0; i < packets + tail; ++i) {
        const auto pcm = tone(300 + (i % 11) * 70, 7000, i * 352, 352);
        pcmOf << QByteArray(reinterpret_cast<const char *>(pcm.data()), 352 * 4);
        const std::uint16_t seq = std::uint16_t(firstSeq + i);
        stream.append({seq, rtp->packet(seq, std::uint32_t(i * 352), encoder.encode(pcm.data()))});
    }
    std::set<std::uint16_t> lost;
    for (int i = 0; i < packets; ++i) {
        if (chance(random) < 0.05) {
            lost.insert(stream[i].first);
            if (lost.size() % 3 == 0)
                lostForGood.insert(stream[i].first);
        }
        if (i + 1 < packets && chance(random) < 0.05)
            stream.swapItemsAt(i, i + 1);
    }
    ASSERT_GT(lost.size(), 15u);
    for (const auto &[seq, datagram] : stream)
        rtp->remember(seq, datagram); // what the sender can resend: all it sent, lost on the way or not

    // The stream runs far faster than a real one, so the receiver's window of 32 numbers lasts only a
    // few milliseconds: a receiver thread held up that long by a busy machine would see a resend come
    // after its number was given up. So after each datagram the sender waits until the receiver has
    // handed out all it can by then: every number below the highest that came, if it came too, was lost
    // and will be resent once asked for, or was lost for good and lies 31 or more numbers behind the
    // highest (the receiver stops waiting for it there), and the highest itself.
    const auto index = [&](std::uint16_t seq) { return int(std::uint16_t(seq - firstSeq)); };
    std::vector<bool> came(std::size_t(packets + tail), false);
    int highest = -1;
    const auto due = [&] {
        int n = 0;
        for (; n < packets + tail && n < highest; ++n) {
            const std::uint16_t seq = std::uint16_t(firstSeq + n);
            const bool given = came[std::size_t(n)] || (lost.count(seq) && !lostForGood.count(seq))
                               || (lostForGood.count(seq) && highest - n >= 31);
            if (!given)
                break;
        }
        if (n == highest && came[std::size_t(n)])
            ++n;
        return std::min(n, packets);
    };
    for (const auto &[seq, datagram] : stream) {
        if (!lost.count(seq)) {
            rtp->send(datagram);
            came[std::size_t(index(seq))] = true;
            highest = std::max(highest, index(seq));
        }
        pace();
        const int expected = due();
        ASSERT_TRUE(waitFor([&] { rtp->serveResends(lostForGood); return soundCount() >= expected; }, 30))
            << "handed out " << soundCount() << " of " << expected << " after number " << seq;
    }
    ASSERT_TRUE(waitFor([&] { rtp->serveResends(lostForGood); return soundCount() >= packets; }, 30));

    const QList<QByteArray> out = sound();
    int silences = 0;
    for (int i = 0; i < packets; ++i) {
        SCOPED_TRACE(i);
        const std::uint16_t seq = std::uint16_t(firstSeq + i);
        if (lostForGood.count(seq)) {
            EXPECT_EQ(out[i], QByteArray(1408, '\0'));
            ++silences;
        } else {
            EXPECT_TRUE(out[i] == pcmOf[i]); // lossless, so exactly this packet, in its turn
        }
    }
    EXPECT_EQ(silences, int(lostForGood.size()));
    // Every lost packet was asked for, and no number twice (a packet that only came late is asked for too).
    std::multiset<std::uint16_t> asked;
    for (const QByteArray &request : rtp->requests) {
        const std::uint16_t first = std::uint16_t(quint8(request[4]) << 8 | quint8(request[5]));
        for (int k = 0; k < (quint8(request[6]) << 8 | quint8(request[7])); ++k)
            asked.insert(std::uint16_t(first + k));
    }
    for (const std::uint16_t seq : lost)
        EXPECT_EQ(asked.count(seq), 1u) << seq;
    EXPECT_EQ(std::set<std::uint16_t>(asked.begin(), asked.end()).size(), asked.size());
}

} // namespace
} // namespace zv::test
