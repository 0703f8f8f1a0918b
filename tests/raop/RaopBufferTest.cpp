// The packet buffer: packets put back in order, silence for lost ones, resend requests once per gap,
// flushes, the window's limits and jumps, and the formats it takes, on real encrypted ALAC and AAC-ELD
// packets.
#include "RaopPackets.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zv::test {
namespace {

// Lets a unique_ptr own the C handle. unique_ptr skips its deleter for null, so a refused
// raop_buffer_init can be held in a Buffer and tested as false.
struct BufferDeleter {
    void operator()(raop_buffer_s *b) const { raop_buffer_destroy(b); }
};
using Buffer = std::unique_ptr<raop_buffer_s, BufferDeleter>;

// The key and IV must be the ones PacketMaker gives its sender, or the payloads would not decrypt
// to the PCM it remembers.
Buffer alacBuffer() { return Buffer(raop_buffer_init(kAlacFormat, u8(kAudioKey), u8(kAudioIv), RAOP_CODEC_ALAC)); }

// What one arrival gives: the numbers taken out ("S" for silence), and the resend asked for ("first+count").
struct Outcome {
    // A resend of "31+14" means fourteen numbers from 31, so 31 to 44.
    QStringList out;
    QStringList resends;
};

// The opaque pointer is the QStringList that arrive() passes in. The second pointer is unused, as
// arrive() gives null for it.
void noteResend(void *opaque, void *, std::uint16_t first, std::uint16_t count)
{
    static_cast<QStringList *>(opaque)->append(QStringLiteral("%1+%2").arg(first).arg(count));
}

// Queues one packet, takes out everything that is ready, and only then asks for resends, so the
// request is about the gap that still blocks the output. The resends flag does two jobs: it makes
// the dequeue wait at a gap, and it lets the request be made. When it is false, gaps are filled at
// once and nothing is asked.
Outcome arrive(raop_buffer_s *buffer, PacketMaker &maker, const QByteArray &packet, bool resends)
{
    Outcome o;
    raop_buffer_queue(buffer, u8(packet), std::size_t(packet.size()));
    int length = 0;
    while (const std::uint8_t *pcm = raop_buffer_dequeue(buffer, &length, !resends)) {
        const QByteArray bytes(reinterpret_cast<const char *>(pcm), length);
        // Silence has to be told apart before numberOf, which would give -1 for it. The length
        // test keeps an empty result from counting as silence, since zero zeros would equal a
        // length of zero.
        const bool silent = length > 0 && bytes.count('\0') == length;
        o.out << (silent ? QStringLiteral("S%1").arg(length) : QString::number(maker.numberOf(bytes)));
    }
    if (resends)
        raop_buffer_handle_resends(buffer, noteResend, &o.resends, nullptr);
    return o;
}

QStringList range(int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << QString::number(i);
    return l;
}

struct Step {
    // The codes stay below -999 so that they never meet a packet number: -1500 is a flush to 500.
    // As -2000 is taken for -1, a flush to 1000 cannot be written this way.
    int seq;          // a packet; -1000 - n: a flush to n; -2000: a flush to -1
    QStringList out;  // what is taken out after it
    // Left out of a step, this is empty, and the test then demands that no request was made.
    QStringList resends;
};
struct Case {
    const char *name;
    bool resends;
    QList<Step> steps;
};

TEST(RaopBuffer, PacketsComeOutInOrderWithSilenceForWhatIsLost)
{
    const QStringList none;
    const QList<Case> cases = {
        {"in order", true, {{10, {"10"}}, {11, {"11"}}, {12, {"12"}}}},
        {"a gap waits for its resend, asked once", true,
         {{10, {"10"}}, {12, {}, {"11+1"}}, {13, {}, {}}, {11, {"11", "12", "13"}}}},
        {"a gap without resends is silence at once", false, {{10, {"10"}}, {12, {"S1408", "12"}}}},
        {"the wrap at 65535", true, {{65534, {"65534"}}, {65535, {"65535"}}, {0, {"0"}}, {1, {"1"}}}},
        {"a late packet after its silence is ignored", false, {{10, {"10"}}, {12, {"S1408", "12"}}, {11, {}}}},
        {"a duplicate is ignored", true, {{10, {"10"}}, {10, {}}}},
        {"a flush to a number", true, {{10, {"10"}}, {-1000 - 500, {}}, {498, {}}, {499, {}}, {500, {"500"}}}},
        {"a flush to -1 starts afresh", true, {{10, {"10"}}, {-2000, {}}, {3000, {"3000"}}}},
        {"a gap becomes silence once 32 numbers are spanned", true,
         [] {
             // Number 11 is missing and holds back 12 to 41. With 42 the span from 11 is 42 - 11 +
             // 1 = 32, so 11 becomes one packet of silence and the 31 waiting packets follow.
             QList<Step> s{{10, {"10"}}, {12, {}, {"11+1"}}};
             for (int i = 13; i <= 41; ++i)
                 s.append(Step{i, {}, {}});
             s.append({42, QStringList{"S1408"} + range(12, 42)});
             return s;
         }()},
        {"a packet beyond the window moves it on", true,
         [] {
             // From 11 to 45 is 35 numbers, more than 32, so 11 is given up and 12 to 30 come out.
             // The output then stops at the next gap, 31 to 44, which is asked for as 14 packets
             // while 45 waits.
             QList<Step> s{{10, {"10"}}, {12, {}, {"11+1"}}};
             for (int i = 13; i <= 30; ++i)
                 s.append(Step{i, {}, {}});
             s.append({45, QStringList{"S1408"} + range(12, 30), {"31+14"}});
             return s;
         }()},
        {"a jump starts afresh without a flood of silence", true,
         [] {
             // What was held still comes out, with silence for 11 alone. Nothing stands in for 21
             // to 4999, and 5001 shows that the order carries on from the new place.
             QList<Step> s{{10, {"10"}}, {12, {}, {"11+1"}}};
             for (int i = 13; i <= 20; ++i)
                 s.append(Step{i, {}, {}});
             s.append({5000, QStringList{"S1408"} + range(12, 20) + QStringList{"5000"}});
             s.append({5001, {"5001"}});
             return s;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new maker and buffer for each case keep numbers and gaps from leaking into the next
        // one.
        PacketMaker maker(SoundTestEncoder::Codec::Alac);
        ASSERT_TRUE(maker.isOpen());
        Buffer buffer = alacBuffer();
        ASSERT_TRUE(buffer);
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.seq);
            if (step.seq <= -1000) {
                raop_buffer_flush(buffer.get(), step.seq == -2000 ? -1 : -1000 - step.seq);
                // A flush step's own lists are not compared; its effect shows in the packets after
                // it.
                continue;
            }
            const Outcome o = arrive(buffer.get(), maker, maker.packet(std::uint16_t(step.seq)), c.resends);
            EXPECT_EQ(o.out, step.out);
            EXPECT_EQ(o.resends, step.resends);
        }
    }
}

// An uncompressed stereo ALAC frame of one sample that states its length: 12 bytes.
QByteArray oneSampleFrame(std::int16_t left, std::int16_t right)
{
    QByteArray out;
    quint64 bits = 0;
    int count = 0;
    // Writes the low n bits of a value, highest first, and appends a byte each time eight have
    // gathered. Older bits stay in the accumulator, but only its low eight are taken.
    auto put = [&](quint64 value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = bits << 1 | ((value >> i) & 1);
            if (++count % 8 == 0)
                out.append(char(bits & 0xFF));
        }
    };
    // The fields before the samples take 3 + 4 + 12 + 1 + 2 + 1 + 32 = 55 bits. Two 16-bit samples
    // and the end mark make 90, and padding to 96 gives the 12 bytes.
    put(1, 3);  // a channel pair
    put(0, 4);  // instance
    put(0, 12); // unused
    put(1, 1);  // the frame says how many samples it has
    put(0, 2);  // no extra bits
    put(1, 1);  // not compressed
    put(1, 32); // one sample
    put(quint16(left), 16);
    put(quint16(right), 16);
    put(7, 3); // end
    while (count % 8)
        put(0, 1);
    return out;
}

TEST(RaopBuffer, PayloadsDecryptByWholeBlocksEachFromTheIv)
{
    PacketMaker maker(SoundTestEncoder::Codec::Alac);
    Buffer buffer = alacBuffer();
    ASSERT_TRUE(buffer);
    // A frame shorter than one block goes in the clear and must be used as it stands.
    const QByteArray shortFrame = oneSampleFrame(1234, -4321);
    ASSERT_EQ(shortFrame.size(), 12);
    // A tone's frame has whole blocks and a tail; the same packet twice decrypts the same (a new chain).
    const QByteArray tonePacket = maker.packet(2);
    // The first 12 bytes are the RTP header, and 16 is the AES block. Without a remainder the
    // packet would have no tail, and the test would prove nothing about one.
    ASSERT_NE((tonePacket.size() - 12) % 16, 0);
    const QByteArray packets[] = {maker.raw(1, shortFrame), tonePacket};
    int length = 0;
    // Both are queued before either is taken out; 1 means the packet was accepted.
    for (const QByteArray &p : packets)
        ASSERT_EQ(raop_buffer_queue(buffer.get(), u8(p), std::size_t(p.size())), 1);
    const std::uint8_t *pcm = raop_buffer_dequeue(buffer.get(), &length, true);
    ASSERT_TRUE(pcm);
    // One sample of two 16-bit channels is 4 bytes, not the 1408 of a full packet: the length
    // stated in the frame counts.
    ASSERT_EQ(length, 4);
    std::int16_t sample[2];
    std::memcpy(sample, pcm, 4);
    EXPECT_EQ(sample[0], 1234);
    EXPECT_EQ(sample[1], -4321);
    pcm = raop_buffer_dequeue(buffer.get(), &length, true);
    ASSERT_TRUE(pcm);
    // ALAC is lossless and the comparison is exact, so one wrongly decrypted byte would give -1
    // here.
    EXPECT_EQ(maker.numberOf(QByteArray(reinterpret_cast<const char *>(pcm), length)), 2);
}

// Only sizes and silence are compared, because AAC-ELD is lossy and its PCM cannot be matched to a
// number.
TEST(RaopBuffer, OnePacketOfSilenceForALossAndForAPacketThatDoesNotDecode)
{
    struct Format {
        SoundTestEncoder::Codec codec;
        const char *fmtp;
        int codecId;
        // Frames times 4 bytes of 16-bit stereo: 352 gives 1408 and 480 gives 1920.
        int packetBytes;
    };
    for (const Format &f : {Format{SoundTestEncoder::Codec::Alac, kAlacFormat, RAOP_CODEC_ALAC, 1408},
                            Format{SoundTestEncoder::Codec::AacEld, "96 mode=AAC-eld; constantDuration=480", RAOP_CODEC_AAC_ELD, 1920}}) {
        SCOPED_TRACE(f.packetBytes);
        PacketMaker maker(f.codec);
        ASSERT_TRUE(maker.isOpen());
        Buffer buffer(raop_buffer_init(f.fmtp, u8(kAudioKey), u8(kAudioIv), f.codecId));
        ASSERT_TRUE(buffer);
        EXPECT_EQ(raop_buffer_packet_bytes(buffer.get()), f.packetBytes);
        QList<QByteArray> packets;
        for (int seq = 100; seq < 104; ++seq)
            packets << maker.packet(std::uint16_t(seq));
        // This must come before the removal below, which shifts the list: index 2 would then be
        // 103.
        packets[2] = maker.raw(102, {}); // a packet with nothing to decode
        packets.removeAt(1);            // 101 lost
        QStringList out;
        for (const QByteArray &p : packets) {
            ASSERT_EQ(raop_buffer_queue(buffer.get(), u8(p), std::size_t(p.size())), 1);
            int length = 0;
            while (const std::uint8_t *pcm = raop_buffer_dequeue(buffer.get(), &length, true)) {
                const bool silent = QByteArray(reinterpret_cast<const char *>(pcm), length).count('\0') == length;
                out << QStringLiteral("%1%2").arg(silent ? "S" : "").arg(length);
            }
        }
        const QString n = QString::number(f.packetBytes);
        // In order: 100 decoded, silence for the lost 101, silence for the empty 102, and 103
        // decoded. Each gap costs exactly one packet's length, so the timing holds.
        EXPECT_EQ(out, QStringList({n, "S" + n, "S" + n, n}));
    }
}

TEST(RaopBuffer, RefusesPacketsOutsideTheBoundsAndFormatsItCannotPlay)
{
    Buffer buffer = alacBuffer();
    ASSERT_TRUE(buffer);
    // One byte less than an RTP header, and one byte more than 32768.
    const QByteArray tiny(11, '\x80'), huge(32769, '\x80');
    EXPECT_EQ(raop_buffer_queue(buffer.get(), u8(tiny), std::size_t(tiny.size())), -1);
    EXPECT_EQ(raop_buffer_queue(buffer.get(), u8(huge), std::size_t(huge.size())), -1);
    int length = 0;
    // A refused packet leaves no trace, not even silence.
    EXPECT_FALSE(raop_buffer_dequeue(buffer.get(), &length, true));

    const char *refused[] = {"96 352 0 16 40 10 14 2 255 0 0",       // eleven fields
                             "96 352 0 24 40 10 14 2 255 0 0 44100", // 24-bit
                             "96 352 0 16 40 10 14 1 255 0 0 44100", // mono
                             "96 352 0 16 40 10 14 2 255 0 0 44100x",
                             "96 4000000 0 16 40 10 14 2 255 0 0 44100", // a frame no slot holds
                             "96  352 0 16 40 10 14 2 255 0 0 44100",    // a double blank makes an empty field
                             "96 mode=AAC-main; constantDuration=1024", ""};
    for (const char *fmtp : refused) {
        SCOPED_TRACE(fmtp);
        Buffer b(raop_buffer_init(fmtp, u8(kAudioKey), u8(kAudioIv), RAOP_CODEC_ALAC));
        EXPECT_FALSE(b);
    }
    // The refusals above leave this buffer's format as it was read from kAlacFormat: its second,
    // fourth, eighth and twelfth fields.
    const alac_config *c = raop_buffer_get_config(buffer.get());
    EXPECT_EQ(c->frameLength, 352u);
    EXPECT_EQ(c->bitDepth, 16);
    EXPECT_EQ(c->numChannels, 2);
    EXPECT_EQ(c->sampleRate, 44100u);
}

} // namespace
} // namespace zv::test
