#include "platform/media/PixelBuffer.h"

#include "platform/media/FrameScaler.h"
#include "platform/media/LibAv.h"

#include <atomic>

namespace zv {
namespace {

std::shared_ptr<AVFrame> ownFrame(AVFrame *frame)
{
    return std::shared_ptr<AVFrame>(frame, [](AVFrame *f) { av_frame_free(&f); });
}

AVPixelFormat formatOfImage(QImage::Format format)
{
    switch (format) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    case QImage::Format_RGB32:
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_0RGB;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return AV_PIX_FMT_RGBA;
    case QImage::Format_RGBX8888:
        return AV_PIX_FMT_RGB0;
    case QImage::Format_RGB888:
        return AV_PIX_FMT_RGB24;
    case QImage::Format_Grayscale8:
        return AV_PIX_FMT_GRAY8;
    default:
        return AV_PIX_FMT_NONE;
    }
}

} // namespace

PixelBuffer PixelBuffer::allocate(int width, int height, AVPixelFormat format)
{
    PixelBuffer buffer;
    if (width <= 0 || height <= 0)
        return buffer;
    AVFrame *frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return buffer;
    }
    buffer.m_frame = ownFrame(frame);
    return buffer;
}

bool PixelBuffer::wrapsImageDirectly(const QImage &image)
{
    return !image.isNull() && formatOfImage(image.format()) != AV_PIX_FMT_NONE;
}

PixelBuffer PixelBuffer::fromImage(const QImage &source)
{
    PixelBuffer buffer;
    if (source.isNull())
        return buffer;
    QImage image = wrapsImageDirectly(source) ? source : source.convertToFormat(QImage::Format_ARGB32);
    // The frame's buffer holds a shallow copy of the image; freeing the buffer gives it up.
    auto *keeper = new QImage(image);
    AVBufferRef *ref = av_buffer_create(
        const_cast<uint8_t *>(keeper->constBits()), size_t(keeper->sizeInBytes()),
        [](void *opaque, uint8_t *) { delete static_cast<QImage *>(opaque); }, keeper,
        AV_BUFFER_FLAG_READONLY);
    if (!ref) {
        delete keeper;
        return buffer;
    }
    AVFrame *frame = av_frame_alloc();
    frame->buf[0] = ref;
    frame->data[0] = ref->data;
    frame->linesize[0] = int(keeper->bytesPerLine());
    frame->width = keeper->width();
    frame->height = keeper->height();
    frame->format = formatOfImage(keeper->format());
    buffer.m_frame = ownFrame(frame);
    return buffer;
}

PixelBuffer PixelBuffer::fromFrame(const AVFrame *source)
{
    PixelBuffer buffer;
    if (!source || source->width <= 0 || source->height <= 0)
        return buffer;
    AVFrame *frame = av_frame_alloc();
    if (av_frame_ref(frame, source) < 0) {
        av_frame_free(&frame);
        return buffer;
    }
    buffer.m_frame = ownFrame(frame);
    return buffer;
}

int PixelBuffer::width() const { return m_frame ? m_frame->width : 0; }
int PixelBuffer::height() const { return m_frame ? m_frame->height : 0; }
AVPixelFormat PixelBuffer::format() const { return m_frame ? AVPixelFormat(m_frame->format) : AV_PIX_FMT_NONE; }

bool PixelBuffer::isSoleOwner() const
{
    if (!m_frame || m_frame.use_count() != 1)
        return false;
    for (AVBufferRef *buf : m_frame->buf)
        if (buf && !av_buffer_is_writable(buf))
            return false;
    // The last other holder let go with a release; its reads come before our writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

std::size_t PixelBuffer::byteSize() const
{
    std::size_t bytes = 0;
    if (m_frame)
        for (const AVBufferRef *buf : m_frame->buf)
            if (buf)
                bytes += buf->size;
    return bytes;
}

QImage PixelBuffer::toImage() const
{
    if (isNull())
        return {};
    if (format() == formatOfImage(QImage::Format_ARGB32) || format() == formatOfImage(QImage::Format_RGB32)) {
        const QImage::Format layout = format() == formatOfImage(QImage::Format_ARGB32) ? QImage::Format_ARGB32
                                                                                        : QImage::Format_RGB32;
        auto *keeper = new std::shared_ptr<AVFrame>(m_frame);
        return QImage(static_cast<const uchar *>(m_frame->data[0]), width(), height(), m_frame->linesize[0], layout,
                      [](void *opaque) { delete static_cast<std::shared_ptr<AVFrame> *>(opaque); }, keeper);
    }
    QImage image(width(), height(), QImage::Format_ARGB32);
    FrameScaler scaler;
    uint8_t *data[4] = {image.bits(), nullptr, nullptr, nullptr};
    int stride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (!scaler.scaleInto(*this, data, stride, image.width(), image.height(), formatOfImage(image.format()),
                          ScaleMode::Stretch))
        return {};
    return image;
}

} // namespace zv
