#include "AirPlay/sender/SenderStreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include <fdk-aac/aacenc_lib.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "AirPlay/sender/TestSender.h"

namespace zv::test {

namespace {
const unsigned char *u(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

// The NAL units of an Annex B stream (start codes of 3 or 4 bytes), without their start codes.
QList<QByteArray> nalUnits(const std::uint8_t *data, int size)
{
    QList<QByteArray> units;
    int i = 0, start = -1;
    while (i + 2 < size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start >= 0) {
                int end = i;
                while (end > start && data[end - 1] == 0)
                    --end;
                units.append(QByteArray(reinterpret_cast<const char *>(data + start), end - start));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start >= 0 && start < size)
        units.append(QByteArray(reinterpret_cast<const char *>(data + start), size - start));
    return units;
}

QByteArray be32(std::uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}
} // namespace

Rgb patternColour(int frame, int quadrant)
{
    static const Rgb palette[8] = {{230, 30, 30}, {30, 200, 40}, {40, 60, 230}, {240, 240, 240},
                                   {240, 220, 30}, {30, 210, 220}, {210, 40, 210}, {20, 20, 20}};
    return palette[(frame + quadrant * 3) % 8];
}

// --- H.264 ---

H264TestEncoder::H264TestEncoder(int width, int height, int fps, int keyInterval) : m_width(width), m_height(height)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return;
    AVCodecContext *c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, fps};
    c->framerate = {fps, 1};
    c->gop_size = keyInterval;
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c->thread_count = 1;
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "crf", "20", 0);
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return;
    }
    QByteArray sps, pps;
    for (const QByteArray &unit : nalUnits(c->extradata, c->extradata_size)) {
        if ((unit[0] & 0x1F) == 7)
            sps = unit;
        else if ((unit[0] & 0x1F) == 8)
            pps = unit;
    }
    m_annexBHeaders = QByteArray::fromRawData(reinterpret_cast<const char *>(c->extradata), c->extradata_size);
    m_annexBHeaders.detach();
    m_record = QByteArray("\x01", 1) + sps.mid(1, 3) + QByteArray("\xFF\xE1", 2);
    m_record += char(sps.size() >> 8);
    m_record += char(sps.size() & 0xFF);
    m_record += sps + QByteArray("\x01", 1);
    m_record += char(pps.size() >> 8);
    m_record += char(pps.size() & 0xFF);
    m_record += pps;
    m_codec = c;
    m_frame = av_frame_alloc();
    m_frame->width = width;
    m_frame->height = height;
    m_frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(m_frame, 0);
    m_packet = av_packet_alloc();
    m_sws = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Full-range RGB into limited-range BT.601, what an untagged stream is decoded as.
    sws_setColorspaceDetails(m_sws, sws_getCoefficients(SWS_CS_ITU601), 1, sws_getCoefficients(SWS_CS_ITU601), 0, 0, 1 << 16, 1 << 16);
    // libswscale reads a little past the last row of its input.
    m_rgb.resize(std::size_t(width) * std::size_t(height + 1) * 3 + 64);
}

H264TestEncoder::~H264TestEncoder()
{
    sws_freeContext(m_sws);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
}

QByteArray H264TestEncoder::encodePattern(int frame)
{
    if (!m_codec)
        return {};
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t *row = m_rgb.data() + std::size_t(y) * std::size_t(m_width) * 3;
        for (int x = 0; x < m_width; ++x) {
            const Rgb c = patternColour(frame, (y >= m_height / 2 ? 2 : 0) + (x >= m_width / 2 ? 1 : 0));
            row[3 * x] = std::uint8_t(c.r);
            row[3 * x + 1] = std::uint8_t(c.g);
            row[3 * x + 2] = std::uint8_t(c.b);
        }
    }
    return encodeRgb(frame);
}

QByteArray H264TestEncoder::encodeBgra(const std::uint8_t *bgra, int stride, int frame)
{
    if (!m_codec)
        return {};
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t *in = bgra + std::ptrdiff_t(y) * stride;
        std::uint8_t *row = m_rgb.data() + std::size_t(y) * std::size_t(m_width) * 3;
        for (int x = 0; x < m_width; ++x) {
            row[3 * x] = in[4 * x + 2];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x];
        }
    }
    return encodeRgb(frame);
}

QByteArray H264TestEncoder::encodeRgb(int frame)
{
    const std::uint8_t *src[1] = {m_rgb.data()};
    const int stride[1] = {m_width * 3};
    av_frame_make_writable(m_frame);
    sws_scale(m_sws, src, stride, 0, m_height, m_frame->data, m_frame->linesize);
    m_frame->pts = frame;
    if (avcodec_send_frame(m_codec, m_frame) < 0)
        return {};
    QByteArray unit;
    m_lastAnnexB.clear();
    while (avcodec_receive_packet(m_codec, m_packet) == 0) {
        m_lastAnnexB.append(reinterpret_cast<const char *>(m_packet->data), m_packet->size);
        for (const QByteArray &nal : nalUnits(m_packet->data, m_packet->size))
            unit += be32(std::uint32_t(nal.size())) + nal;
        av_packet_unref(m_packet);
    }
    return unit;
}

// --- video connection ---

VideoSender::VideoSender(const QByteArray &key, const QByteArray &counter)
{
    m_ctr = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(m_ctr, EVP_aes_128_ctr(), nullptr, u(key), u(counter));
}

VideoSender::~VideoSender()
{
    close();
    EVP_CIPHER_CTX_free(m_ctr);
}

bool VideoSender::connectTo(quint16 dataPort, const char *fromHost)
{
    close();
    m_fd = connectTcp("127.0.0.1", dataPort, fromHost);
    return m_fd >= 0;
}

void VideoSender::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QByteArray VideoSender::encrypt(const QByteArray &plain)
{
    QByteArray out(plain.size(), '\0');
    int n = 0;
    EVP_EncryptUpdate(m_ctr, reinterpret_cast<unsigned char *>(out.data()), &n, u(plain), int(plain.size()));
    return out;
}

bool VideoSender::sendRaw(const QByteArray &bytes, int chunk)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        const qsizetype want = chunk > 0 ? std::min<qsizetype>(chunk, bytes.size() - sent) : bytes.size() - sent;
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(want), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
        if (chunk > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(300)); // the receiver reads each apart
    }
    return m_fd >= 0;
}

bool VideoSender::sendHeader(std::uint32_t size, int type)
{
    QByteArray header(128, '\0');
    header[0] = char(size & 0xFF);
    header[1] = char((size >> 8) & 0xFF);
    header[2] = char((size >> 16) & 0xFF);
    header[3] = char(size >> 24);
    header[4] = char(type);
    return sendRaw(header);
}

bool VideoSender::send(int type, const QByteArray &payload, int chunk)
{
    QByteArray header(128, '\0');
    const std::uint32_t size = std::uint32_t(payload.size());
    header[0] = char(size & 0xFF);
    header[1] = char((size >> 8) & 0xFF);
    header[2] = char((size >> 16) & 0xFF);
    header[3] = char(size >> 24);
    header[4] = char(type);
    return sendRaw(header + (type == 0 ? encrypt(payload) : payload), chunk);
}

// --- sound ---

std::vector<std::int16_t> tone(double hz, double amplitude, int firstFrame, int frames)
{
    std::vector<std::int16_t> pcm(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto v = std::int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * (firstFrame + i) / 44100.0)));
        pcm[std::size_t(2 * i)] = pcm[std::size_t(2 * i + 1)] = v;
    }
    return pcm;
}

SoundTestEncoder::SoundTestEncoder(Codec codec) : m_codec(codec)
{
    if (codec == Codec::Alac) {
        const AVCodec *alac = avcodec_find_encoder(AV_CODEC_ID_ALAC);
        m_alac = avcodec_alloc_context3(alac);
        m_alac->sample_rate = 44100;
        m_alac->sample_fmt = AV_SAMPLE_FMT_S16P;
        av_channel_layout_default(&m_alac->ch_layout, 2);
        if (avcodec_open2(m_alac, alac, nullptr) < 0)
            return;
        // The encoder's own frame length is larger; a frame of 352 says its length in its header.
        m_frame = av_frame_alloc();
        m_frame->nb_samples = 352;
        m_frame->format = AV_SAMPLE_FMT_S16P;
        av_channel_layout_default(&m_frame->ch_layout, 2);
        av_frame_get_buffer(m_frame, 0);
        m_packet = av_packet_alloc();
        m_open = true;
        return;
    }
    HANDLE_AACENCODER encoder = nullptr;
    if (aacEncOpen(&encoder, 0, 2) != AACENC_OK)
        return;
    m_aac = encoder;
    aacEncoder_SetParam(encoder, AACENC_AOT, AOT_ER_AAC_ELD);
    aacEncoder_SetParam(encoder, AACENC_SAMPLERATE, 44100);
    aacEncoder_SetParam(encoder, AACENC_CHANNELMODE, MODE_2);
    aacEncoder_SetParam(encoder, AACENC_GRANULE_LENGTH, 480);
    aacEncoder_SetParam(encoder, AACENC_TRANSMUX, TT_MP4_RAW);
    aacEncoder_SetParam(encoder, AACENC_SBR_MODE, 0);
    aacEncoder_SetParam(encoder, AACENC_BITRATE, 128000);
    m_open = aacEncEncode(encoder, nullptr, nullptr, nullptr, nullptr) == AACENC_OK;
}

SoundTestEncoder::~SoundTestEncoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_alac);
    if (m_aac) {
        auto encoder = static_cast<HANDLE_AACENCODER>(m_aac);
        aacEncClose(&encoder);
    }
}

QByteArray SoundTestEncoder::encode(const std::int16_t *pcm)
{
    if (!m_open)
        return {};
    if (m_codec == Codec::Alac) {
        av_frame_make_writable(m_frame);
        auto *left = reinterpret_cast<std::int16_t *>(m_frame->data[0]);
        auto *right = reinterpret_cast<std::int16_t *>(m_frame->data[1]);
        for (int i = 0; i < 352; ++i) {
            left[i] = pcm[2 * i];
            right[i] = pcm[2 * i + 1];
        }
        m_frame->pts = m_pts;
        m_pts += 352;
        if (avcodec_send_frame(m_alac, m_frame) < 0)
            return {};
        QByteArray out;
        while (avcodec_receive_packet(m_alac, m_packet) == 0) {
            out.append(reinterpret_cast<const char *>(m_packet->data), m_packet->size);
            av_packet_unref(m_packet);
        }
        return out;
    }
    auto encoder = static_cast<HANDLE_AACENCODER>(m_aac);
    AACENC_BufDesc in{}, out{};
    AACENC_InArgs inArgs{};
    AACENC_OutArgs outArgs{};
    void *inBuffer = const_cast<std::int16_t *>(pcm);
    INT inId = IN_AUDIO_DATA, inSize = 480 * 2 * 2, inElement = 2;
    in.numBufs = 1;
    in.bufs = &inBuffer;
    in.bufferIdentifiers = &inId;
    in.bufSizes = &inSize;
    in.bufElSizes = &inElement;
    std::uint8_t bits[4096];
    void *outBuffer = bits;
    INT outId = OUT_BITSTREAM_DATA, outSize = sizeof bits, outElement = 1;
    out.numBufs = 1;
    out.bufs = &outBuffer;
    out.bufferIdentifiers = &outId;
    out.bufSizes = &outSize;
    out.bufElSizes = &outElement;
    inArgs.numInSamples = 480 * 2;
    if (aacEncEncode(encoder, &in, &out, &inArgs, &outArgs) != AACENC_OK)
        return {};
    return QByteArray(reinterpret_cast<const char *>(bits), outArgs.numOutBytes);
}

SoundSender::SoundSender(const QByteArray &key, const QByteArray &iv, quint16 dataPort, int controlFd)
    : m_key(key), m_iv(iv), m_controlFd(controlFd), m_dataPort(dataPort)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&from), sizeof from);
}

SoundSender::~SoundSender() { ::close(m_fd); }

QByteArray SoundSender::packet(std::uint16_t seq, std::uint32_t timestamp, const QByteArray &payload) const
{
    QByteArray p(12, '\0');
    p[0] = char(0x80);
    p[1] = char(0x60);
    p[2] = char(seq >> 8);
    p[3] = char(seq & 0xFF);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = char(timestamp >> (24 - 8 * i));
        p[8 + i] = char(0x1234ABCDu >> (24 - 8 * i));
    }
    const int whole = int(payload.size()) & ~15;
    QByteArray encrypted(whole, '\0');
    if (whole > 0) {
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, u(m_key), u(m_iv));
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int n = 0;
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(encrypted.data()), &n, u(payload), whole);
        EVP_CIPHER_CTX_free(ctx);
    }
    return p + encrypted + payload.mid(whole);
}

void SoundSender::send(const QByteArray &datagram)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_dataPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(m_fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

QList<QPair<std::uint16_t, std::uint16_t>> SoundSender::serveResends(const std::set<std::uint16_t> &refused)
{
    QList<QPair<std::uint16_t, std::uint16_t>> seen;
    std::uint8_t buffer[64];
    for (;;) {
        const ssize_t n = ::recv(m_controlFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0)
            return seen;
        requests.append(QByteArray(reinterpret_cast<const char *>(buffer), int(n)));
        if (n != 8 || buffer[0] != 0x80 || buffer[1] != 0xD5)
            continue;
        const std::uint16_t first = std::uint16_t(buffer[4] << 8 | buffer[5]);
        const std::uint16_t count = std::uint16_t(buffer[6] << 8 | buffer[7]);
        seen.append({first, count});
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t seq = std::uint16_t(first + i);
            if (!refused.count(seq) && m_sent.contains(seq))
                send(m_sent[seq]);
        }
    }
}

} // namespace zv::test
