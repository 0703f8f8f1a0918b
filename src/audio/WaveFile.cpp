#include "audio/WaveFile.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace zv {

namespace {

constexpr std::size_t kCacheBytes = 256 * 1024;

// The plain PCM header is enough for mono and stereo up to 16 bits; wider or more channels need the
// extensible form, which names the sample type and the valid bits explicitly.
bool needsExtensible(const PcmFormat &f) { return f.channels > 2 || f.bitsPerChannel > 16; }
std::uint32_t fmtChunkBytes(const PcmFormat &f) { return needsExtensible(f) ? 40 : 16; }
std::uint32_t headerBytes(const PcmFormat &f) { return 12 + 8 + fmtChunkBytes(f) + 8; }

void put16(std::vector<unsigned char> &out, std::uint32_t v)
{
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}
void put32(std::vector<unsigned char> &out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
void putTag(std::vector<unsigned char> &out, const char *tag) { out.insert(out.end(), tag, tag + 4); }

std::uint32_t speakerMask(int channels)
{
    switch (channels) {
    case 1: return 0x4;             // front centre
    case 2: return 0x3;             // front left, front right
    default: return 0;              // no positions claimed
    }
}

} // namespace

std::uint64_t WaveFile::maxDataBytes(const PcmFormat &format)
{
    const std::uint64_t frame = std::max(format.bytesPerFrame(), 1);
    // RIFF size = everything after its own 8 bytes, plus a pad byte after an odd data chunk.
    const std::uint64_t room = 0xffffffffULL - (headerBytes(format) - 8) - 1;
    return room / frame * frame;
}

std::unique_ptr<WaveFile> WaveFile::create(const QString &path, const PcmFormat &format, QString *error,
                                           std::uint64_t dataLimit)
{
    const QString invalid = format.invalidReason();
    if (!invalid.isEmpty()) {
        *error = invalid;
        return nullptr;
    }
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    std::unique_ptr<WaveFile> wave(new WaveFile(file, format, std::min(dataLimit, maxDataBytes(format))));
    // Flushed at once, so that the file is a valid empty WAVE file from its creation on.
    if (!wave->writeHeader() || std::fflush(file) != 0) {
        *error = QStringLiteral("%1: the header could not be written").arg(path);
        wave->close();
        QFile::remove(path);
        return nullptr;
    }
    return wave;
}

WaveFile::WaveFile(std::FILE *file, const PcmFormat &format, std::uint64_t capacity)
    : m_file(file), m_format(format), m_capacity(capacity), m_buffer(new char[kCacheBytes])
{
    std::setvbuf(m_file, m_buffer.get(), _IOFBF, kCacheBytes);
}

WaveFile::~WaveFile() { close(); }

bool WaveFile::writeHeader()
{
    const PcmFormat &f = m_format;
    const std::uint32_t frame = f.bytesPerFrame();
    const auto rate = static_cast<std::uint32_t>(std::lround(f.sampleRate));
    const std::uint32_t pad = m_dataBytes & 1;
    std::vector<unsigned char> h;
    putTag(h, "RIFF");
    put32(h, static_cast<std::uint32_t>(headerBytes(f) - 8 + m_dataBytes + pad));
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    put32(h, fmtChunkBytes(f));
    put16(h, needsExtensible(f) ? 0xfffe : 1);
    put16(h, f.channels);
    put32(h, rate);
    put32(h, rate * frame);
    put16(h, frame);
    put16(h, f.bitsPerChannel);
    if (needsExtensible(f)) {
        put16(h, 22);
        put16(h, f.bitsPerChannel);
        put32(h, speakerMask(f.channels));
        // KSDATAFORMAT_SUBTYPE_PCM
        static const unsigned char pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        h.insert(h.end(), pcm, pcm + 16);
    }
    putTag(h, "data");
    put32(h, static_cast<std::uint32_t>(m_dataBytes));
    return std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), m_file) == h.size();
}

bool WaveFile::append(const void *data, std::size_t size)
{
    if (!m_file || size > m_capacity - m_dataBytes)
        return false;
    if (!m_positionValid) {
        if (::fseeko(m_file, static_cast<off_t>(headerBytes(m_format) + m_dataBytes), SEEK_SET) != 0)
            return false;
        m_positionValid = true;
    }
    if (std::fwrite(data, 1, size, m_file) != size) {
        std::clearerr(m_file);
        m_positionValid = false;
        return false;
    }
    m_dataBytes += size;
    return true;
}

bool WaveFile::close()
{
    if (!m_file)
        return true;
    bool ok = true;
    if (!m_positionValid)
        ok = ::fseeko(m_file, static_cast<off_t>(headerBytes(m_format) + m_dataBytes), SEEK_SET) == 0;
    if (ok && (m_dataBytes & 1))
        ok = std::fputc(0, m_file) != EOF;
    ok = writeHeader() && ok;
    ok = std::fflush(m_file) == 0 && ok;
    // A write that failed halfway may have left bytes past the data; the file ends where the data does.
    const off_t end = static_cast<off_t>(headerBytes(m_format) + m_dataBytes + (m_dataBytes & 1));
    ok = ::ftruncate(::fileno(m_file), end) == 0 && ok;
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
}

} // namespace zv
