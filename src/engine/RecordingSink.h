#pragma once
// The recording end of a capture session: writes what the session captures into one file, either a
// movie (H.264 picture with an optional AAC sound track, MovieWriter) or a sound file (AAC in M4A,
// AacFileWriter), through a RecordingTimeline that cuts pauses out of both tracks.
//
// A movie begins at its first picture: sound captured before it is dropped, sound that starts later is
// preceded by silence, so both tracks start together. A sound file begins when it is made.
//
// The writers block while they encode; the sink therefore hands picture and sound to a serial queue
// each, so the capture threads never wait on the encoder. When the picture queue is full (the encoder
// has fallen behind by 256 MB of pictures, three seconds of 1080p), a frame is dropped rather than the
// grabber held up.
//
// The recording ends by itself when the length limit is passed (the frame or sound beyond it is not
// written) or when the writer fails (a full disk): the end handler then runs once, on the main queue,
// with kMaximumDurationReached or the writer's error. finish() completes the file; it blocks, so it is
// called off the main thread.
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/RecordingTimeline.h"
#include "platform/capture/CaptureSession.h"
#include "platform/media/MediaSettings.h"
#include "platform/media/MediaTime.h"

namespace zv {

class MovieWriter;
class AacFileWriter;
class SerialQueue;

// Error domain and codes of the recording engine.
inline const QString kScreenRecorderErrorDomain = QStringLiteral("ScreenRecorder");
enum ScreenRecorderErrorCode {
    // The length limit was reached; the recording is complete (the capture framework's -11810).
    kMaximumDurationReached = -11810,
    kRecordingNotStarted = -11800,
};
bool isMaximumDurationReached(const MaybeError &error);

class RecordingSink final : public CaptureSink, public std::enable_shared_from_this<RecordingSink> {
public:
    struct Options {
        QString path;
        bool movie = true;               // false: a sound file
        VideoSettings video;             // movies
        bool sound = false;              // movies: with a sound track
        SoundSettings soundSettings;
        MediaTime limit = MediaTime::invalid();
    };
    // nullptr and the error when the file cannot be made.
    static std::shared_ptr<RecordingSink> create(const Options &options, Error *error);
    ~RecordingSink() override;

    void captureVideo(const VideoFrame &frame) override;
    void captureSound(const SoundBuffer &buffer) override;

    void pause(double at) { m_timeline.pause(at); }
    void resume(double at) { m_timeline.resume(at); }
    bool isPaused() const { return m_timeline.isPaused(); }
    // Seconds recorded so far (the last written picture's time; for a sound file, its sound).
    double duration() const { return m_duration.load(); }
    const QString &path() const { return m_options.path; }
    std::int64_t framesDropped() const { return m_dropped.load(); }

    void setEndHandler(std::function<void(const Error &)> handler);
    // Stops taking input, writes what is queued and completes the file; the first failure, if any.
    MaybeError finish();

private:
    explicit RecordingSink(Options options);
    void writeVideo(const VideoFrame &frame);
    void writeSound(const SoundBuffer &buffer);
    MaybeError append(const float *samples, std::size_t frames, int rate, int channels, double media);
    void end(const Error &error);

    Options m_options;
    std::unique_ptr<MovieWriter> m_movie;
    std::unique_ptr<AacFileWriter> m_sound;
    RecordingTimeline m_timeline;
    std::unique_ptr<SerialQueue> m_pictureQueue, m_soundQueue;
    std::atomic<int> m_pictureBacklog{0};
    std::atomic<std::size_t> m_pictureBacklogBytes{0};
    std::atomic<std::int64_t> m_dropped{0};
    std::atomic<double> m_duration{0};
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_ended{false};
    double m_soundEnd = -1;          // sound queue only: recording time just past the latest written sound
    std::vector<SoundBuffer> m_early;// sound queue only: sound that came before the first picture
    std::mutex m_handlerMutex;
    std::function<void(const Error &)> m_endHandler;
};

} // namespace zv
