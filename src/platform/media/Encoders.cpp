/*
 * Turns pictures and PCM sound into H.264 and AAC packets with FFmpeg. In both encoders create()
 * opens the codec, encode() converts the input, sends it and drains the finished packets into the
 * sink, and flush() comes last, since the codec takes no input after it. Picture times come
 * straight from the caller's seconds. Sound times are counted in samples: input passes through the
 * resampler into a fifo, from which encodeQueued() cuts frames of the codec's size, while
 * m_nextPts and m_encodedPts count what enters and leaves the fifo.
 */
#include "platform/media/Encoders.h"

#include <cmath>
#include <vector>

namespace zv::media {
namespace {
// 90000 ticks a second: a frame of 1/30 s lasts exactly 3000.
constexpr AVRational kVideoTimeBase{1, 90000};
}

std::unique_ptr<VideoEncoder> VideoEncoder::create(const VideoSettings &settings, Error *error)
{
    // YUV 4:2:0 halves the colour planes in both directions, so odd sizes are rounded down to
    // even: 1921 becomes 1920. A size of 1 becomes 0 and is refused below.
    const int width = settings.width & ~1, height = settings.height & ~1;
    if (width < 2 || height < 2 || settings.fps <= 0) {
        if (error)
            *error = Error(QStringLiteral("MovieWriter"), AVERROR(EINVAL),
                           QStringLiteral("invalid video size %1x%2 or rate").arg(settings.width).arg(settings.height));
        return nullptr;
    }
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        if (error)
            *error = Error(QStringLiteral("MovieWriter"), AVERROR_ENCODER_NOT_FOUND, QStringLiteral("libx264 missing"));
        return nullptr;
    }
    std::unique_ptr<VideoEncoder> encoder(new VideoEncoder);
    encoder->m_codec.reset(avcodec_alloc_context3(codec));
    encoder->m_packet.reset(av_packet_alloc());
    AVCodecContext *c = encoder->m_codec.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = kVideoTimeBase;
    // Finds a fraction with a denominator of at most 100000: 29.97 becomes 2997/100.
    c->framerate = av_d2q(settings.fps, 100000);
    c->bit_rate = settings.bitRate;
    c->gop_size = settings.keyFrameInterval;
    // These four only label the stream, so that a player knows how to turn it back into RGB; they
    // don't change any pixel.
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    // Puts the parameter sets into the codec's extradata, where MP4-like containers expect them,
    // rather than in front of the key frames.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!settings.bFrames)
        c->max_b_frames = 0;
    // The encoder reads its private options when it is opened, so they have to be set before
    // avcodec_open2().
    av_opt_set(c->priv_data, "preset", settings.preset.toUtf8().constData(), 0);
    if (!settings.bFrames)
        av_opt_set(c->priv_data, "x264-params", "bframes=0", 0);
    const int status = avcodec_open2(c, codec, nullptr);
    if (status < 0) {
        if (error)
            *error = avError("MovieWriter", "avcodec_open2 libx264", status);
        return nullptr;
    }
    return encoder;
}

MaybeError VideoEncoder::encode(const PixelBuffer &frame, double seconds, ScaleMode mode, const PacketSink &sink)
{
    if (frame.isNull())
        return std::nullopt;
    const std::int64_t pts = std::llround(seconds * kVideoTimeBase.den);
    // m_lastPts starts at INT64_MIN, so the first frame passes at any time. Two times that round
    // to the same tick count as equal, and the second frame is dropped.
    if (pts <= m_lastPts)
        return std::nullopt;
    PixelBuffer picture = frame;
    if (frame.size() != size() || frame.format() != m_codec->pix_fmt)
        picture = m_scaler.scale(frame, m_codec->width, m_codec->height, m_codec->pix_fmt, mode);
    if (picture.isNull())
        return Error(QStringLiteral("MovieWriter"), AVERROR(EINVAL), QStringLiteral("cannot convert the frame"));
    FramePtr input(av_frame_alloc());
    // Takes a reference to the pixels instead of copying them. The time and type set below belong
    // to this AVFrame alone and leave the picture's own frame as it was.
    av_frame_ref(input.get(), picture.frame());
    input->pts = pts;
    // Leaves the choice of I, P or B to the encoder; a type carried over from the source would be
    // taken as a demand.
    input->pict_type = AV_PICTURE_TYPE_NONE;
    const int status = avcodec_send_frame(m_codec.get(), input.get());
    if (status < 0)
        return avError("MovieWriter", "avcodec_send_frame", status);
    // Updated only once the codec has accepted the frame, so a failed send does not block a later
    // frame with the same time.
    m_lastPts = pts;
    ++m_frames;
    return drain(sink);
}

// A null frame tells the codec that the input has ended, after which drain() gets the delayed
// packets. AVERROR_EOF means it was told before, so a second flush is no error.
MaybeError VideoEncoder::flush(const PacketSink &sink)
{
    const int status = avcodec_send_frame(m_codec.get(), nullptr);
    if (status < 0 && status != AVERROR_EOF)
        return avError("MovieWriter", "avcodec_send_frame", status);
    return drain(sink);
}

// Reads until the codec wants more input (EAGAIN) or has nothing left after a flush (EOF).
// Emptying it after every send keeps the next avcodec_send_frame() from being refused with EAGAIN.
// An error from the sink ends the loop at once.
MaybeError VideoEncoder::drain(const PacketSink &sink)
{
    for (;;) {
        const int status = avcodec_receive_packet(m_codec.get(), m_packet.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return std::nullopt;
        if (status < 0)
            return avError("MovieWriter", "avcodec_receive_packet", status);
        if (auto error = sink(m_packet.get()))
            return error;
    }
}

std::unique_ptr<SoundEncoder> SoundEncoder::create(const SoundSettings &settings, Error *error)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("aac");
    if (!codec || settings.sampleRate <= 0 || settings.channels <= 0 || settings.channels > 8) {
        if (error)
            *error = Error(QStringLiteral("MovieWriter"), AVERROR(EINVAL), QStringLiteral("no AAC encoder for these settings"));
        return nullptr;
    }
    std::unique_ptr<SoundEncoder> encoder(new SoundEncoder);
    encoder->m_codec.reset(avcodec_alloc_context3(codec));
    encoder->m_packet.reset(av_packet_alloc());
    AVCodecContext *c = encoder->m_codec.get();
    // Planar float is the sample format FFmpeg's AAC encoder takes; configure() has the resampler
    // deliver it.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = settings.sampleRate;
    av_channel_layout_default(&c->ch_layout, settings.channels);
    c->bit_rate = settings.bitRate;
    // One tick is one sample, so timestamps are plain sample counts.
    c->time_base = AVRational{1, settings.sampleRate};
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int status = avcodec_open2(c, codec, nullptr);
    if (status < 0) {
        if (error)
            *error = avError("MovieWriter", "avcodec_open2 aac", status);
        return nullptr;
    }
    // frame_size is known only after the codec is open. With AAC's usual 1024 samples the fifo
    // starts with room for 4096, and it grows by itself when more is written.
    encoder->m_fifo.reset(av_audio_fifo_alloc(c->sample_fmt, settings.channels, c->frame_size * 4));
    return encoder;
}

// Makes sure the resampler fits the input and keeps it while the input format stays the same,
// because it carries samples over from one piece to the next. On failure the previous resampler
// and its remembered format stay in place.
MaybeError SoundEncoder::configure(SampleFormat format, int rate, int channels)
{
    if (m_resampler && format == m_inFormat && rate == m_inRate && channels == m_inChannels)
        return std::nullopt;
    AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
    switch (format) {
    case SampleFormat::UInt8: inFormat = AV_SAMPLE_FMT_U8; break;
    case SampleFormat::Int16: inFormat = AV_SAMPLE_FMT_S16; break;
    case SampleFormat::Int32: inFormat = AV_SAMPLE_FMT_S32; break;
    case SampleFormat::Float32: inFormat = AV_SAMPLE_FMT_FLT; break;
    case SampleFormat::Int24: break; // the resampler has no packed 24-bit input
    }
    // Int24 leaves inFormat at NONE and is refused here together with impossible rates and channel
    // counts.
    if (inFormat == AV_SAMPLE_FMT_NONE || rate <= 0 || channels <= 0 || channels > 64)
        return Error(QStringLiteral("MovieWriter"), AVERROR(EINVAL), QStringLiteral("invalid sound format"));
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, channels);
    SwrContext *swr = nullptr;
    int status = swr_alloc_set_opts2(&swr, &m_codec->ch_layout, m_codec->sample_fmt, m_codec->sample_rate, &inLayout,
                                     inFormat, rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    // Resampling even at equal rates: the drift compensation of encode() stretches the sound through it.
    if (status >= 0)
        status = av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0);
    if (status >= 0)
        status = swr_init(swr);
    if (status < 0) {
        // Accepts a null context too, which is what a failed allocation leaves.
        swr_free(&swr);
        return avError("MovieWriter", "swr_init", status);
    }
    m_resampler.reset(swr);
    m_inFormat = format;
    m_inRate = rate;
    m_inChannels = channels;
    return std::nullopt;
}

// Writes zeros straight into the fifo and moves m_nextPts along, so the count still matches what
// was queued. The number of frames must not be negative. It goes in blocks of at most 48000:
// 100000 frames are written as 48000, 48000 and 4000.
MaybeError SoundEncoder::pushSilence(std::int64_t frames)
{
    const int channels = m_codec->ch_layout.nb_channels;
    std::vector<float> zeros(size_t(std::min<std::int64_t>(frames, 48000)), 0.0f);
    // The fifo only reads from the planes, so one block of zeros can serve every channel.
    std::vector<void *> planes(size_t(channels), zeros.data());
    while (frames > 0) {
        const int n = int(std::min<std::int64_t>(frames, std::int64_t(zeros.size())));
        if (av_audio_fifo_write(m_fifo.get(), planes.data(), n) < n)
            return Error(QStringLiteral("MovieWriter"), AVERROR(ENOMEM), QStringLiteral("sound queue full"));
        frames -= n;
        m_nextPts += n;
    }
    return std::nullopt;
}

MaybeError SoundEncoder::encode(const void *samples, int frames, SampleFormat format, int rate, int channels,
                                double seconds, const PacketSink &sink)
{
    if (!samples || frames <= 0)
        return std::nullopt;
    if (auto error = configure(format, rate, channels))
        return error;
    const int outRate = m_codec->sample_rate;
    const std::int64_t startPts = std::llround(seconds * outRate);
    // The first piece sets both counters, so the sound starts at its own time and not at 0.
    if (m_nextPts == INT64_MIN) {
        m_nextPts = m_encodedPts = startPts;
    } else {
        // Where this piece's first sample comes out, after what the resampler still holds, against
        // where its time puts it.
        const std::int64_t drift = startPts - (m_nextPts + swr_get_delay(m_resampler.get(), outRate));
        const std::int64_t hard = std::llround(kHardDrift * outRate);
        if (drift > hard) {
            // Input was lost upstream: keep the sound in step with the picture.
            if (auto error = pushSilence(drift))
                return error;
        } else if (drift < -hard || (m_cutting && drift < 0)) {
            // The times stepped back: what was written already covers the front of this piece. The whole
            // overlap goes, over as many pieces as it takes.
            m_cutting = true;
            // Converts the overlap to input frames, rounded up so that none of it remains: 5000
            // samples at 48000 Hz are 4593.75 frames at 44100 Hz, so 4594 are skipped.
            const std::int64_t skip = (-drift * rate + outRate - 1) / outRate;
            // The whole piece lies in the overlap. m_cutting stays true, so the next piece is cut
            // too, even if its overlap is then below the hard limit.
            if (skip >= frames)
                return std::nullopt;
            // Interleaved samples: 4594 frames of 16-bit stereo are 4594 * 2 * 2 = 18376 bytes.
            samples = static_cast<const std::uint8_t *>(samples) + std::size_t(skip) * bytesPerSample(format) * std::size_t(channels);
            frames -= int(skip);
            m_cutting = false;
        } else {
            m_cutting = false;
            // A clock drifting against the picture's: stretch or squeeze the sound smoothly (by at most
            // kMaxStretch, no step, no click) so that it catches up within about kFollowDrift seconds.
            const std::int64_t distance = std::max<std::int64_t>(std::llround(kFollowDrift * outRate), std::llround(double(std::abs(drift)) / kMaxStretch));
            // Replaces the compensation of the piece before, so the correction follows the newest
            // drift; a drift of 0 ends it.
            swr_set_compensation(m_resampler.get(), int(drift), int(distance));
        }
    }
    // An upper bound that includes the samples the resampler holds. It has to be asked after the
    // compensation is set, which changes it.
    const int capacity = int(swr_get_out_samples(m_resampler.get(), frames));
    FramePtr converted(av_frame_alloc());
    converted->format = m_codec->sample_fmt;
    converted->sample_rate = outRate;
    av_channel_layout_copy(&converted->ch_layout, &m_codec->ch_layout);
    // av_frame_get_buffer() refuses a frame of 0 samples.
    converted->nb_samples = std::max(capacity, 1);
    int status = av_frame_get_buffer(converted.get(), 0);
    if (status < 0)
        return avError("MovieWriter", "av_frame_get_buffer", status);
    // Interleaved input has a single plane, whatever the channel count.
    const uint8_t *in[1] = {static_cast<const uint8_t *>(samples)};
    const int produced = swr_convert(m_resampler.get(), converted->extended_data, converted->nb_samples, in, frames);
    if (produced < 0)
        return avError("MovieWriter", "swr_convert", produced);
    if (produced > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(converted->extended_data), produced) < produced)
        return Error(QStringLiteral("MovieWriter"), AVERROR(ENOMEM), QStringLiteral("sound queue full"));
    // Counts only what came out. Samples still in the resampler enter the next drift through
    // swr_get_delay().
    m_nextPts += produced;
    return encodeQueued(false, sink);
}

// The codec takes frames of exactly frame_size samples, except for the last, which may be shorter.
// With 2500 queued and a size of 1024, two frames go out and 452 samples wait; with all set they
// follow as a short third frame, so only flush() asks for that.
MaybeError SoundEncoder::encodeQueued(bool all, const PacketSink &sink)
{
    const int frameSize = m_codec->frame_size;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int n = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
        FramePtr frame(av_frame_alloc());
        frame->format = m_codec->sample_fmt;
        frame->sample_rate = m_codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &m_codec->ch_layout);
        frame->nb_samples = n;
        int status = av_frame_get_buffer(frame.get(), 0);
        if (status < 0)
            return avError("MovieWriter", "av_frame_get_buffer", status);
        av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(frame->extended_data), n);
        // The frame's time is the position of its first sample, so frames follow each other
        // without a gap.
        frame->pts = m_encodedPts;
        m_encodedPts += n;
        status = avcodec_send_frame(m_codec.get(), frame.get());
        if (status < 0)
            return avError("MovieWriter", "avcodec_send_frame aac", status);
        if (auto error = drain(sink))
            return error;
    }
    return std::nullopt;
}

// Empties the stages in the order the sound passes them: resampler, fifo, codec. Ending the
// codec's input earlier would lose the samples still waiting before it.
MaybeError SoundEncoder::flush(const PacketSink &sink)
{
    if (m_resampler) {
        // What the resampler still holds.
        FramePtr rest(av_frame_alloc());
        rest->format = m_codec->sample_fmt;
        rest->sample_rate = m_codec->sample_rate;
        av_channel_layout_copy(&rest->ch_layout, &m_codec->ch_layout);
        rest->nb_samples = 4096;
        if (av_frame_get_buffer(rest.get(), 0) >= 0) {
            // Null input tells the resampler to give out its held samples without waiting for
            // more.
            const int produced = swr_convert(m_resampler.get(), rest->extended_data, rest->nb_samples, nullptr, 0);
            if (produced > 0)
                av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(rest->extended_data), produced);
        }
    }
    if (auto error = encodeQueued(true, sink))
        return error;
    const int status = avcodec_send_frame(m_codec.get(), nullptr);
    if (status < 0 && status != AVERROR_EOF)
        return avError("MovieWriter", "avcodec_send_frame aac", status);
    return drain(sink);
}

// Works like VideoEncoder::drain(), with packet times counted in samples.
MaybeError SoundEncoder::drain(const PacketSink &sink)
{
    for (;;) {
        const int status = avcodec_receive_packet(m_codec.get(), m_packet.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return std::nullopt;
        if (status < 0)
            return avError("MovieWriter", "avcodec_receive_packet aac", status);
        if (auto error = sink(m_packet.get()))
            return error;
    }
}

} // namespace zv::media
