#pragma once
// Sound packets for the buffer's tests: real ALAC and AAC-ELD packets of a tone, encrypted as a sender
// encrypts them, with the PCM each packet number carries, so that what comes out can be told apart.
#include "AirPlay/sender/SenderStreams.h"
#include "raop/raop_buffer.h"

#include <QByteArray>
#include <QMap>

namespace zv::test {

inline const QByteArray kAudioKey = QByteArray::fromHex("8899aabbccddeeff0011223344556677");
inline const QByteArray kAudioIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
inline const char *kAlacFormat = "96 352 0 16 40 10 14 2 255 0 0 44100";

inline const std::uint8_t *u8(const QByteArray &b) { return reinterpret_cast<const std::uint8_t *>(b.constData()); }

class PacketMaker {
public:
    explicit PacketMaker(SoundTestEncoder::Codec codec) : m_encoder(codec), m_sender(kAudioKey, kAudioIv, 0, -1) {}
    // The packet of a sequence number: a tone whose phase follows the number, so every number's PCM differs.
    QByteArray packet(std::uint16_t seq)
    {
        const int frames = m_encoder.framesPerPacket();
        const auto pcm = tone(440.0 + (seq % 7) * 100, 6000, seq * frames, frames);
        const QByteArray encoded = m_encoder.encode(pcm.data());
        m_pcm[seq] = QByteArray(reinterpret_cast<const char *>(pcm.data()), frames * 4);
        return m_sender.packet(seq, std::uint32_t(seq) * std::uint32_t(frames), encoded);
    }
    QByteArray raw(std::uint16_t seq, const QByteArray &payload) { return m_sender.packet(seq, 0, payload); }
    // The number whose PCM this is exactly (ALAC is lossless), or -1.
    int numberOf(const QByteArray &pcm) const
    {
        for (auto it = m_pcm.cbegin(); it != m_pcm.cend(); ++it)
            if (it.value() == pcm)
                return it.key();
        return -1;
    }
    bool isOpen() const { return m_encoder.isOpen(); }

private:
    SoundTestEncoder m_encoder;
    SoundSender m_sender;
    QMap<int, QByteArray> m_pcm;
};

} // namespace zv::test
