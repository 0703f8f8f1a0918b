/*
 * Decodes H.264 given as length-prefixed units and hands each good picture on as BGRA. open()
 * builds the stream's configuration from one SPS and one PPS and sets libavcodec up for low delay;
 * decode() then feeds one packet and drains the frames that are ready. convert() turns each into a
 * BGRA buffer from a pool that is replaced when the picture size changes. Sizes out of range are
 * refused both when libavcodec asks for memory and when a frame comes out.
 */
#include "platform/media/H264Decoder.h"

#include "platform/media/LibAv.h"

#include <QDebug>

#include <cstring>

namespace zv {

namespace {

bool sideInRange(int side) { return side >= H264Decoder::kMinSide && side <= H264Decoder::kMaxSide; }

// Frames of the decoder come through here: a picture size the receiver refuses never gets memory.
int getBuffer(AVCodecContext *codec, AVFrame *frame, int flags)
{
    if (!sideInRange(frame->width) || !sideInRange(frame->height)) {
        // opaque points to the decoder's m_refusedSize. The flag stays set after the first
        // refusal, so the warning is not repeated for each frame.
        auto *refused = static_cast<bool *>(codec->opaque);
        if (!*refused)
            qWarning("H.264 decoder: a picture of %dx%d is outside %d..%d per side and refused", frame->width,
                     frame->height, H264Decoder::kMinSide, H264Decoder::kMaxSide);
        *refused = true;
        return AVERROR(EINVAL);
    }
    return avcodec_default_get_buffer2(codec, frame, flags);
}

} // namespace

std::unique_ptr<H264Decoder> H264Decoder::open(const QByteArray &sps, const QByteArray &pps, QString *error)
{
    auto fail = [error](const QString &text) -> std::unique_ptr<H264Decoder> {
        if (error)
            *error = text;
        return nullptr;
    };
    // The record below copies bytes 1 to 3 of the SPS, so it needs at least 4, and it stores both
    // lengths in 16 bits, hence the limit of 0xFFFF.
    if (sps.size() < 4 || sps.size() > 0xFFFF || pps.isEmpty() || pps.size() > 0xFFFF)
        return fail(QStringLiteral("parameter sets of %1 and %2 bytes").arg(sps.size()).arg(pps.size()));
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec)
        return fail(QStringLiteral("no H.264 decoder in libavcodec"));
    std::unique_ptr<H264Decoder> decoder(new H264Decoder);
    decoder->m_codec = avcodec_alloc_context3(codec);
    decoder->m_packet = av_packet_alloc();
    decoder->m_frame = av_frame_alloc();
    // From here on a failure destroys the half-made decoder; the free functions in its destructor
    // accept pointers that are still null.
    if (!decoder->m_codec || !decoder->m_packet || !decoder->m_frame)
        return fail(QStringLiteral("out of memory"));

    // The configuration record of MP4 (avcC) with one SPS and one PPS and 4-byte NAL lengths: libavcodec
    // then reads length-prefixed units as they come.
    QByteArray avcc;
    // Version 1, then profile, compatibility and level from the SPS. The low two bits of 0xFF are
    // the length size less one, 3 for 4 bytes, and the low five bits of 0xE1 count one SPS.
    avcc.append(char(1)).append(sps.mid(1, 3)).append(char(0xFF)).append(char(0xE1));
    // Lengths are written high byte first: an SPS of 300 bytes gives 0x01 0x2C.
    avcc.append(char(sps.size() >> 8)).append(char(sps.size() & 0xFF)).append(sps);
    avcc.append(char(1)).append(char(pps.size() >> 8)).append(char(pps.size() & 0xFF)).append(pps);
    // libavcodec may read past the end of extradata, so zeroed padding must follow it. The context
    // owns this memory once it is assigned, and avcodec_free_context frees it.
    auto *extradata = static_cast<std::uint8_t *>(av_mallocz(size_t(avcc.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!extradata)
        return fail(QStringLiteral("out of memory"));
    std::memcpy(extradata, avcc.constData(), size_t(avcc.size()));
    AVCodecContext *c = decoder->m_codec;
    c->extradata = extradata;
    c->extradata_size = int(avcc.size());
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    c->thread_count = 1;
    c->thread_type = FF_THREAD_SLICE; // never frame threads: they hold frames back
    // Callback and pointer are set before avcodec_open2. The pointer stays good because the
    // decoder lives on the heap and frees its context in its own destructor.
    c->opaque = &decoder->m_refusedSize;
    c->get_buffer2 = getBuffer;
    const int status = avcodec_open2(c, codec, nullptr);
    if (status < 0)
        return fail(media::avError("H264", "avcodec_open2", status).toString());
    return decoder;
}

H264Decoder::~H264Decoder()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    av_buffer_pool_uninit(&m_pool); // buffers still held by callers return to nothing and are freed
}

bool H264Decoder::decode(const std::uint8_t *bytes, std::size_t length, const std::function<void(const PixelBuffer &)> &picture)
{
    // An empty packet would tell libavcodec that the stream has ended. The upper limit keeps the
    // length plus padding within an int.
    if (length == 0 || length > std::size_t(INT32_MAX) - kInputPadding)
        return false;
    // The packet refers to the caller's bytes; libavcodec copies what it must keep.
    m_packet->data = const_cast<std::uint8_t *>(bytes);
    m_packet->size = int(length);
    int status = avcodec_send_packet(m_codec, m_packet);
    // Cleared at once, also for a refused packet, so that m_packet does not keep pointing at the
    // caller's bytes.
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (status < 0)
        return false;
    bool gave = false;
    // One packet may give no picture or several. The loop ends at the first status other than 0,
    // which is normally a request for more input.
    while ((status = avcodec_receive_frame(m_codec, m_frame)) == 0) {
        // Frames decoded with errors are dropped rather than shown damaged, and they do not count
        // towards the return value.
        if (!m_frame->decode_error_flags && sideInRange(m_frame->width) && sideInRange(m_frame->height)) {
            const PixelBuffer buffer = convert(m_frame);
            if (!buffer.isNull()) {
                gave = true;
                if (picture)
                    picture(buffer);
            }
        }
        av_frame_unref(m_frame);
    }
    return gave;
}

PixelBuffer H264Decoder::convert(const AVFrame *source)
{
    const int width = source->width, height = source->height;
    if (!m_pool || width != m_poolWidth || height != m_poolHeight) {
        // Buffers of the old size that are still held stay valid; that pool is freed when the last
        // of them comes back.
        av_buffer_pool_uninit(&m_pool);
        // Rows are rounded up to 64 bytes: a width of 100 needs 400 and gets 448.
        m_poolStride = FFALIGN(width * 4, 64);
        m_pool = av_buffer_pool_init(size_t(m_poolStride) * size_t(height), nullptr);
        m_poolWidth = width;
        m_poolHeight = height;
        if (!m_pool)
            return {};
    }
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return {};
    frame->buf[0] = av_buffer_pool_get(m_pool);
    PixelBuffer out;
    if (frame->buf[0]) {
        frame->data[0] = frame->buf[0]->data;
        frame->linesize[0] = m_poolStride;
        frame->width = width;
        frame->height = height;
        frame->format = AV_PIX_FMT_BGRA;
        const PixelBuffer decoded = PixelBuffer::fromFrame(source);
        // Source and target have the same size, so Stretch changes no geometry and only the pixel
        // format is converted.
        if (m_scaler.scaleInto(decoded, frame->data, frame->linesize, width, height, AV_PIX_FMT_BGRA, ScaleMode::Stretch))
            out = PixelBuffer::fromFrame(frame);
    }
    // Drops this frame's hold on the buffer, so after a failed conversion the memory goes back to
    // the pool.
    av_frame_free(&frame);
    return out;
}

} // namespace zv
