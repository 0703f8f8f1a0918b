// The mirrored video connection of a session: frame headers and payloads read in turn, video data
// decrypted in place with the connection's counter-mode keystream and decoded, codec records setting the
// decoder up. Everything here runs on the video listener's delegate queue, one payload at a time.
#include "AirPlay/DeviceControl.h"

#include "AirPlay/H264VideoDecoder.h"
#include "AirPlay/VideoFrames.h"
#include "platform/net/StreamSockets.h"

#include <cstdio>
#include <cstring>

namespace zv {

namespace {

enum ReadTag : long { HeaderTag = 0, PayloadTag = 1 };

class VideoConnectionReader final : public VideoStreamReader {
public:
    VideoConnectionReader(DeviceControl &session, RSATools &cipher, std::shared_ptr<StreamConnection> connection)
        : m_session(session), m_cipher(cipher), m_connection(std::move(connection))
    {
        m_connection->setHandlers([this](QByteArray &bytes, long tag) { didRead(bytes, tag); }, [] {});
        m_connection->readExactly(kVideoHeaderSize, HeaderTag);
    }
    // Once this returns, no handler of the reader runs any more (the connection waits for one in hand).
    ~VideoConnectionReader() override { m_connection->clearHandlers(); }

private:
    void didRead(QByteArray &bytes, long tag)
    {
        if (tag == HeaderTag)
            header(bytes);
        else
            payload(bytes);
    }

    void header(const QByteArray &bytes)
    {
        const VideoFrameHeader h = parseVideoFrameHeader(reinterpret_cast<const std::uint8_t *>(bytes.constData()));
        m_session.d_size = h.d_size;
        m_session.d_type = h.d_type;
        const std::uint32_t limit = h.d_type == VideoCodecRecord ? kMaxCodecRecord : kMaxVideoPayload;
        if (h.d_size > limit) {
            // The stream cannot be followed past a payload it will not read: the connection ends.
            std::fprintf(stderr, "Mirrored video: a payload of %u bytes (type %d) is over the limit of %u; connection closed\n",
                         h.d_size, int(h.d_type), limit);
            m_connection->disconnect();
            return;
        }
        if (h.d_size == 0)
            m_connection->readExactly(kVideoHeaderSize, HeaderTag);
        else
            m_connection->readExactly(h.d_size, PayloadTag, qint64(H264Decoder::kInputPadding));
    }

    void payload(QByteArray &bytes)
    {
        const std::size_t size = std::size_t(bytes.size());
        switch (m_session.d_type) {
        case VideoData: {
            auto *data = reinterpret_cast<std::uint8_t *>(bytes.data());
            m_cipher.g_aes_ctr_encrypt(data, size);
            m_session.videoHander(m_session, bytes, int(VideoData));
            if (m_session.videoDecoder) {
                // The decoder reads a little past the unit: zeros there, in the room the read left.
                bytes.resize(qsizetype(size + H264Decoder::kInputPadding));
                std::memset(bytes.data() + size, 0, H264Decoder::kInputPadding);
                m_session.videoDecoder->decodeFrame(reinterpret_cast<const std::uint8_t *>(bytes.constData()), size);
            }
            break;
        }
        case VideoCodecRecord:
            codecRecord(bytes);
            break;
        default:
            break; // read and ignored
        }
        m_connection->readExactly(kVideoHeaderSize, HeaderTag);
    }

    void codecRecord(const QByteArray &bytes)
    {
        const auto record = parseCodecRecord(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        if (!record) {
            std::fprintf(stderr, "Mirrored video: a codec record of %d bytes does not parse; ignored\n", int(bytes.size()));
            return;
        }
        if (!m_session.videoDecoder)
            m_session.videoDecoder = std::make_shared<H264VideoDecoder>();
        H264VideoDecoder &decoder = *m_session.videoDecoder;
        decoder.setupWithSPS(record->sps, record->pps);
        DeviceControl *session = &m_session;
        decoder.newFrameAvailable = [session](const PixelBuffer &buffer) {
            if (!buffer.isNull())
                session->videoBufferHander(*session, buffer);
        };
    }

    DeviceControl &m_session;
    RSATools &m_cipher;
    std::shared_ptr<StreamConnection> m_connection;
};

} // namespace

std::unique_ptr<VideoStreamReader> DeviceControl::readVideo(DeviceControl &session, const std::shared_ptr<StreamConnection> &connection)
{
    if (!session.m_device)
        return nullptr;
    return std::make_unique<VideoConnectionReader>(session, session.m_device->rsaTools(), connection);
}

} // namespace zv
