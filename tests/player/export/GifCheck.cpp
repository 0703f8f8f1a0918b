/*
 * Reads GIF files back and scores pictures against each other. readGif goes over a file twice:
 * once as raw bytes, for the loop count and the transparency flags, and once through libav, for
 * the decoded pictures and the packet delays. For similarity, each picture becomes a plane of one
 * number per pixel, and SSIM is averaged over windows of two such planes. The luma score and the
 * channel scores share that path and differ in the function that maps a pixel to a number.
 */
#include "GifCheck.h"

#include "platform/media/LibAv.h"

#include <QFile>

namespace zv::test {

using namespace media;

namespace {

// Walks the blocks of a GIF file and counts the graphic control blocks with the transparent-colour flag.
int countTransparentFrames(const QByteArray &bytes)
{
    // Reading past the end gives 0, so a truncated file ends the walk instead of reading outside
    // the array.
    const auto at = [&](qsizetype i) { return i < bytes.size() ? uint8_t(bytes[i]) : uint8_t(0); };
    // Each sub-block is a length byte and that many data bytes, and a zero length ends the chain.
    // The bytes 2, a, b, 0 at index i move it to i + 3, and i + 4 is returned.
    const auto skipSubBlocks = [&](qsizetype i) {
        while (i < bytes.size() && at(i) != 0)
            i += at(i) + 1;
        return i + 1;
    };
    // The top bit says whether a table follows; the low three bits n give 2^(n+1) colours of three
    // bytes, so 0xF7 means 3 * 256 = 768 bytes.
    const auto tableSize = [](uint8_t packed) { return (packed & 0x80) ? 3 * (2 << (packed & 7)) : 0; };
    int count = 0;
    qsizetype i = 13 + tableSize(at(10)); // header, screen descriptor, global colour table
    while (i < bytes.size()) {
        const uint8_t kind = at(i);
        if (kind == 0x21) {
            if (at(i + 1) == 0xF9 && (at(i + 3) & 1))
                ++count;
            i = skipSubBlocks(i + 2);
        } else if (kind == 0x2C) {
            i = skipSubBlocks(i + 10 + tableSize(at(i + 9)) + 1); // descriptor, local table, LZW code size
        } else {
            break; // the trailer, or damage
        }
    }
    return count;
}

} // namespace

GifFile readGif(const QString &path)
{
    GifFile gif;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // The 11-character identifier is followed by a sub-block of size 3: the id 1, then the
        // count with its low byte first. A stored 0 means looping for ever, so absence needs a
        // value of its own.
        const int at = bytes.indexOf("NETSCAPE2.0");
        if (at >= 0 && at + 15 < bytes.size() && bytes[at + 11] == 3 && bytes[at + 12] == 1)
            gif.loopCount = uint8_t(bytes[at + 13]) | (uint8_t(bytes[at + 14]) << 8);
        gif.transparentFrames = countTransparentFrames(bytes);
    }
    Error error;
    InputPtr input = openInput(path, &error);
    if (!input)
        return gif;
    AVStream *stream = input->streams[0];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    avcodec_open2(decoder.get(), codec, nullptr);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    SwsPtr scaler;
    auto take = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            QImage image(frame->width, frame->height, QImage::Format_RGB32);
            // sws_getCachedContext either returns the old context or frees it and makes another,
            // so the pointer is released first to keep the scaler from freeing it a second time.
            scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                              frame->width, frame->height, AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr));
            uint8_t *data[4] = {image.bits()};
            const int stride[4] = {int(image.bytesPerLine())};
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, data, stride);
            gif.frames.push_back(image);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        gif.delays.push_back(int(av_rescale_q(packet->duration, stream->time_base, AVRational{1, 100})));
        avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        take();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    take();
    return gif;
}

namespace {

// One value per pixel, from each pixel's colour.
std::vector<double> plane(const QImage &image, double (*value)(QRgb))
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<double> out(size_t(rgb.width()) * rgb.height());
    for (int row = 0; row < rgb.height(); ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(row));
        for (int x = 0; x < rgb.width(); ++x)
            out[size_t(row) * rgb.width() + x] = value(line[x]);
    }
    return out;
}

// Windows step by 4 and so overlap by half: a width of 16 gives left edges 0, 4 and 8. Columns or
// rows left over after the last full window are not scored, and a picture under 8 pixels on a side
// scores 0.
double planeSsim(const std::vector<double> &x, const std::vector<double> &y, int w, int h)
{
    const double c1 = 6.5025, c2 = 58.5225; // (0.01 * 255)^2, (0.03 * 255)^2
    double total = 0;
    int windows = 0;
    for (int top = 0; top + 8 <= h; top += 4) {
        for (int left = 0; left + 8 <= w; left += 4) {
            double mx = 0, my = 0, vx = 0, vy = 0, cov = 0;
            for (int r = top; r < top + 8; ++r)
                for (int c = left; c < left + 8; ++c) {
                    mx += x[size_t(r) * w + c];
                    my += y[size_t(r) * w + c];
                }
            mx /= 64;
            my /= 64;
            for (int r = top; r < top + 8; ++r)
                for (int c = left; c < left + 8; ++c) {
                    const double dx = x[size_t(r) * w + c] - mx, dy = y[size_t(r) * w + c] - my;
                    vx += dx * dx;
                    vy += dy * dy;
                    cov += dx * dy;
                }
            vx /= 63;
            vy /= 63;
            cov /= 63;
            // The constants keep the division defined for flat windows: two equal flat windows
            // have no variance and score 1.
            total += ((2 * mx * my + c1) * (2 * cov + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2));
            ++windows;
        }
    }
    return windows ? total / windows : 0;
}

double channelSsim(const QImage &a, const QImage &b, double (*value)(QRgb))
{
    // Two null images have equal sizes, hence the separate test. A mismatch scores 0 rather than
    // reading outside the smaller plane.
    if (a.size() != b.size() || a.isNull())
        return 0;
    return planeSsim(plane(a, value), plane(b, value), a.width(), a.height());
}

} // namespace

double ssim(const QImage &a, const QImage &b)
{
    return channelSsim(a, b, [](QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); });
}

RgbSsim ssimRgb(const QImage &a, const QImage &b)
{
    return {channelSsim(a, b, [](QRgb c) { return double(qRed(c)); }),
            channelSsim(a, b, [](QRgb c) { return double(qGreen(c)); }),
            channelSsim(a, b, [](QRgb c) { return double(qBlue(c)); })};
}

} // namespace zv::test
