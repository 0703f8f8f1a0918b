/*
 * Records one PulseAudio source through an AudioRecordStream and passes its sound on as
 * SoundBuffers. start ends any earlier stream, wraps the caller's handlers in adapters and keeps
 * the new stream only if it starts. stop ends and drops it, and does nothing when there is none,
 * so start and the destructor call it unconditionally.
 */
#include "platform/capture/PulseSoundSource.h"

#include "platform/capture/SoundMixer.h"
#include "platform/core/Strings.h"
#include "platform/sound/AudioRecordStream.h"
#include "platform/sound/AudioSystem.h"

namespace zv {

PulseSoundSource::PulseSoundSource(QString uid, QString name) : m_uid(std::move(uid)), m_name(std::move(name)) {}

PulseSoundSource::~PulseSoundSource()
{
    stop();
}

MaybeError PulseSoundSource::start(SoundHandler onSound, FailureHandler onFailure)
{
    stop();
    m_stream = std::make_unique<AudioRecordStream>();
    AudioStreamFormat format;
    format.sample = SampleFormat::Float32;
    format.rate = SoundMixer::kRate;
    format.channels = SoundMixer::kChannels;
    // Copied so that the failure adapter does not reach into this object. An input without a name
    // is shown to the user by its uid.
    const QString uid = m_uid;
    const QString name = m_name.isEmpty() ? m_uid : m_name;
    // The program's aggregate input hears its sub-devices through loopbacks: its sound was captured that
    // much earlier than it arrives.
    const double delay = AudioSystem::shared().inputDelay(m_uid);
    auto frames = [onSound, delay](const void *data, std::size_t count, double timestamp) {
        SoundBuffer b;
        b.channels = SoundMixer::kChannels;
        b.sampleRate = SoundMixer::kRate;
        b.time = timestamp - delay;
        const float *f = static_cast<const float *>(data);
        // count is in frames, not floats: 480 stereo frames copy 960 values. The copy frees the
        // buffer from the stream's own memory.
        b.samples.assign(f, f + count * std::size_t(SoundMixer::kChannels));
        onSound(b);
    };
    auto failure = [onFailure, uid, name](const Error &e) {
        Error lost = captureError(kCaptureDeviceLost, QStringLiteral("Sound input %1 ended: %2").arg(uid, e.message));
        lost.userText = localized("The sound input “%1” stopped.").arg(name);
        onFailure(lost);
    };
    // A recording lines its sound up with the picture by these times: they must be the settled ones.
    if (!m_stream->start(m_uid, format, frames, failure, 0.04, true)) {
        // Fetched before the reset, which destroys the stream that holds the reason.
        const MaybeError why = m_stream->lastError();
        m_stream.reset();
        Error error = captureError(kCaptureDeviceUnavailable, QStringLiteral("Sound input %1 cannot be recorded: %2")
                                                                 .arg(m_uid, why ? why->message : QString()));
        error.userText = localized("The sound input “%1” cannot be recorded.").arg(name);
        return error;
    }
    return std::nullopt;
}

void PulseSoundSource::stop()
{
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
}

} // namespace zv
