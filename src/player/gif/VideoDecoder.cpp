#include "player/gif/VideoDecoder.h"

#include "engine/QNGCD.h"
#include "platform/media/FrameScaler.h"
#include "platform/media/LibAv.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QTransform>

#include <cmath>

namespace zv {

using namespace media;

struct VideoDecoder::Generator {
    InputPtr input;
    CodecPtr codec;
    PacketPtr packet{av_packet_alloc()};
    FramePtr current;  // the last decoded picture at or before the latest time asked for
    FramePtr pending;  // the picture after it, decoded ahead to know where `current` ends
    bool drained = false;
    int stream = -1;
    AVRational timeBase{1, 1};
    double duration = 0;
    int rotation = 0; // clockwise degrees the picture is turned for display
    SwsPtr scaler;

    // The next picture in presentation order; null at the end or on a failure (then `error` is set).
    FramePtr decodeNext(MaybeError &error)
    {
        FramePtr frame(av_frame_alloc());
        for (;;) {
            const int got = avcodec_receive_frame(codec.get(), frame.get());
            if (got == 0)
                return frame;
            if (got == AVERROR_EOF)
                return nullptr;
            if (got != AVERROR(EAGAIN)) {
                error = avError("VideoDecoder", "avcodec_receive_frame", got);
                return nullptr;
            }
            if (drained)
                return nullptr;
            const int read = av_read_frame(input.get(), packet.get());
            if (read < 0) {
                drained = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet.get());
                    error = avError("VideoDecoder", "avcodec_send_packet", sent);
                    return nullptr;
                }
            }
            av_packet_unref(packet.get());
        }
    }

    static int64_t timeOf(const AVFrame *frame)
    {
        return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    }

    // The picture shown at `ticks` / 300 s, or null with the error.
    const AVFrame *frameAt(int64_t ticks, MaybeError &error)
    {
        const AVRational tickBase{1, kTimeScale};
        if (double(ticks) / kTimeScale > duration + 1e-6) {
            error = Error(QStringLiteral("VideoDecoder"), 1, QStringLiteral("No picture at %1 s: the movie ends at %2 s.")
                                              .arg(double(ticks) / kTimeScale).arg(duration));
            return nullptr;
        }
        // Going back (or far ahead) needs a seek to the key frame before the time.
        const bool behind = current && av_compare_ts(timeOf(current.get()), timeBase, ticks, tickBase) > 0;
        const bool farAhead = pending && av_compare_ts(timeOf(pending.get()), timeBase, ticks - 3 * kTimeScale, tickBase) < 0;
        if (behind || farAhead || (!current && !pending && drained)) {
            const int64_t target = av_rescale_q(ticks, tickBase, timeBase);
            const int sought = av_seek_frame(input.get(), stream, target, AVSEEK_FLAG_BACKWARD);
            if (sought < 0 && behind) {
                error = avError("VideoDecoder", "av_seek_frame", sought);
                return nullptr;
            }
            avcodec_flush_buffers(codec.get());
            current.reset();
            pending.reset();
            drained = false;
        }
        if (!pending && !drained) {
            pending = decodeNext(error);
            if (error)
                return nullptr;
        }
        while (pending && av_compare_ts(timeOf(pending.get()), timeBase, ticks, tickBase) <= 0) {
            current = std::move(pending);
            pending = decodeNext(error);
            if (error)
                return nullptr;
        }
        if (!current) {
            error = Error(QStringLiteral("VideoDecoder"), 1, QStringLiteral("No picture at %1 s.").arg(double(ticks) / kTimeScale));
            return nullptr;
        }
        return current.get();
    }

    QImage render(const AVFrame *frame, QSize maximum)
    {
        QSize shown(frame->width, frame->height);
        if (rotation % 180)
            shown.transpose();
        QSize out = fitWithin(shown, maximum);
        if (rotation % 180)
            out.transpose();
        if (out.isEmpty())
            return {};
        scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                          AVPixelFormat(frame->format), out.width(), out.height(), AV_PIX_FMT_RGB32,
                                          SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!scaler)
            return {};
        // The movie's own matrix (BT.709 for the program's recordings): read with BT.601, their reds turn
        // orange and their greens yellow.
        const SourceColours colours = sourceColoursOf(frame);
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(colours.swsColourSpace), colours.fullRange,
                                 sws_getCoefficients(SWS_CS_ITU601), 1, 0, 1 << 16, 1 << 16);
        QImage image(out, QImage::Format_RGB32);
        uint8_t *data[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int stride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, data, stride);
        if (rotation)
            image = image.transformed(QTransform().rotate(rotation));
        return image;
    }
};

std::shared_ptr<VideoDecoder> VideoDecoder::decoderWithVideoPath(const QString &path)
{
    std::shared_ptr<VideoDecoder> decoder(new VideoDecoder);
    decoder->m_videoPath = path;
    return decoder;
}

VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::setVideoPath(const QString &path)
{
    std::lock_guard lock(m_lock);
    m_videoPath = path;
    m_generator.reset();
}

float VideoDecoder::duration()
{
    std::lock_guard lock(m_lock);
    return ensureGenerator(nullptr) ? float(m_generator->duration) : 0.0f;
}

QSize VideoDecoder::fitWithin(QSize picture, QSize maximum)
{
    if (picture.isEmpty() || maximum.isEmpty())
        return {};
    if (picture.width() <= maximum.width() && picture.height() <= maximum.height())
        return picture;
    const double scale = std::min(double(maximum.width()) / picture.width(), double(maximum.height()) / picture.height());
    return QSize(std::max(1, int(std::lround(picture.width() * scale))),
                 std::max(1, int(std::lround(picture.height() * scale))))
        .boundedTo(maximum);
}

bool VideoDecoder::ensureGenerator(Error *error)
{
    if (m_generator)
        return true;
    Error failure;
    auto generator = std::make_unique<Generator>();
    generator->input = openInput(m_videoPath, &failure);
    if (generator->input) {
        const AVCodec *codec = nullptr;
        generator->stream = av_find_best_stream(generator->input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (generator->stream < 0 || !codec) {
            failure = Error(QStringLiteral("VideoDecoder"), 1, QStringLiteral("%1 holds no picture.").arg(m_videoPath));
        } else {
            AVStream *stream = generator->input->streams[generator->stream];
            generator->timeBase = stream->time_base;
            generator->codec.reset(avcodec_alloc_context3(codec));
            avcodec_parameters_to_context(generator->codec.get(), stream->codecpar);
            generator->codec->thread_count = 0;
            const int opened = avcodec_open2(generator->codec.get(), codec, nullptr);
            if (opened < 0) {
                failure = avError("VideoDecoder", "avcodec_open2", opened);
            } else {
                if (stream->duration > 0)
                    generator->duration = stream->duration * av_q2d(stream->time_base);
                else if (generator->input->duration > 0)
                    generator->duration = double(generator->input->duration) / AV_TIME_BASE;
                size_t matrixSize = 0;
                if (const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
                    matrix && matrixSize >= 9 * sizeof(int32_t)) {
                    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
                    if (!std::isnan(degrees))
                        generator->rotation = ((int(std::lround(-degrees / 90)) % 4 + 4) % 4) * 90;
                }
                m_generator = std::move(generator);
                return true;
            }
        }
    }
    if (error)
        *error = failure;
    return false;
}

void VideoDecoder::asyncFetchImageWithtimes(const std::vector<double> &times, QSize maximumSize, FrameBlock block)
{
    QNGCD::asyncRunInGlobalThreadWithBlock([self = shared_from_this(), times, maximumSize, block = std::move(block)] {
        std::lock_guard lock(self->m_lock);
        Error openError;
        const bool open = self->ensureGenerator(&openError);
        for (unsigned index = 0; index < times.size(); ++index) {
            // Whole ticks, truncated, as the times are asked for.
            const auto ticks = int64_t(std::floor(times[index] * kTimeScale + 1e-9));
            // The time told back is the one asked of the file, in its whole ticks (1/11 s comes back as 0.09 s).
            const float seconds = float(double(ticks) / kTimeScale);
            if (!open) {
                block(index, QImage(), openError, seconds);
                continue;
            }
            MaybeError error;
            const AVFrame *frame = self->m_generator->frameAt(ticks, error);
            QImage image = frame ? self->m_generator->render(frame, maximumSize) : QImage();
            if (frame && image.isNull())
                error = Error(QStringLiteral("VideoDecoder"), 1, QStringLiteral("The picture at %1 s cannot be scaled.").arg(seconds));
            if (error)
                image = QImage();
            block(index, image, error, seconds);
        }
    });
}

} // namespace zv
