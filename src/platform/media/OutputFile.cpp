#include "platform/media/OutputFile.h"

namespace zv::media {

std::unique_ptr<OutputFile> OutputFile::open(const QString &path, const char *format, Layout layout, Error *error)
{
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->m_path = path;
    file->m_layout = layout;
    const QByteArray name = path.toUtf8();
    int status = avformat_alloc_output_context2(&file->m_context, nullptr, format, name.constData());
    if (status < 0 || !file->m_context) {
        if (error)
            *error = avError("MovieWriter", "avformat_alloc_output_context2", status);
        return nullptr;
    }
    status = avio_open(&file->m_context->pb, name.constData(), AVIO_FLAG_WRITE);
    if (status < 0) {
        if (error) {
            *error = avError("MovieWriter", "avio_open", status);
            error->message += QStringLiteral(" (%1)").arg(path);
        }
        return nullptr;
    }
    return file;
}

OutputFile::~OutputFile()
{
    if (!m_context)
        return;
    if (m_started && !m_finished)
        av_write_trailer(m_context);
    avio_closep(&m_context->pb);
    avformat_free_context(m_context);
}

AVStream *OutputFile::addStream(const AVCodecContext *encoder, Error *error)
{
    AVStream *stream = avformat_new_stream(m_context, nullptr);
    int status = stream ? avcodec_parameters_from_context(stream->codecpar, encoder) : AVERROR(ENOMEM);
    if (status < 0) {
        if (error)
            *error = avError("MovieWriter", "avcodec_parameters_from_context", status);
        return nullptr;
    }
    stream->time_base = encoder->time_base;
    if (encoder->codec_type == AVMEDIA_TYPE_VIDEO)
        stream->avg_frame_rate = encoder->framerate;
    return stream;
}

AVStream *OutputFile::addStream(const AVStream *copyOf, Error *error)
{
    AVStream *stream = avformat_new_stream(m_context, nullptr);
    int status = stream ? avcodec_parameters_copy(stream->codecpar, copyOf->codecpar) : AVERROR(ENOMEM);
    if (status < 0) {
        if (error)
            *error = avError("MovieWriter", "avcodec_parameters_copy", status);
        return nullptr;
    }
    stream->codecpar->codec_tag = 0;
    stream->time_base = copyOf->time_base;
    stream->avg_frame_rate = copyOf->avg_frame_rate;
    stream->disposition = copyOf->disposition;
    return stream;
}

MaybeError OutputFile::start()
{
    AVDictionary *options = nullptr;
    switch (m_layout) {
    case Layout::Fragmented:
    {
        bool hasVideo = false, hasSound = false;
        for (unsigned i = 0; i < m_context->nb_streams; ++i) {
            hasVideo |= m_context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
            hasSound |= m_context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        }
        // Picture: a fragment at every key frame. Sound alone has nothing but key frames, so it is cut
        // every second instead.
        QByteArray flags = hasVideo ? "frag_keyframe+empty_moov+default_base_moof" : "empty_moov+default_base_moof";
        // With sound, the index goes out with the first fragment: only then does it know the encoder's
        // priming samples, which start before zero and which its edit list hides. Written up front, the
        // muxer would shift every track by that delay instead (the picture 21 ms behind the sound at
        // 48 kHz). A picture alone starts at zero, so its index is written (and a full disk found) at once.
        if (hasSound)
            flags += "+delay_moov";
        av_dict_set(&options, "movflags", flags.constData(), 0);
        if (!hasVideo)
            av_dict_set(&options, "frag_duration", "1000000", 0);
    }
        // Hand every finished fragment to the kernel at once, so that it survives a killed process.
        av_dict_set(&options, "flush_packets", "1", 0);
        break;
    case Layout::FastStart:
        av_dict_set(&options, "movflags", "faststart", 0);
        break;
    case Layout::Plain:
        break;
    }
    const int status = avformat_write_header(m_context, &options);
    av_dict_free(&options);
    if (status < 0)
        return avError("MovieWriter", "avformat_write_header", status);
    m_started = true;
    return std::nullopt;
}

MaybeError OutputFile::write(AVPacket *packet, AVStream *stream, AVRational from)
{
    av_packet_rescale_ts(packet, from, stream->time_base);
    packet->stream_index = stream->index;
    const int status = av_interleaved_write_frame(m_context, packet);
    av_packet_unref(packet);
    if (status < 0)
        return avError("MovieWriter", "av_interleaved_write_frame", status);
    return std::nullopt;
}

MaybeError OutputFile::finish()
{
    if (m_finished)
        return std::nullopt;
    m_finished = true;
    int status = m_started ? av_write_trailer(m_context) : 0;
    const int closeStatus = avio_closep(&m_context->pb);
    if (status >= 0 && closeStatus < 0)
        status = closeStatus;
    if (status < 0)
        return avError("MovieWriter", "av_write_trailer", status);
    return std::nullopt;
}

} // namespace zv::media
