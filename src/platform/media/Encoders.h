#pragma once
// The two encoders behind the writers: H.264 (libx264) for pictures and AAC (FFmpeg's native encoder)
// for sound. Each converts what it is given to its codec's format and hands finished packets to a sink.
// Not thread-safe; the writers call each encoder under a lock of its own.
#include "platform/media/FrameScaler.h"
#include "platform/media/LibAv.h"
#include "platform/media/MediaSettings.h"

#include <functional>

namespace zv::media {

// Receives one encoded packet (timestamps in the encoder's time base); the packet is the sink's to use.
using PacketSink = std::function<MaybeError(AVPacket *packet)>;

class VideoEncoder {
public:
    static std::unique_ptr<VideoEncoder> create(const VideoSettings &settings, Error *error);
    const AVCodecContext *context() const { return m_codec.get(); }
    QSize size() const { return QSize(m_codec->width, m_codec->height); }

    // Scales the frame to the codec's size when it has another size or format. A frame whose time is
    // not after the previous frame's is left out (the file needs rising times); that is not an error.
    MaybeError encode(const PixelBuffer &frame, double seconds, ScaleMode mode, const PacketSink &sink);
    MaybeError flush(const PacketSink &sink);
    std::int64_t framesEncoded() const { return m_frames; }

private:
    MaybeError drain(const PacketSink &sink);
    CodecPtr m_codec;
    PacketPtr m_packet;
    FrameScaler m_scaler;
    std::int64_t m_lastPts = INT64_MIN;
    std::int64_t m_frames = 0;
};

class SoundEncoder {
public:
    static std::unique_ptr<SoundEncoder> create(const SoundSettings &settings, Error *error);
    const AVCodecContext *context() const { return m_codec.get(); }

    // Interleaved PCM of any rate and channel count; `seconds` is the time of its first sample. Sound
    // continues sample by sample. Times that drift from the count (a sound card's clock against the
    // picture's) are followed by stretching or squeezing the sound through the resampler, smoothly and by
    // at most kMaxStretch; a gap of more than kHardDrift in the times (dropped input) is filled with silence, and
    // sound that overlaps what was written by more than that is cut, so that picture and sound stay
    // together.
    static constexpr double kHardDrift = 0.1;
    static constexpr double kFollowDrift = 1.0;
    static constexpr double kMaxStretch = 0.0075;
    MaybeError encode(const void *samples, int frames, SampleFormat format, int rate, int channels,
                      double seconds, const PacketSink &sink);
    MaybeError flush(const PacketSink &sink);

private:
    MaybeError configure(SampleFormat format, int rate, int channels);
    MaybeError pushSilence(std::int64_t frames);
    MaybeError encodeQueued(bool all, const PacketSink &sink);
    MaybeError drain(const PacketSink &sink);
    CodecPtr m_codec;
    PacketPtr m_packet;
    SwrPtr m_resampler;
    FifoPtr m_fifo;
    SampleFormat m_inFormat = SampleFormat::Float32;
    int m_inRate = 0;
    int m_inChannels = 0;
    std::int64_t m_nextPts = INT64_MIN; // in samples of the codec's rate: the next sample into the fifo
    std::int64_t m_encodedPts = 0;      // the first sample still in the fifo
    bool m_cutting = false;             // sound that overlaps what was written is being dropped
};

} // namespace zv::media
