/*
 * Pulls packets from a demuxer, feeds them to one decoder and hands out the decoded frames with
 * their times in seconds. open() fixes the stream and the decoder that the other methods rely on,
 * all kept in the shared State. readVideo() and readSound() both go through next(), which leaves a
 * frame in State for them to convert and release. A failure kept in m_error makes further reads
 * fail until seek() clears it.
 */
#include "platform/media/MediaReader.h"

#include "platform/media/LibAv.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

namespace zv {

struct MediaReader::State {
    media::InputPtr input;
    media::CodecPtr codec;
    media::PacketPtr packet{av_packet_alloc()};
    media::FramePtr frame{av_frame_alloc()};
    media::SwrPtr resampler;
    // Borrowed from input, which owns it, so it is valid only while input stays open.
    AVStream *stream = nullptr;
    // Set once the decoder has been sent the null packet; next() then reads no more packets until
    // a seek.
    bool flushed = false;
    bool sought = false;
    MediaReader::Damage damage = MediaReader::Damage::Fails;
    // Packets of the chosen stream read so far, compared with the container's own count when the
    // file ends.
    int64_t read = 0;
};

MediaReader::MediaReader() : d(std::make_unique<State>()) {}
MediaReader::~MediaReader() = default;

std::unique_ptr<MediaReader> MediaReader::open(const QString &path, Kind kind, Error *error, Damage damage)
{
    std::unique_ptr<MediaReader> reader(new MediaReader);
    State &s = *reader->d;
    s.damage = damage;
    s.input = media::openInput(path, error);
    if (!s.input)
        return nullptr;
    const AVMediaType type = kind == Kind::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    const AVCodec *decoder = nullptr;
    const int index = av_find_best_stream(s.input.get(), type, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) {
        if (error)
            *error = Error(QStringLiteral("MediaReader"), index,
                           QStringLiteral("%1 has no %2 stream").arg(path, kind == Kind::Video ? QStringLiteral("video") : QStringLiteral("sound")));
        return nullptr;
    }
    // Asks the demuxer to drop the packets of the other streams; next() still checks the index of
    // those it gets.
    for (unsigned k = 0; k < s.input->nb_streams; ++k)
        s.input->streams[k]->discard = int(k) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    s.stream = s.input->streams[index];
    s.codec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(s.codec.get(), s.stream->codecpar);
    s.codec->thread_count = 0; // as many as the machine has
    s.codec->pkt_timebase = s.stream->time_base;
    const int status = avcodec_open2(s.codec.get(), decoder, nullptr);
    if (status < 0) {
        if (error)
            *error = media::avError("MediaReader", "avcodec_open2", status);
        return nullptr;
    }
    return reader;
}

// Asks the decoder for a frame first and reads a packet only when it answers EAGAIN, since one
// packet may yield no frame or several. Loops until there is a frame, the end or a failure.
MediaReader::Result MediaReader::next()
{
    State &s = *d;
    if (m_error)
        return Result::Failed;
    for (;;) {
        int status = avcodec_receive_frame(s.codec.get(), s.frame.get());
        if (status >= 0)
            return Result::Frame;
        if (status == AVERROR_EOF)
            return Result::End;
        if (status == AVERROR_INVALIDDATA && s.damage == Damage::PassedOver)
            continue; // the damaged picture is dropped; the decoder asks for the next packet
        if (status != AVERROR(EAGAIN)) {
            m_error = media::avError("MediaReader", "avcodec_receive_frame", status);
            return Result::Failed;
        }
        if (s.flushed)
            return Result::End;
        status = av_read_frame(s.input.get(), s.packet.get());
        const bool passOver = s.damage == Damage::PassedOver;
        if (status == AVERROR_EOF || (status < 0 && passOver)) {
            // nb_frames is 0 when the count is unknown, so only a positive one is checked. With
            // 300 stated and 250 read, a strict reader fails here rather than reporting a normal
            // end.
            if (!passOver && !s.sought && s.stream->nb_frames > 0 && s.read < s.stream->nb_frames) {
                m_error = Error(QStringLiteral("MediaReader"), AVERROR_INVALIDDATA,
                                QStringLiteral("the file ends after %1 of its %2 samples").arg(s.read).arg(s.stream->nb_frames));
                return Result::Failed;
            }
            s.flushed = true;
            // A null packet starts draining: frames the decoder still holds, for reordering or in
            // its threads, come out before it reports AVERROR_EOF.
            avcodec_send_packet(s.codec.get(), nullptr);
            continue;
        }
        if (status < 0) {
            m_error = media::avError("MediaReader", "av_read_frame", status);
            return Result::Failed;
        }
        if (s.packet->stream_index == s.stream->index) {
            ++s.read;
            status = avcodec_send_packet(s.codec.get(), s.packet.get());
            if (status < 0 && status != AVERROR(EAGAIN) && !(passOver && status == AVERROR_INVALIDDATA)) {
                av_packet_unref(s.packet.get());
                m_error = media::avError("MediaReader", "avcodec_send_packet", status);
                return Result::Failed;
            }
        }
        av_packet_unref(s.packet.get());
    }
}

std::int64_t MediaReader::frameTime(const AVFrame *frame)
{
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

// A frame without a timestamp counts as 0 s; 45000 in a 1/90000 time base gives 0.5 s.
static double frameSeconds(const AVFrame *frame, AVRational tb)
{
    const int64_t ts = MediaReader::frameTime(frame);
    return ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(tb);
}

MaybeError MediaReader::seek(std::int64_t time)
{
    State &s = *d;
    const int status = av_seek_frame(s.input.get(), s.stream->index, time, AVSEEK_FLAG_BACKWARD);
    // Flushed after the demuxer has moved, so no frame from before the jump mixes with the new
    // ones. This also ends draining, which together with clearing flushed lets a reader that had
    // reached the end read again.
    avcodec_flush_buffers(s.codec.get());
    av_frame_unref(s.frame.get());
    s.flushed = false;
    s.sought = true;
    m_error.reset();
    if (status < 0)
        return media::avError("MediaReader", "av_seek_frame", status);
    return std::nullopt;
}

std::int64_t MediaReader::timeBaseNum() const { return d->stream->time_base.num; }
std::int64_t MediaReader::timeBaseDen() const { return d->stream->time_base.den; }

int MediaReader::rotation() const
{
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(d->stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (std::isnan(degrees))
        return 0;
    // The library's angle is counterclockwise, hence the minus. It is rounded to quarter turns,
    // and adding 4 keeps the remainder from being negative: 90 gives -1, then 3, so 270; -90 gives
    // 1, so 90.
    return ((int(std::lround(-degrees / 90)) % 4 + 4) % 4) * 90;
}

MediaReader::Result MediaReader::readVideo(PixelBuffer &frame, double &seconds)
{
    if (d->codec->codec_type != AVMEDIA_TYPE_VIDEO)
        return Result::Failed;
    const Result result = next();
    if (result == Result::Frame) {
        frame = PixelBuffer::fromFrame(d->frame.get());
        seconds = frameSeconds(d->frame.get(), d->stream->time_base);
        // Released only after both the picture and its time have been taken from it.
        av_frame_unref(d->frame.get());
    }
    return result;
}

MediaReader::Result MediaReader::readSound(std::vector<float> &interleaved, double &seconds)
{
    State &s = *d;
    if (s.codec->codec_type != AVMEDIA_TYPE_AUDIO)
        return Result::Failed;
    const Result result = next();
    if (result != Result::Frame)
        return result;
    AVFrame *f = s.frame.get();
    // Built from the first block and kept for later ones. It changes only the sample format, to
    // interleaved float, and keeps the rate, so 1024 samples in need room for 1024 out.
    if (!s.resampler) {
        SwrContext *swr = nullptr;
        int status = swr_alloc_set_opts2(&swr, &f->ch_layout, AV_SAMPLE_FMT_FLT, f->sample_rate, &f->ch_layout,
                                         AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        if (status >= 0)
            status = swr_init(swr);
        if (status < 0) {
            swr_free(&swr);
            m_error = media::avError("MediaReader", "swr_init", status);
            return Result::Failed;
        }
        s.resampler.reset(swr);
    }
    const int channels = f->ch_layout.nb_channels;
    // nb_samples counts per channel: 1024 samples of stereo take 2048 floats.
    interleaved.resize(size_t(f->nb_samples) * size_t(channels));
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(interleaved.data())};
    const int produced = swr_convert(s.resampler.get(), out, f->nb_samples, const_cast<const uint8_t **>(f->extended_data), f->nb_samples);
    interleaved.resize(size_t(std::max(produced, 0)) * size_t(channels));
    seconds = frameSeconds(f, s.stream->time_base);
    av_frame_unref(f);
    return Result::Frame;
}

double MediaReader::duration() const
{
    const AVStream *st = d->stream;
    if (st->duration > 0)
        return double(st->duration) * av_q2d(st->time_base);
    return d->input->duration > 0 ? double(d->input->duration) / AV_TIME_BASE : 0;
}
QSize MediaReader::size() const { return QSize(d->codec->width, d->codec->height); }
// A zero denominator means the rate is unknown and gives 0; 30000/1001 gives about 29.97.
double MediaReader::fps() const { return d->stream->avg_frame_rate.den ? av_q2d(d->stream->avg_frame_rate) : 0; }
int MediaReader::sampleRate() const { return d->codec->sample_rate; }
int MediaReader::channels() const { return d->codec->ch_layout.nb_channels; }

} // namespace zv
