/*
 * Turns still images into a GIF through libavfilter, libavcodec and libavformat. setGifURL opens a
 * temporary file; the first image then fixes the picture size and builds the filter graph, encoder
 * and file header. From there an image goes through the palette filters, the encoder and the muxer
 * within its own add call, as far as those stages release it. saveWithComplention flushes the
 * stages in the same order and renames the result. Once an error is stored, later images are
 * ignored and the save reports it.
 */
#include "player/gif/GifConversion.h"

#include "platform/core/Strings.h"
#include "platform/media/FileOps.h"
#include "platform/media/LibAv.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <deque>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zv {

using namespace media;

namespace {
constexpr AVRational kCentiseconds{1, 100};
// One copy of the picture makes the palette and the other is drawn with it. stats_mode=single
// yields a palette per frame instead of one at the end of the stream, and new=1 makes paletteuse
// take up each new one; the two settings depend on each other.
const char *const kGraph = "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];[b][p]paletteuse=new=1";

// These failures are told in the user's words as they are.
Error gifError(const QString &message) { return Error(QStringLiteral("GifConversion"), 1, message, message); }
} // namespace

// Holds the state of one output file. The graph owns source and sink, and output owns stream, so
// those three pointers are not freed on their own.
struct GifConversion::Destination {
    QString tempPath;
    AVFormatContext *output = nullptr;
    AVStream *stream = nullptr;
    CodecPtr encoder;
    AVFilterGraph *graph = nullptr;
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;
    FramePtr filtered{av_frame_alloc()};
    PacketPtr packet{av_packet_alloc()};
    QSize size;
    double elapsed = 0;   // seconds of all frames added so far
    int64_t lastPts = -1; // centiseconds
    int64_t lastDelay = 0;
    std::deque<int64_t> delays; // of the frames not yet written, in order
    bool headerWritten = false;

    // Also the clean-up after a failure at any stage, so members may still be null. The file is
    // closed before its context is freed, because avformat_free_context does not close it, and
    // removed last. An empty tempPath means the file is to stay.
    ~Destination()
    {
        avfilter_graph_free(&graph);
        if (output) {
            if (output->pb)
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
        if (!tempPath.isEmpty())
            QFile::remove(tempPath);
    }

    // Runs once, at the first image, because the filters, the encoder and the GIF header all need
    // the frame size.
    MaybeError start(QSize frameSize, int64_t loopCount)
    {
        size = frameSize;
        graph = avfilter_graph_alloc();
        const QByteArray sourceArgs = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
                                          .arg(size.width()).arg(size.height()).arg(int(AV_PIX_FMT_RGB32)).toLatin1();
        int status = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", sourceArgs.constData(),
                                                  nullptr, graph);
        if (status < 0)
            return avError("GifConversion", "avfilter_graph_create_filter(buffer)", status);
        status = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph);
        if (status < 0)
            return avError("GifConversion", "avfilter_graph_create_filter(buffersink)", status);
        // The names are seen from outside the graph text: the buffer's open output feeds the
        // text's unlabelled input, "in", and its unlabelled output, "out", feeds the sink.
        AVFilterInOut *outputs = avfilter_inout_alloc();
        AVFilterInOut *inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        status = avfilter_graph_parse_ptr(graph, kGraph, &inputs, &outputs, nullptr);
        // Parsing may leave unlinked entries in either list, on failure too, so both are freed
        // before the status is looked at.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (status < 0)
            return avError("GifConversion", "avfilter_graph_parse_ptr", status);
        if ((status = avfilter_graph_config(graph, nullptr)) < 0)
            return avError("GifConversion", "avfilter_graph_config", status);

        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
        if (!codec)
            return gifError(localized("No GIF encoder is available."));
        encoder.reset(avcodec_alloc_context3(codec));
        encoder->width = size.width();
        encoder->height = size.height();
        encoder->pix_fmt = AV_PIX_FMT_PAL8;
        encoder->time_base = kCentiseconds;
        // Each frame has a palette of its own, so a pixel's index says nothing about the previous frame:
        // no cropping to the changed area and no transparency for unchanged pixels.
        av_opt_set_int(encoder->priv_data, "gifflags", 0, 0);
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((status = avcodec_open2(encoder.get(), codec, nullptr)) < 0)
            return avError("GifConversion", "avcodec_open2", status);
        stream = avformat_new_stream(output, nullptr);
        if (!stream)
            return gifError(localized("The GIF stream cannot be made."));
        stream->time_base = kCentiseconds;
        avcodec_parameters_from_context(stream->codecpar, encoder.get());
        AVDictionary *options = nullptr;
        // The muxer takes its loop option while writing the header, so the loop count is fixed
        // from here on.
        av_dict_set_int(&options, "loop", loopCount, 0);
        status = avformat_write_header(output, &options);
        av_dict_free(&options);
        if (status < 0)
            return avError("GifConversion", "avformat_write_header", status);
        headerWritten = true;
        return std::nullopt;
    }

    // Empties the encoder. EAGAIN means it wants another frame and EOF that it is flushed; both
    // are normal ends.
    MaybeError writePackets()
    {
        for (;;) {
            const int got = avcodec_receive_packet(encoder.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return std::nullopt;
            if (got < 0)
                return avError("GifConversion", "avcodec_receive_packet", got);
            packet->stream_index = stream->index;
            // Packets come out in frame order, so the front delay belongs to this one. It is set
            // before the rescaling below, which converts durations as well as timestamps.
            if (!delays.empty()) {
                packet->duration = delays.front();
                delays.pop_front();
            }
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            const int written = av_interleaved_write_frame(output, packet.get());
            if (written < 0)
                return avError("GifConversion", "av_interleaved_write_frame", written);
        }
    }

    // Moves what the filters have finished through the encoder into the file.
    MaybeError drainFilters()
    {
        for (;;) {
            const int got = av_buffersink_get_frame(sink, filtered.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return std::nullopt;
            if (got < 0)
                return avError("GifConversion", "av_buffersink_get_frame", got);
            // The encoder keeps its own reference, so the frame can be released at once and reused
            // for the next one.
            const int sent = avcodec_send_frame(encoder.get(), filtered.get());
            av_frame_unref(filtered.get());
            if (sent < 0)
                return avError("GifConversion", "avcodec_send_frame", sent);
            if (MaybeError error = writePackets())
                return error;
        }
    }

    MaybeError add(const QImage &image, double delay)
    {
        QImage picture = image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Both accepted formats hold native-endian 32-bit pixels, the layout of AV_PIX_FMT_RGB32.
        if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
            picture = picture.convertToFormat(QImage::Format_RGB32);
        FramePtr frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_RGB32;
        frame->width = size.width();
        frame->height = size.height();
        if (const int status = av_frame_get_buffer(frame.get(), 0); status < 0)
            return avError("GifConversion", "av_frame_get_buffer", status);
        // Rows are copied one by one because the two buffers may pad their lines differently; 4 is
        // the bytes per pixel.
        av_image_copy_plane(frame->data[0], frame->linesize[0], picture.constBits(), int(picture.bytesPerLine()),
                            size.width() * 4, size.height());
        // The frame starts where the running total of delays stands, in whole hundredths.
        const int64_t pts = std::max(lastPts + 1, int64_t(std::llround(elapsed * 100)));
        // With delays of 1/12 s the total reaches 8.33, 16.67 and 25 hundredths, so frames start
        // at 0, 8 and 17 and last 8, 9 and 8: rounding errors do not build up. For a zero delay
        // the two maxima still give a length of 1 and a start later than the previous frame's.
        elapsed += delay;
        lastDelay = std::max<int64_t>(1, std::llround(elapsed * 100) - pts);
        lastPts = pts;
        // Queued before the frame is sent, since draining may write its packet within this same
        // call.
        delays.push_back(lastDelay);
        frame->pts = pts;
        const int status = av_buffersrc_add_frame_flags(source, frame.get(), 0);
        if (status < 0)
            return avError("GifConversion", "av_buffersrc_add_frame", status);
        return drainFilters();
    }

    MaybeError finish()
    {
        // A null frame marks the end of input. The filters must be emptied before the encoder gets
        // its own null frame, after which it accepts no more pictures.
        int status = av_buffersrc_add_frame_flags(source, nullptr, 0);
        if (status < 0)
            return avError("GifConversion", "av_buffersrc_add_frame", status);
        if (MaybeError error = drainFilters())
            return error;
        avcodec_send_frame(encoder.get(), nullptr);
        if (MaybeError error = writePackets())
            return error;
        // The last frame has no successor to measure its delay against.
        av_opt_set_int(output->priv_data, "final_delay", lastDelay, 0);
        if ((status = av_write_trailer(output)) < 0)
            return avError("GifConversion", "av_write_trailer", status);
        // Closing writes out buffered bytes, so a late write error shows up here, before the
        // rename. It also nulls pb, which keeps the destructor from closing it again.
        if ((status = avio_closep(&output->pb)) < 0)
            return avError("GifConversion", "avio_close", status);
        return std::nullopt;
    }
};

GifConversion::GifConversion() = default;
// Defined here, where Destination is complete, as unique_ptr needs to delete it. Dropping an
// unsaved conversion removes its temporary file.
GifConversion::~GifConversion() = default;

void GifConversion::fail(const Error &error)
{
    // The first error wins, as later ones may just follow from it.
    if (!m_error)
        m_error = error;
}

MaybeError GifConversion::setGifURL(const QString &path)
{
    m_path = path;
    // Starting anew discards an unfinished conversion together with its temporary file.
    m_destination.reset();
    m_error.reset();
    m_added = 0;
    if (path.isEmpty()) {
        fail(gifError(localized("No file was chosen for the GIF.")));
        return m_error;
    }
    auto destination = std::make_unique<Destination>();
    destination->tempPath = files::uniqueSibling(path);
    if (destination->tempPath.isEmpty()) {
        fail(gifError(localized("Cannot write into %1: %2").arg(QFileInfo(path).absolutePath(),
                                                                 QString::fromLocal8Bit(std::strerror(errno)))));
        return m_error;
    }
    const QByteArray local = QFile::encodeName(destination->tempPath);
    int status = avformat_alloc_output_context2(&destination->output, nullptr, "gif", local.constData());
    if (status >= 0)
        status = avio_open(&destination->output->pb, local.constData(), AVIO_FLAG_WRITE);
    if (status < 0) {
        fail(avError("GifConversion", "avio_open", status));
        return m_error;
    }
    m_destination = std::move(destination);
    return std::nullopt;
}

void GifConversion::addImageToGif(const QImage &image, std::optional<double> delay)
{
    if (image.isNull() || !m_destination || m_error)
        return;
    if (!m_destination->headerWritten) {
        if (MaybeError error = m_destination->start(image.size(), m_loopCount)) {
            fail(*error);
            return;
        }
    }
    if (MaybeError error = m_destination->add(image, delay.value_or(kDefaultDelay)))
        fail(*error);
    else
        ++m_added;
}

void GifConversion::saveWithComplention(std::function<void(const MaybeError &error)> block)
{
    // If setGifURL failed there is no destination but an error is stored, so both branches are
    // skipped and that error reaches the block.
    if (m_destination && !m_error) {
        if (!m_destination->headerWritten)
            fail(gifError(localized("No frame could be taken from the movie.")));
        else if (MaybeError error = m_destination->finish())
            fail(*error);
        else if (std::rename(QFile::encodeName(m_destination->tempPath).constData(), QFile::encodeName(m_path).constData()) != 0)
            fail(gifError(localized("Cannot write %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)))));
        else
            m_destination->tempPath.clear(); // it is the GIF now
    } else if (!m_destination && !m_error) {
        fail(gifError(localized("No GIF file was set up.")));
    }
    // Done before the block runs, so on failure the temporary file is already closed and removed
    // by then. A second save without a new setGifURL reports an error.
    m_destination.reset();
    if (block)
        block(m_error);
}

} // namespace zv
