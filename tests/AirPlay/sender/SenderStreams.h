#pragma once
// The streams of the test sender: H.264 access units it encodes itself (libx264 through libavcodec) sent
// over a video connection behind 128-byte headers, encrypted with the stream's AES-128-CTR keystream; and
// sound packets it encodes itself (Apple Lossless with libavcodec, AAC-ELD with fdk-aac) sent as RTP
// datagrams, encrypted with AES-128-CBC, with loss and reordering on demand and answers to resend
// requests. Like the rest of the sender it uses the libraries directly, not the receiver's code.
#include <QByteArray>
#include <QList>
#include <QMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace zv::test {

// A picture of four quadrants in solid colours that change with the frame number, so that a decoded
// frame shows both that its colours came through and which frame it is.
struct Rgb {
    int r, g, b;
};
Rgb patternColour(int frame, int quadrant); // quadrants 0 top left, 1 top right, 2 bottom left, 3 bottom right

class H264TestEncoder {
public:
    // A stream of width x height at the frame rate: every `keyInterval` frames a key frame, no B-frames.
    H264TestEncoder(int width, int height, int fps = 60, int keyInterval = 60);
    ~H264TestEncoder();
    H264TestEncoder(const H264TestEncoder &) = delete;
    H264TestEncoder &operator=(const H264TestEncoder &) = delete;
    bool isOpen() const { return m_codec != nullptr; }

    // The AVC decoder configuration record (01, profile, compatibility, level, FF, E1, SPS, 01, PPS).
    QByteArray codecRecord() const { return m_record; }
    // The pattern of the frame number as one access unit, NAL units each behind a 4-byte big-endian length.
    QByteArray encodePattern(int frame);
    // A picture of 32-bit pixels, bytes B, G, R, A (what QImage::Format_ARGB32 holds), as the frame number.
    QByteArray encodeBgra(const std::uint8_t *bgra, int stride, int frame);
    // The last unit in Annex B form (start codes), the form the ffmpeg tool reads as a raw stream.
    QByteArray lastAnnexB() const { return m_lastAnnexB; }
    QByteArray annexBHeaders() const { return m_annexBHeaders; }

private:
    QByteArray encodeRgb(int frame);
    AVCodecContext *m_codec = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_sws = nullptr;
    QByteArray m_record, m_lastAnnexB, m_annexBHeaders;
    std::vector<std::uint8_t> m_rgb;
    int m_width, m_height;
};

// Sends the frames of a mirrored screen on a video connection.
class VideoSender {
public:
    // The keystream of the stream (its key and first counter block, as the sender derived them).
    VideoSender(const QByteArray &key, const QByteArray &counter);
    ~VideoSender();
    bool connectTo(quint16 dataPort, const char *fromHost = nullptr);
    void close();
    // A header and its payload; type 0 is encrypted with the keystream, which runs on over every type-0
    // payload. With chunk > 0 the bytes go out in writes of that many bytes, a moment apart.
    bool send(int type, const QByteArray &payload, int chunk = 0);
    // A header announcing `size` bytes (any size), and nothing else.
    bool sendHeader(std::uint32_t size, int type);
    bool sendRaw(const QByteArray &bytes, int chunk = 0);
    // Applies the keystream as send() would (for an encrypted payload made by hand).
    QByteArray encrypt(const QByteArray &plain);
    int fd() const { return m_fd; }

private:
    EVP_CIPHER_CTX *m_ctr = nullptr;
    int m_fd = -1;
};

// One sound stream's packets: PCM in, encoded packets out.
class SoundTestEncoder {
public:
    enum class Codec { Alac, AacEld };
    explicit SoundTestEncoder(Codec codec);
    ~SoundTestEncoder();
    SoundTestEncoder(const SoundTestEncoder &) = delete;
    SoundTestEncoder &operator=(const SoundTestEncoder &) = delete;
    bool isOpen() const { return m_open; }
    // Frames of 16-bit stereo per packet: 352 for ALAC, 480 for AAC-ELD.
    int framesPerPacket() const { return m_codec == Codec::Alac ? 352 : 480; }
    // One packet of the interleaved PCM (framesPerPacket() frames); empty when the encoder has none yet.
    QByteArray encode(const std::int16_t *pcm);

private:
    Codec m_codec;
    bool m_open = false;
    AVCodecContext *m_alac = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    void *m_aac = nullptr; // HANDLE_AACENCODER
    std::int64_t m_pts = 0;
};

// A sine tone, interleaved 16-bit stereo at 44100 Hz, continuing from packet to packet.
std::vector<std::int16_t> tone(double hz, double amplitude, int firstFrame, int frames);

// Sends RTP packets to the receiver's UDP data port and answers resend requests that arrive on the
// sender's control socket.
class SoundSender {
public:
    SoundSender(const QByteArray &key, const QByteArray &iv, quint16 dataPort, int controlFd);
    ~SoundSender();
    // The RTP packet of a payload: header bytes 0x80 0x60, the number, timestamp and source, then the
    // payload with its whole 16-byte blocks AES-128-CBC encrypted from the IV.
    QByteArray packet(std::uint16_t seq, std::uint32_t timestamp, const QByteArray &payload) const;
    void send(const QByteArray &datagram);
    // Keeps the packet for resending.
    void remember(std::uint16_t seq, const QByteArray &datagram) { m_sent[seq] = datagram; }
    // Reads every resend request waiting on the control socket and resends what it names, except numbers
    // in `refused`; the requests seen, as (first, count) pairs.
    QList<QPair<std::uint16_t, std::uint16_t>> serveResends(const std::set<std::uint16_t> &refused = {});
    // Each request as it arrived, in bytes.
    QList<QByteArray> requests;

private:
    QByteArray m_key, m_iv;
    int m_fd = -1;
    int m_controlFd;
    quint16 m_dataPort;
    QMap<std::uint16_t, QByteArray> m_sent;
};

} // namespace zv::test
