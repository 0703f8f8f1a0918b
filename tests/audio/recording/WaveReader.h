/*
 * Parses a WAVE file into its format fields and raw sample bytes, so a test can compare them with
 * what was written. readWave loads the whole file, checks the outer header, then walks the chunks,
 * with le16 and le32 decoding the little-endian numbers. Chunks other than the two it needs are
 * skipped, and both of those must be present.
 */
#pragma once
// Reads back a WAVE file the way a strict reader would: the chunk sizes must agree with the file.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>

namespace zv::test {

struct WaveContents {
    int formatTag = 0;
    int channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    int blockAlign = 0;
    int bits = 0;
    int validBits = 0; // extensible form only
    QByteArray data;
};

inline std::uint32_t le32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
    // bit.
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
inline int le16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return p[0] | p[1] << 8;
}

// nullopt when the file is missing or its RIFF structure does not add up.
inline std::optional<WaveContents> readWave(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray b = f.readAll();
    // The size field does not count the first 8 bytes, so a 44-byte file must hold 36 there.
    if (b.size() < 12 || b.left(4) != "RIFF" || b.mid(8, 4) != "WAVE" || le32(b, 4) + 8 != std::uint64_t(b.size()))
        return std::nullopt;
    WaveContents w;
    bool haveFmt = false, haveData = false;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray tag = b.mid(at, 4);
        const std::uint32_t size = le32(b, at + 4);
        if (at + 8 + qsizetype(size) > b.size())
            return std::nullopt;
        if (tag == "fmt ") {
            w.formatTag = le16(b, at + 8);
            w.channels = le16(b, at + 10);
            w.sampleRate = le32(b, at + 12);
            w.byteRate = le32(b, at + 16);
            w.blockAlign = le16(b, at + 20);
            w.bits = le16(b, at + 22);
            if (w.formatTag == 0xfffe && size >= 40)
                w.validBits = le16(b, at + 26);
            haveFmt = true;
        } else if (tag == "data") {
            w.data = b.mid(at + 8, size);
            haveData = true;
        }
        // Bodies are padded to even length: 5 bytes in a chunk at 12 put the next one at 12 + 8 +
        // 5 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    if (!haveFmt || !haveData)
        return std::nullopt;
    return w;
}

} // namespace zv::test
