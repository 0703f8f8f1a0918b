/*
 * Plays PCM by handing the playback stream a callback that passes each output buffer on to the
 * block in the slot. The constructor only checks whether the format can be used, and start derives
 * the stream format again. The callback holds a bare pointer to the player, so the stream has to
 * end before the members it uses. The frame count runs on across stop and start.
 */
#include "audio/AudioUnitPlayer.h"

#include "platform/core/Error.h"
#include "platform/sound/AudioPlaybackStream.h"

#include <QDebug>

#include <chrono>
#include <cmath>

namespace zv {

namespace {

// On false, out may be partly filled and must not be used. A fractional rate is rounded to the
// nearest whole number.
bool streamFormat(const PcmFormat &f, AudioStreamFormat *out)
{
    if (!f.invalidReason().isEmpty() || f.channels > 32)
        return false;
    out->rate = static_cast<std::uint32_t>(std::lround(f.sampleRate));
    out->channels = static_cast<std::uint32_t>(f.channels);
    switch (f.bitsPerChannel) {
    case 16: out->sample = SampleFormat::Int16; return true;
    case 24: out->sample = SampleFormat::Int24; return true;
    case 32: out->sample = SampleFormat::Int32; return true;
    default: return false;
    }
}

} // namespace

AudioUnitPlayer::AudioUnitPlayer(double sampleRate, int channels, int bitsPerChannel, int /*packetsPerBuffer*/)
    : m_format{sampleRate, channels, bitsPerChannel}
    , m_stream(std::make_unique<AudioPlaybackStream>())
{
    AudioStreamFormat format;
    m_formatUsable = streamFormat(m_format, &format);
    if (!m_formatUsable)
        qWarning().noquote() << QStringLiteral("AudioUnitSetProperty eror with status:%1")
                                    .arg(m_format.invalidReason().isEmpty() ? QStringLiteral("more than 32 channels")
                                                                            : m_format.invalidReason());
}

// The explicit reset matters because m_framesRendered is declared after m_stream: by default it
// would be destroyed first, while a render call could still be using it.
AudioUnitPlayer::~AudioUnitPlayer()
{
    // After the stream is gone no render call runs, so the slot and its blocks may go.
    m_stream.reset();
}

bool AudioUnitPlayer::start()
{
    if (!m_formatUsable)
        return false;
    // A running stream keeps the callback it has; the call just reports success.
    if (m_stream->isRunning())
        return true;
    AudioStreamFormat format;
    streamFormat(m_format, &format);
    const std::uint32_t bytesPerFrame = std::uint32_t(m_format.bytesPerFrame());
    const std::uint32_t channels = std::uint32_t(m_format.channels);
    const bool started = m_stream->start(QString(), format, [this, bytesPerFrame, channels](void *out, std::size_t frames, double) {
        PcmBufferList list;
        // One interleaved buffer carries all channels, its size given in bytes: 512 frames of
        // 16-bit stereo at 4 bytes a frame make 2048.
        list.buffers[0] = {channels, std::uint32_t(frames * bytesPerFrame), out};
        std::uint32_t flags = 0;
        // The stamp holds the frames rendered before this buffer, so the count is raised only
        // after the block has run: 0 for the first buffer, 512 for the next if the first had 512
        // frames. The second value is the steady clock in nanoseconds.
        const RenderTimeStamp stamp{double(m_framesRendered.load(std::memory_order_relaxed)),
                                    std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                      std::chrono::steady_clock::now().time_since_epoch())
                                                      .count())};
        m_slot.render(this, &flags, &stamp, 0, std::uint32_t(frames), &list);
        m_framesRendered.fetch_add(frames, std::memory_order_relaxed);
    });
    if (!started) {
        const auto &error = m_stream->lastError();
        qWarning().noquote() << "AudioOutputUnitStart failed" << (error ? error->toString() : QString());
    }
    return started;
}

bool AudioUnitPlayer::stop()
{
    m_stream->stop();
    return true;
}

} // namespace zv
