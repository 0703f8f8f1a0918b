/*
 * Converts a picture to another size and pixel format, in a new buffer or in memory of the caller.
 * scale() gets the buffer and tags the result; scaleInto() does the work: it places the picture
 * with fitRect(), paints the bars black, and then either runs the direct BGRX loop or libswscale.
 * The libswscale context and the colour settings last given to it are kept between calls, so an
 * unchanged stream of frames pays for the setup once.
 */
#include "platform/media/FrameScaler.h"

#include "platform/media/FramePool.h"
#include "platform/media/LibAv.h"
#include "platform/media/YuvConversion.h"

#include <cmath>

namespace zv {
namespace {

// Asking for three components keeps grey formats out, which carry no RGB flag either but have no
// chroma.
bool isYuv(AVPixelFormat format)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    return desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
}

// 32-bit blue-green-red in memory order, the layout of screen grabs and of Qt's 32-bit images.
bool isBgrx(AVPixelFormat format) { return format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_BGR0; }

bool hasSubsampledChroma(AVPixelFormat format)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    return desc && (desc->log2_chroma_w || desc->log2_chroma_h);
}

// Pointers to pixel (x, y) in every plane of an image of the given format.
void offsetPlanes(AVPixelFormat format, uint8_t *const data[4], const int stride[4], int x, int y,
                  uint8_t *out[4])
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 4; ++plane) {
        out[plane] = data[plane];
        if (!data[plane])
            continue;
        // Looks for the first component stored in this plane, which tells whether the plane is
        // subsampled and how far apart its pixels lie. A plane without a component keeps its start
        // address.
        int comp = 0;
        while (comp < desc->nb_components && desc->comp[comp].plane != plane)
            ++comp;
        if (comp == desc->nb_components)
            continue;
        // Outside RGB, components 1 and 2 are the chroma and 0 and 3 are luma and alpha, which
        // have full resolution.
        const bool chroma = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && (comp == 1 || comp == 2);
        const int sx = chroma ? desc->log2_chroma_w : 0;
        const int sy = chroma ? desc->log2_chroma_h : 0;
        // For pixel (10, 6) of YUV420P, a chroma plane moves by 6 >> 1 = 3 rows and 10 >> 1 = 5
        // bytes. In NV12 the shared chroma plane has a step of 2, so it moves by 3 rows and 10
        // bytes.
        out[plane] = data[plane] + ptrdiff_t(y >> sy) * stride[plane] + ptrdiff_t(x >> sx) * desc->comp[comp].step;
    }
}

void fillBlack(uint8_t *const data[4], const int stride[4], int width, int height, AVPixelFormat format)
{
    ptrdiff_t lines[4] = {stride[0], stride[1], stride[2], stride[3]};
    uint8_t *planes[4] = {data[0], data[1], data[2], data[3]};
    av_image_fill_black(planes, lines, format, isYuv(format) ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG, width,
                        height);
    // av_image_fill_black leaves alpha at 0 for packed RGB formats with alpha; black must be opaque.
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    // Only packed 8-bit RGB with alpha in plane 0 needs the second pass. BGR0 has no alpha flag
    // and is left as it is.
    if ((desc->flags & AV_PIX_FMT_FLAG_ALPHA) && (desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components == 4
        && desc->comp[3].plane == 0 && desc->comp[3].depth == 8) {
        for (int y = 0; y < height; ++y) {
            // The row pointer starts at the alpha byte of the first pixel: for BGRA the offset is
            // 3 and the step 4, so bytes 3, 7, 11 and so on become 255.
            uint8_t *row = data[0] + ptrdiff_t(y) * stride[0] + desc->comp[3].offset;
            for (int x = 0; x < width; ++x)
                row[ptrdiff_t(x) * desc->comp[3].step] = 255;
        }
    }
}

} // namespace

SourceColours sourceColoursOf(const AVFrame *frame)
{
    if (!isYuv(AVPixelFormat(frame->format)))
        return {SWS_CS_ITU601, 1};
    const AVPixelFormat format = AVPixelFormat(frame->format);
    // The YUVJ formats mean full range by themselves, whatever color_range says.
    const bool fullByFormat = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
    return {frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601,
            frame->color_range == AVCOL_RANGE_JPEG || fullByFormat ? 1 : 0};
}

FrameScaler::~FrameScaler() { sws_freeContext(m_context); }

QRect FrameScaler::fitRect(QSize picture, QSize frame, bool evenAligned)
{
    if (picture.isEmpty() || frame.isEmpty())
        return {};
    // The larger ratio decides, so that the picture fits both ways. 1920x1080 in 1280x1024 gives
    // max(1.5, 1.05) = 1.5, so it is drawn at 1280x720 with y = (1024 - 720) / 2 = 152.
    const float s = std::max(float(picture.width()) / float(frame.width()),
                             float(picture.height()) / float(frame.height()));
    // The lower bound keeps very thin pictures visible: 4000x1 in 100x100 has s = 40, and its
    // height would round to 0.
    int w = std::clamp(int(std::lround(picture.width() / s)), 1, frame.width());
    int h = std::clamp(int(std::lround(picture.height() / s)), 1, frame.height());
    int x = int((frame.width() - w) * 0.5);
    int y = int((frame.height() - h) * 0.5);
    if (evenAligned) {
        // Clearing the lowest bit rounds down: a 640x362 picture in 640x480 would start at y = 59
        // and starts at 58. A side of 1 would become 0, hence the minimum of 2 below.
        x &= ~1;
        y &= ~1;
        w = std::max(2, w & ~1);
        h = std::max(2, h & ~1);
    }
    return QRect(x, y, w, h);
}

PixelBuffer FrameScaler::black(int width, int height, AVPixelFormat format)
{
    PixelBuffer buffer = PixelBuffer::allocate(width, height, format);
    if (!buffer.isNull()) {
        AVFrame *f = buffer.mutableFrame();
        fillBlack(f->data, f->linesize, width, height, format);
    }
    return buffer;
}

PixelBuffer FrameScaler::scale(const PixelBuffer &source, int width, int height, AVPixelFormat format,
                               ScaleMode mode, FramePool *pool)
{
    PixelBuffer out = pool ? pool->get(width, height, format) : PixelBuffer::allocate(width, height, format);
    if (out.isNull())
        return out;
    AVFrame *f = out.mutableFrame();
    if (!scaleInto(source, f->data, f->linesize, width, height, format, mode))
        return {};
    // scaleInto() sets libswscale up for BT.709 in limited range when the target is YUV, so the
    // tags here must name the same colours.
    if (isYuv(format))
        tagMovieColours(out);
    return out;
}

void FrameScaler::tagMovieColours(PixelBuffer &buffer)
{
    if (AVFrame *f = buffer.mutableFrame()) {
        f->colorspace = AVCOL_SPC_BT709;
        f->color_primaries = AVCOL_PRI_BT709;
        f->color_trc = AVCOL_TRC_BT709;
        f->color_range = AVCOL_RANGE_MPEG;
    }
}

bool FrameScaler::scaleInto(const PixelBuffer &source, uint8_t *const data[4], const int stride[4], int width,
                            int height, AVPixelFormat format, ScaleMode mode)
{
    if (source.isNull() || width <= 0 || height <= 0)
        return false;
    QRect target(0, 0, width, height);
    if (mode == ScaleMode::Fit)
        target = fitRect(source.size(), QSize(width, height), hasSubsampledChroma(format));
    // Painted before the picture, which then covers its own part. A picture that fills the frame
    // skips this, as each pixel gets written anyway.
    if (target.size() != QSize(width, height))
        fillBlack(data, stride, width, height, format);

    const AVFrame *src = source.frame();
    const AVPixelFormat srcFormat = source.format();
    // The test compares the drawn size and not the frame's, so a picture that Fit merely centres
    // also takes this path. It returns before the cached context is touched.
    if (target.size() == source.size() && format == AV_PIX_FMT_YUV420P && isBgrx(srcFormat)) {
        uint8_t *planes[4];
        offsetPlanes(format, data, stride, target.x(), target.y(), planes);
        bgrxRowsToYuv420(src->data[0], src->linesize[0], src->width, src->height, 0, src->height, planes, stride);
        return true;
    }
    // Gives the same context back while sizes and formats stay as they were; otherwise it frees
    // the old one and sets up another.
    SwsContext *context = sws_getCachedContext(m_context, src->width, src->height, srcFormat, target.width(),
                                               target.height(), format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context)
        return false;
    if (context != m_context)
        m_colourKey[0] = -1;
    m_context = context;

    // Our movies are tagged BT.709; decoded frames say what they are, and untagged YUV is BT.601.
    const SourceColours colours = sourceColoursOf(src);
    const int srcSpace = colours.swsColourSpace;
    const int srcFull = colours.fullRange;
    // These must agree with tagMovieColours(): YUV is written as BT.709 in limited range, RGB in
    // full range.
    const int dstSpace = isYuv(format) ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int dstFull = isYuv(format) ? 0 : 1;
    const int key[4] = {srcSpace, srcFull, dstSpace, dstFull};
    // Setting the colours makes libswscale compute its tables again, so it is done only when one
    // of the four values differs from those last set.
    if (!std::equal(key, key + 4, m_colourKey)) {
        // Brightness 0, and contrast and saturation of 1.0 in 16.16 fixed point (1 << 16), leave
        // the picture unadjusted.
        sws_setColorspaceDetails(context, sws_getCoefficients(srcSpace), srcFull, sws_getCoefficients(dstSpace),
                                 dstFull, 0, 1 << 16, 1 << 16);
        std::copy(key, key + 4, m_colourKey);
    }

    uint8_t *planes[4];
    // libswscale knows nothing of the frame around the picture: it gets pointers to the target's
    // first pixel and the strides of the whole frame.
    offsetPlanes(format, data, stride, target.x(), target.y(), planes);
    const int status = sws_scale(context, src->data, src->linesize, 0, src->height, planes, stride);
    // sws_scale returns the number of rows written, so 0 counts as a failure like a negative code.
    return status > 0;
}

} // namespace zv
