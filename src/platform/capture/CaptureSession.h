#pragma once
// A running capture: one picture source (or none, for a sound-only session) and any number of sound
// inputs, mixed into one stereo stream. Frames and sound go out to two sinks: the preview and the
// recording. Either sink may be set, replaced or cleared at any time; once a setter returns, the
// replaced sink gets no further call.
//
// The mixed sound passes the session's channel volumes (0..1 per channel, applied before either sink
// sees it) and carries the average power of each channel (SoundBuffer::channelPowerDb), from which the
// recorder derives its level.
//
// Threading: setters, startRunning and stopRunning on the main thread. Sinks are called on the sources'
// threads; picture and sound calls may overlap, each kind arrives in order. The failure handler runs
// on the main queue, once per run, when a source is lost; that source delivers nothing more, and the
// owner decides what ends (stopRunning is still needed).
#include <QSize>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/capture/SoundMixer.h"
#include "platform/capture/SoundSource.h"
#include "platform/capture/VideoSource.h"

namespace zv {

class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    virtual void captureVideo(const VideoFrame &) {}
    virtual void captureSound(const SoundBuffer &) {}
};

class CaptureSession {
public:
    CaptureSession();
    ~CaptureSession();
    CaptureSession(const CaptureSession &) = delete;
    CaptureSession &operator=(const CaptureSession &) = delete;

    // Inputs, before startRunning. The video source is opened here; its error is returned and the
    // source is not kept.
    MaybeError setVideoSource(std::unique_ptr<VideoSource> source);
    void addSoundSource(std::unique_ptr<SoundSource> source);
    VideoSource *videoSource() const { return m_video.get(); }
    std::size_t soundSourceCount() const { return m_sounds.size(); }

    void setPreviewSink(std::shared_ptr<CaptureSink> sink);
    void setRecordingSink(std::shared_ptr<CaptureSink> sink);
    void setFailureHandler(std::function<void(const Error &)> handler);

    // Starts every source. A sound input that cannot be opened is left out (logged, and kept in
    // soundErrors() until the next start): the picture and the other inputs run without it.
    void startRunning(double fps);
    const std::vector<Error> &soundErrors() const { return m_soundErrors; }
    void stopRunning();
    bool isRunning() const { return m_running; }

    // Channels of the mixed sound: 2 with sound inputs (once running: inputs that started), 0 without.
    int soundChannelCount() const { return m_sounds.empty() ? 0 : SoundMixer::kChannels; }
    // Clamped to 0..1; an index at or past the count does nothing.
    void setVolume(int channel, float volume);
    float volume(int channel) const;

private:
    struct Core;
    std::shared_ptr<Core> m_core;  // what the source threads touch; outlives a late callback
    std::unique_ptr<VideoSource> m_video;
    std::vector<std::unique_ptr<SoundSource>> m_sounds; // once running: the ones that started
    std::vector<Error> m_soundErrors;
    bool m_running = false;
    double m_fps = 0;
};

} // namespace zv
