#pragma once
// One picture in memory, reference-counted: copies of a PixelBuffer share the same pixels, and the
// pixels live as long as the last copy. It is what frames are carried in between the capture sources,
// the mirroring receiver's decoder, the encoder and the previews.
//
// The pixels are an FFmpeg frame (any pixel format FFmpeg knows, typically 32-bit BGRA from images and
// captures, or planar YUV 4:2:0 from a decoder). A PixelBuffer is not locked: once it has been handed on,
// nobody writes into it any more; readers on any thread may share it.
#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;

namespace zv {

class PixelBuffer {
public:
    PixelBuffer() = default;

    // New, uninitialised pixels of the given size and format (rows aligned for SIMD code).
    static PixelBuffer allocate(int width, int height, AVPixelFormat format);
    // The image's own pixels, without a copy, for the 32-bit layouts that FFmpeg reads as they are
    // (ARGB32 and RGB32 are BGRA/BGR0 in memory, RGBA8888, RGB888, Grayscale8); any other layout is
    // converted to ARGB32 first. The image's data is shared (Qt's implicit sharing), so the caller may
    // go on drawing into its QImage: that detaches and leaves these pixels untouched.
    static PixelBuffer fromImage(const QImage &image);
    // Whether fromImage takes the image's pixels without converting them.
    static bool wrapsImageDirectly(const QImage &image);
    // Another reference to a frame of FFmpeg's (a decoder's output, say); the frame itself is not kept.
    static PixelBuffer fromFrame(const AVFrame *frame);

    bool isNull() const { return !m_frame; }
    int width() const;
    int height() const;
    QSize size() const { return QSize(width(), height()); }
    AVPixelFormat format() const;
    const AVFrame *frame() const { return m_frame.get(); }
    // Writable access, only while the buffer has not been handed on (after allocate()), or again once
    // isSoleOwner() says that nobody else holds the pixels.
    AVFrame *mutableFrame() { return m_frame.get(); }
    // Whether this object is the last holder of the pixels: no copy of it and no other FFmpeg frame
    // refers to them any more (an encoder that was handed them has let go). A pool of buffers reuses
    // only those.
    bool isSoleOwner() const;
    // Bytes of pixel memory held (0 for a null buffer).
    std::size_t byteSize() const;

    // The picture as an image of its own (a null image for a null buffer): 32-bit BGRA and BGRX pixels
    // are shared without a copy, read-only (drawing into the image copies it first); other formats are
    // converted to ARGB32.
    QImage toImage() const;

private:
    std::shared_ptr<AVFrame> m_frame;
};

} // namespace zv
