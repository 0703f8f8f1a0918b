/*
 * Opens the file with full stream probing and copies what the demuxer knows into plain values, so
 * the returned MediaInfo stays usable after the input closes on return.
 */
#include "platform/media/MediaInfo.h"

#include "platform/media/LibAv.h"

namespace zv {

const StreamInfo *MediaInfo::first(StreamInfo::Kind kind) const
{
    for (const StreamInfo &s : streams)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

std::optional<MediaInfo> probeMedia(const QString &path, Error *error)
{
    media::InputPtr input = media::openInput(path, error);
    if (!input)
        return std::nullopt;
    MediaInfo info;
    info.format = QString::fromLatin1(input->iformat->name);
    if (const AVDictionaryEntry *brand = av_dict_get(input->metadata, "major_brand", nullptr, 0))
        info.brand = QString::fromLatin1(brand->value);
    // Counted in microseconds, so 2500000 becomes 2.5 s; an unknown length is a negative marker
    // value and becomes 0.
    info.duration = input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream *st = input->streams[i];
        const AVCodecParameters *par = st->codecpar;
        StreamInfo s;
        s.kind = par->codec_type == AVMEDIA_TYPE_VIDEO   ? StreamInfo::Kind::Video
                 : par->codec_type == AVMEDIA_TYPE_AUDIO ? StreamInfo::Kind::Sound
                                                         : StreamInfo::Kind::Other;
        s.codec = QString::fromLatin1(avcodec_get_name(par->codec_id));
        s.size = QSize(par->width, par->height);
        s.fps = st->avg_frame_rate.den ? av_q2d(st->avg_frame_rate) : 0;
        s.bitRate = par->bit_rate;
        s.sampleRate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        // Ticks times the time base: 180000 ticks of 1/90000 s give 2 s. The fallback needs
        // info.duration, which is why the container's length is worked out before this loop.
        s.duration = st->duration > 0 ? double(st->duration) * av_q2d(st->time_base) : info.duration;
        info.streams.push_back(s);
    }
    return info;
}

} // namespace zv
