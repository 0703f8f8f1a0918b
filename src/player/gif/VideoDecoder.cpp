#include "player/gif/VideoDecoder.h"

#include "engine/QNGCD.h"
#include "platform/media/FrameScaler.h"
#include "platform/media/LibAv.h"
#include "platform/media/MediaReader.h"

#include <QTransform>

#include <cmath>

namespace zv {

using namespace media;

struct VideoDecoder::Generator {
    std::unique_ptr<MediaReader> reader;
    PixelBuffer current;  // the last decoded picture at or before the latest time asked for
    PixelBuffer pending;  // the picture after it, decoded ahead to know where `current` ends
    bool drained = false;
    AVRational timeBase{1, 1};
    double duration = 0;
    int rotation = 0; // clockwise degrees the picture is turned for display
    SwsPtr scaler;

    // The next picture in presentation order; null at the end or on a failure (then `error` is set).
    PixelBuffer decodeNext(MaybeError &error)
    {
        PixelBuffer frame;
        double seconds = 0;
        switch (reader->readVideo(frame, seconds)) {
        case MediaReader::Result::Frame:
            return frame;
        case MediaReader::Result::End:
            drained = true;
            return {};
        case MediaReader::Result::Failed:
            error = reader->error();
            return {};
        }
        return {};
    }

    static int64_t timeOf(const PixelBuffer &frame) { return MediaReader::frameTime(frame.frame()); }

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
        const bool behind = !current.isNull() && av_compare_ts(timeOf(current), timeBase, ticks, tickBase) > 0;
        const bool farAhead =
            !pending.isNull() && av_compare_ts(timeOf(pending), timeBase, ticks - 3 * kTimeScale, tickBase) < 0;
        if (behind || farAhead || (current.isNull() && pending.isNull() && drained)) {
            const MaybeError sought = reader->seek(av_rescale_q(ticks, tickBase, timeBase));
            if (sought && behind) {
                error = sought;
                return nullptr;
            }
            current = PixelBuffer();
            pending = PixelBuffer();
            drained = false;
        }
        if (pending.isNull() && !drained) {
            pending = decodeNext(error);
            if (error)
                return nullptr;
        }
        while (!pending.isNull() && av_compare_ts(timeOf(pending), timeBase, ticks, tickBase) <= 0) {
            current = std::move(pending);
            pending = decodeNext(error);
            if (error)
                return nullptr;
        }
        if (current.isNull()) {
            error = Error(QStringLiteral("VideoDecoder"), 1, QStringLiteral("No picture at %1 s.").arg(double(ticks) / kTimeScale));
            return nullptr;
        }
        return current.frame();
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
    // The grabber shows what can be shown: damage in the file costs the pictures it hides, no more.
    auto reader = MediaReader::open(m_videoPath, MediaReader::Kind::Video, &failure, MediaReader::Damage::PassedOver);
    if (!reader) {
        if (error)
            *error = failure;
        return false;
    }
    m_generator = std::make_unique<Generator>();
    m_generator->timeBase = AVRational{int(reader->timeBaseNum()), int(reader->timeBaseDen())};
    m_generator->duration = reader->duration();
    m_generator->rotation = reader->rotation();
    m_generator->reader = std::move(reader);
    return true;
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
