#include "platform/media/Remux.h"

#include "platform/media/FileOps.h"
#include "platform/media/LibAv.h"
#include "platform/media/OutputFile.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

struct Source {
    media::InputPtr input;
    AVStream *stream = nullptr;
    AVStream *out = nullptr;
    media::PacketPtr next{av_packet_alloc()};
    bool hasNext = false;
    bool done = false;
    double limit = -1;
    double length = 0;
    double start = 0;
    int64_t read = 0;
    double frameSeconds = 0;
};

double seconds(int64_t ts, AVRational tb) { return ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(tb); }

// Reads the next packet of the source's stream; false at its end. Errors other than the end of file are
// reported, so a broken file is not mistaken for a short one.
MaybeError advance(Source &s)
{
    s.hasNext = false;
    if (s.done)
        return std::nullopt;
    for (;;) {
        const int status = av_read_frame(s.input.get(), s.next.get());
        if (status == AVERROR_EOF) {
            s.done = true;
            // The index promised more samples than the file holds: it was cut short.
            if (s.stream->nb_frames > 0 && s.read < s.stream->nb_frames)
                return Error(QStringLiteral("Remux"), AVERROR_INVALIDDATA,
                             QStringLiteral("%1: the file ends after %2 of its %3 samples").arg(QString::fromUtf8(s.input->url)).arg(s.read).arg(s.stream->nb_frames));
            return std::nullopt;
        }
        if (status < 0)
            return media::avError("Remux", "av_read_frame", status);
        if (s.next->stream_index != s.stream->index) {
            av_packet_unref(s.next.get());
            continue;
        }
        ++s.read;
        if (s.next->flags & AV_PKT_FLAG_CORRUPT)
            return Error(QStringLiteral("Remux"), AVERROR_INVALIDDATA, QStringLiteral("%1: damaged sample").arg(QString::fromUtf8(s.input->url)));
        const int64_t ts = s.next->pts != AV_NOPTS_VALUE ? s.next->pts : s.next->dts;
        if (s.limit > 0 && seconds(ts, s.stream->time_base) - s.start >= s.limit) {
            av_packet_unref(s.next.get());
            s.done = true;
            return std::nullopt;
        }
        // A fragmented recording read back gives its samples no duration. The muxer takes each one's from
        // the next sample, but the last one's from the packet: without it, a picture held still until the
        // stop would be stretched by however the muxer guesses (up to a second), so it lasts one frame of
        // the rate it was written at (the writer says it; a probed file's headers may).
        if (s.next->duration <= 0 && s.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const AVRational rate = s.stream->r_frame_rate;
            if (s.frameSeconds > 0)
                s.next->duration = std::max<int64_t>(1, std::llround(s.frameSeconds / av_q2d(s.stream->time_base)));
            else if (rate.num > 0 && rate.den > 0)
                s.next->duration = av_rescale_q(1, av_inv_q(rate), s.stream->time_base);
        }

        s.hasNext = true;
        return std::nullopt;
    }
}

MaybeError writeAll(std::vector<Source> &sources, media::OutputFile &out, double total,
                    const std::function<void(double)> &progress)
{
    for (Source &s : sources)
        if (auto error = advance(s))
            return error;
    double reported = 0;
    for (;;) {
        Source *pick = nullptr;
        double pickTime = 0;
        for (Source &s : sources) {
            if (!s.hasNext)
                continue;
            const double t = seconds(s.next->dts != AV_NOPTS_VALUE ? s.next->dts : s.next->pts, s.stream->time_base);
            if (!pick || t < pickTime) {
                pick = &s;
                pickTime = t;
            }
        }
        if (!pick)
            return std::nullopt;
        const double end = seconds(pick->next->pts, pick->stream->time_base) - pick->start
                           + seconds(pick->next->duration, pick->stream->time_base);
        if (auto error = out.write(pick->next.get(), pick->out, pick->stream->time_base))
            return error;
        if (progress && total > 0) {
            const double fraction = std::clamp(end / total, 0.0, 1.0);
            if (fraction > reported) {
                reported = fraction;
                progress(fraction);
            }
        }
        if (auto error = advance(*pick))
            return error;
    }
}

} // namespace

MaybeError remuxTracks(const std::vector<RemuxTrack> &tracks, const QString &outPath, const RemuxOptions &options)
{
    std::vector<Source> sources(tracks.size());
    double total = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        Error error;
        Source &s = sources[i];
        // Packets are copied as they are. For a picture the container's headers say all the new file
        // needs, and probing would decode a frame (its time and memory); a sound's probing is cheap and
        // gives the muxer the codec's frame size, which the headers leave out.
        s.input = media::openInput(tracks[i].path, &error,
                                   tracks[i].kind == RemuxTrack::Kind::Video ? media::Probe::Headers : media::Probe::Decode);
        if (!s.input)
            return error;
        const AVMediaType type = tracks[i].kind == RemuxTrack::Kind::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
        const int index = av_find_best_stream(s.input.get(), type, -1, -1, nullptr, 0);
        for (unsigned k = 0; k < s.input->nb_streams; ++k)
            s.input->streams[k]->discard = AVDISCARD_ALL;
        if (index < 0)
            return Error(QStringLiteral("Remux"), index,
                         QStringLiteral("%1 has no %2 stream").arg(tracks[i].path,
                             type == AVMEDIA_TYPE_VIDEO ? QStringLiteral("video") : QStringLiteral("sound")));
        s.stream = s.input->streams[index];
        s.stream->discard = AVDISCARD_DEFAULT;
        s.limit = tracks[i].maxSeconds;
        s.frameSeconds = tracks[i].frameSeconds;
        s.start = s.stream->start_time != AV_NOPTS_VALUE ? std::max(0.0, seconds(s.stream->start_time, s.stream->time_base)) : 0;
        s.length = s.stream->duration > 0 ? seconds(s.stream->duration, s.stream->time_base)
                                          : double(std::max<int64_t>(s.input->duration, 0)) / AV_TIME_BASE;
        if (s.limit > 0)
            s.length = std::min(s.length, s.limit);
        total = std::max(total, s.length);
    }

    const QString temp = files::uniqueSibling(outPath);
    if (temp.isEmpty())
        return Error(QStringLiteral("Remux"), AVERROR(EACCES), QStringLiteral("cannot create a file beside %1").arg(outPath));
    MaybeError result;
    {
        Error error;
        auto out = media::OutputFile::open(temp, options.format,
                                           options.fastStart ? media::OutputFile::Layout::FastStart
                                                             : media::OutputFile::Layout::Plain, &error);
        if (!out) {
            result = error;
        } else {
            for (Source &s : sources) {
                s.out = out->addStream(s.stream, &error);
                if (!s.out) {
                    result = error;
                    break;
                }
            }
            if (!result)
                result = out->start();
            if (!result)
                result = writeAll(sources, *out, total, options.progress);
            if (auto finished = out->finish(); !result)
                result = finished;
        }
    }
    if (!result)
        result = files::replace(temp, outPath);
    if (result)
        QFile::remove(temp);
    return result;
}

} // namespace zv
