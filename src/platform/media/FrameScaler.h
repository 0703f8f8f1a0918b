#pragma once
// Scaling and pixel-format conversion of PixelBuffers (libswscale), with the two ways of fitting a picture
// into a frame of another size that the encoders offer.
//
// A same-size conversion of 32-bit BGRX/BGRA into YUV 4:2:0 (every image on its way to the encoder)
// takes the faster loop of YuvConversion.h; everything else goes through libswscale.
//
// A FrameScaler keeps the conversion context of its last use, so that a stream of frames of one size is
// converted without setting up anew. It is not thread-safe: give every thread its own scaler.
#include "platform/media/PixelBuffer.h"

#include <QRect>

struct SwsContext;

namespace zv {

class FramePool;

// How the YUV of a frame is read into RGB: BT.709 when it is tagged so (the program's movies are), BT.601
// otherwise (untagged YUV, and any other tag), full or limited range as tagged; RGB sources are full range.
// The SWS_CS_* value and libswscale's range flag (1 full, 0 limited).
struct SourceColours {
    int swsColourSpace;
    int fullRange;
};
SourceColours sourceColoursOf(const AVFrame *frame);

enum class ScaleMode {
    Stretch, // the picture covers the whole frame, its aspect ratio changed as needed
    Fit,     // the picture keeps its aspect ratio, centred, enlarged or reduced to touch two sides;
             // the rest of the frame is black
};

class FrameScaler {
public:
    FrameScaler() = default;
    ~FrameScaler();
    FrameScaler(const FrameScaler &) = delete;
    FrameScaler &operator=(const FrameScaler &) = delete;

    // A new buffer of width x height in the given format holding the source; null on failure (a null
    // source, a format FFmpeg cannot convert). With a pool, the buffer's memory comes from it.
    PixelBuffer scale(const PixelBuffer &source, int width, int height, AVPixelFormat format, ScaleMode mode,
                      FramePool *pool = nullptr);
    // The same into memory the caller owns.
    bool scaleInto(const PixelBuffer &source, uint8_t *const data[4], const int stride[4], int width,
                   int height, AVPixelFormat format, ScaleMode mode);

    // Tags a YUV buffer with the colours our movies carry (BT.709, limited range), as scale() does.
    static void tagMovieColours(PixelBuffer &buffer);
    // A black frame (limited-range black for YUV formats).
    static PixelBuffer black(int width, int height, AVPixelFormat format);
    // Where Fit draws a picture of size `picture` inside `frame`: scale s = the larger of the two side
    // ratios (single precision), drawn size = the picture's size / s rounded, centred. For formats with
    // subsampled chroma, origin and size are made even so that luma and chroma cover the same pixels.
    static QRect fitRect(QSize picture, QSize frame, bool evenAligned);

private:
    SwsContext *m_context = nullptr;
    int m_colourKey[4] = {-1, -1, -1, -1};
};

} // namespace zv
