#pragma once
// The audio-only recorder: sound alone from one capture device (a sound server input: a microphone, the
// monitor of an output, the program's loopback or aggregate input) into an M4A file, AAC, 2 channels,
// 44100 Hz, 256000 bit/s, with a level for the meter while the session runs.
//
// The "session" is a record stream on the device; it runs from startSessionWithAudio until stopSession,
// and the meter level flows while it runs. A recording writes what the session captures into a file.
//
// Threads: every public call on the main thread. The handlers are called on the main thread: powerHander
// for each captured buffer with that buffer's level, finishedHander once per recording (after stopRecording,
// at the length limit, on a capture or disk failure, and for a start that failed), sessionHander with the
// readiness of each session (at once for a connected device, later for one that has to connect first).
// Capture runs on the sound server's thread and only queues the sound; a writer thread encodes it.
#include "audio/AudioCaptureDevice.h"
#include "platform/core/Error.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

class AudioFileOutput;
class AudioRecordStream;

class VQAudioRecorder : public QObject {
public:
    using SessionHander = std::function<void(bool ready)>;
    using FinishedHander = std::function<void(const QString &file, const MaybeError &error)>;
    using PowerHander = std::function<void(float level)>;

    static std::unique_ptr<VQAudioRecorder> recorder();
    VQAudioRecorder();
    ~VQAudioRecorder() override; // ends a recording (its file is completed) and the session

    // (Re)starts the session on the device. A null device or a running recording: the handler stored by an
    // earlier call (if any) hears NO, the new one is not stored, and the answer is NO. A device that is not
    // connected yet is waited for; its readiness is reported when it connects. Each call replaces any
    // earlier wait. Answers whether the session could be built now.
    bool startSessionWithAudio(const AudioCaptureDevice &device, SessionHander complention);
    // Ends a running recording, then the session, and any wait for a device. The recorder stays stopped:
    // the end of the recording does not start a new session.
    void stopSession();

    // Records into a new file in the temporary folder named by a new UUID and "m4a".
    void startRecordWithComplention(FinishedHander complention);
    // Records into the file (replacing one there; a missing folder is made). Ignored while recording. A
    // start that fails (no session, an unwritable file) ends at once: finishedHander hears the file and
    // the error on the main queue, and the recorder is not recording. A started file is noted in the
    // RecordingJournal as a sound-only recording; the owner ends the entry once it has moved the file.
    void startRecordWithURL(const QString &file, FinishedHander complention);
    void pauseRecording();
    void resumeRecording();
    // Asks the recording to end; the end comes through finishedHander once the file is complete.
    void stopRecording();

    // The length limit of the next recording in seconds; nullopt (the default) for none. Reaching it ends
    // the recording with the error code AudioFileOutput::kMaximumDurationReached and a complete file.
    void setMaxRecordedDuration(std::optional<double> seconds) { m_maxRecordedDuration = seconds; }
    std::optional<double> maxRecordedDuration() const { return m_maxRecordedDuration; }

    // Seconds in the file so far; 0 when not recording.
    double duration() const;
    // Channels of the session's input; 0 without a session.
    unsigned audioChannelCount() const;
    // Capture volume of one input channel, clamped to 0..1 (not a number gives 1); a channel at or beyond
    // the count does nothing. Applied to the recording and to the level.
    void setVolume(float volume, unsigned channel);

    bool isRunning() const;
    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    float averagePower() const { return m_averagePower; }
    const QString &outputURL() const { return m_outputURL; }
    const AudioCaptureDevice &device() const { return m_device; }

    const SessionHander &sessionHander() const { return m_sessionHander; }
    const FinishedHander &finishedHander() const { return m_finishedHander; }
    void setPowerHander(PowerHander hander) { m_powerHander = std::move(hander); }
    const PowerHander &powerHander() const { return m_powerHander; }
    // Stored for the owner; the recorder never calls it.
    std::function<void()> hander;

    // The state the capture thread shares with the recorder.
    struct Capture;

private:
    bool openSession();
    void cancelDeviceWait();
    void waitForDevice();
    void recordingEnded(const MaybeError &error);

    AudioCaptureDevice m_device;
    SessionHander m_sessionHander;
    FinishedHander m_finishedHander;
    PowerHander m_powerHander;
    std::optional<double> m_maxRecordedDuration;
    QString m_outputURL;
    bool m_isRecording = false;
    bool m_isPaused = false;
    bool m_sessionStopped = false; // set by stopSession; the end of a recording restarts nothing then
    float m_averagePower = 0;
    MaybeError m_captureError; // why the capture ended a recording, if it did

    std::shared_ptr<Capture> m_capture;
    std::unique_ptr<AudioRecordStream> m_stream;
    std::unique_ptr<AudioFileOutput> m_output;
    std::optional<std::uint64_t> m_deviceObserver;
    std::uint64_t m_recordingGeneration = 0; // tells a stale end report from the current recording's
};

} // namespace zv
