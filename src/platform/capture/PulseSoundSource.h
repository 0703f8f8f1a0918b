#pragma once
// Sound-input back end: one record stream of the sound layer on a PulseAudio source, by its device uid
// (a microphone, the monitor of an output, the program's aggregate input), in the format the capture
// session mixes (48000 Hz stereo float). The stream's timestamps are on the clock of captureNow, so its
// buffers line up with the picture. A source that goes away ends the stream with kCaptureDeviceLost.
#include <memory>

#include "platform/capture/SoundSource.h"

namespace zv {

class AudioRecordStream;

class PulseSoundSource final : public SoundSource {
public:
    // name: the input's description, for what its failures tell the user.
    explicit PulseSoundSource(QString uid, QString name = {});
    ~PulseSoundSource() override;

    QString name() const override { return m_uid; }
    MaybeError start(SoundHandler onSound, FailureHandler onFailure) override;
    void stop() override;

private:
    QString m_uid;
    QString m_name;
    std::unique_ptr<AudioRecordStream> m_stream;
};

} // namespace zv
