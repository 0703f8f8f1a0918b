/*
 * Runs a capture session on one sound input and, on request, writes what it captures into a file
 * while reporting a meter level. openSession starts a stream whose callback hands each buffer to
 * Capture::take on the sound thread; that applies the volumes, passes the frames to the
 * AudioFileOutput and returns the level, which is posted to the main thread. A recording needs a
 * running session. Its end arrives in recordingEnded, which drops the output, tells the owner and
 * opens a new session unless stopSession was called.
 */
#include "audio/VQAudioRecorder.h"

#include "audio/AudioFileOutput.h"
#include "audio/AudioLevel.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RecordingJournal.h"
#include "platform/sound/AudioRecordStream.h"
#include "platform/sound/AudioSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <cmath>
#include <mutex>
#include <vector>

namespace zv {

namespace {
constexpr unsigned kMaxChannels = 32; // the sound server's limit
constexpr unsigned kCaptureRate = AudioFileOutput::kSampleRate;

Error recorderError(const QString &message) { return Error(QStringLiteral("VQAudioRecorder"), 0, message); }
} // namespace

// Created anew for each session and held by both the recorder and the stream callback, so a buffer
// in flight keeps its own state even after m_capture is replaced. channels is set before the
// stream starts and stays fixed from then on.
struct VQAudioRecorder::Capture {
    unsigned channels = 0;
    std::array<std::atomic<float>, kMaxChannels> volumes;
    std::mutex outputMutex;           // held only to swap or use the pointer; never across disk work
    AudioFileOutput *output = nullptr; // under outputMutex
    std::vector<float> scratch;       // sound thread only

    Capture()
    {
        for (auto &v : volumes)
            v = 1.0f;
    }

    void setOutput(AudioFileOutput *o)
    {
        // append runs under the same lock, so once setOutput(nullptr) returns, the sound thread is
        // no longer inside the old output and the caller can destroy it.
        std::lock_guard lock(outputMutex);
        output = o;
    }

    // On the sound thread: volumes, the level, and the hand-over to the file's writer thread.
    float take(const float *in, std::size_t frames)
    {
        // The samples are interleaved and the input is const, so gains are applied to a copy. With
        // 2 channels, channel 1 owns the indices 1, 3, 5 and so on.
        scratch.assign(in, in + frames * channels);
        std::array<ChannelPower, kMaxChannels> powers;
        for (unsigned c = 0; c < channels; c++) {
            // Loaded once per buffer, so that the scaling and the level use the same gain even if
            // setVolume runs meanwhile.
            const float gain = volumes[c].load(std::memory_order_relaxed);
            if (gain != 1.0f)
                for (std::size_t i = c; i < scratch.size(); i += channels)
                    scratch[i] *= gain;
            powers[c] = {true, gain, averagePowerDecibels(scratch, channels, c)};
        }
        {
            std::lock_guard lock(outputMutex);
            if (output)
                output->append(scratch.data(), frames);
        }
        return meterLevel(std::span(powers.data(), channels));
    }
};

std::unique_ptr<VQAudioRecorder> VQAudioRecorder::recorder() { return std::make_unique<VQAudioRecorder>(); }

// This first Capture has 0 channels and keeps m_capture non-null for the destructor when no
// session was ever opened.
VQAudioRecorder::VQAudioRecorder() : m_capture(std::make_shared<Capture>()) {}

VQAudioRecorder::~VQAudioRecorder()
{
    cancelDeviceWait();
    // The stream first, so no capture call runs any more; then the file is completed.
    m_stream.reset();
    m_capture->setOutput(nullptr);
    m_output.reset();
}

bool VQAudioRecorder::startSessionWithAudio(const AudioCaptureDevice &device, SessionHander complention)
{
    if (device.uniqueID.isEmpty() || m_isRecording) {
        if (m_sessionHander)
            m_sessionHander(false);
        return false;
    }
    m_sessionHander = std::move(complention);
    m_device = device;
    // Lets recordingEnded open follow-up sessions again after an earlier stopSession.
    m_sessionStopped = false;
    cancelDeviceWait();
    m_stream.reset();

    if (!AudioCaptureDevice::deviceWithUniqueID(device.uniqueID)) {
        waitForDevice();
        return false;
    }
    const bool ready = openSession();
    if (m_sessionHander)
        m_sessionHander(ready);
    return ready;
}

bool VQAudioRecorder::openSession()
{
    // Two channels are assumed when the device list cannot be read or does not describe the
    // device. An input with 40 channels is cut to 32.
    unsigned channels = 2;
    if (const auto inputs = AudioSystem::shared().devices(true)) {
        for (const AudioDeviceInfo &d : *inputs)
            if (d.uid == m_device.uniqueID && !d.channels.empty())
                channels = std::min<unsigned>(unsigned(d.channels.size()), kMaxChannels);
    }
    // A new session starts with every channel enabled at full volume.
    auto capture = std::make_shared<Capture>();
    capture->channels = channels;
    m_capture = capture;

    auto stream = std::make_unique<AudioRecordStream>();
    QPointer<VQAudioRecorder> self(this);
    const bool started = stream->start(
        m_device.uniqueID, AudioStreamFormat{SampleFormat::Float32, kCaptureRate, channels},
        [capture, self](const void *data, std::size_t frames, double) {
            const float level = capture->take(static_cast<const float *>(data), frames);
            // The recorder may be gone by the time the level arrives, so self is tested on the
            // main thread and not on the sound thread.
            Dispatch::main([self, level] {
                if (!self)
                    return;
                self->m_averagePower = level;
                if (self->m_powerHander)
                    self->m_powerHander(level);
            });
        },
        [self](const Error &error) {
            // The device went away or the server stopped. A recording ends with what it has.
            if (!self)
                return;
            logFailure(error);
            if (self->m_output) {
                // Kept for recordingEnded, which reports it when the output itself ends without an
                // error.
                self->m_captureError = error;
                self->m_output->stop();
            }
        });
    if (!started) {
        if (const auto &error = stream->lastError())
            logFailure(*error);
        return false;
    }
    m_stream = std::move(stream);
    return true;
}

void VQAudioRecorder::waitForDevice()
{
    QPointer<VQAudioRecorder> self(this);
    m_deviceObserver = AudioSystem::shared().addObserver([self] {
        if (!self || !self->m_deviceObserver)
            return;
        if (!AudioCaptureDevice::deviceWithUniqueID(self->m_device.uniqueID))
            return;
        // Cancelled before the session opens, so later device changes do not open it a second
        // time, and before the handler runs, which may start a wait of its own.
        self->cancelDeviceWait();
        const bool ready = self->openSession();
        if (self->m_sessionHander)
            self->m_sessionHander(ready);
    });
}

void VQAudioRecorder::cancelDeviceWait()
{
    if (m_deviceObserver)
        AudioSystem::shared().removeObserver(*std::exchange(m_deviceObserver, std::nullopt));
}

void VQAudioRecorder::stopSession()
{
    // Set before the output is stopped, so that recordingEnded finds it and opens no new session.
    m_sessionStopped = true;
    cancelDeviceWait();
    if (m_output)
        m_output->stop(); // the end is still reported through finishedHander
    if (m_stream) {
        // The file gets everything captured so far; nothing is captured after the session stopped.
        m_stream.reset();
    }
}

void VQAudioRecorder::startRecordWithComplention(FinishedHander complention)
{
    startRecordWithURL(QString(), std::move(complention));
}

void VQAudioRecorder::startRecordWithURL(const QString &file, FinishedHander complention)
{
    if (m_isRecording)
        return;
    m_finishedHander = std::move(complention);
    QString path = file;
    if (path.isEmpty()) {
        QDir().mkpath(QDir::tempPath());
        path = QDir(QDir::tempPath()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a"));
    }
    m_outputURL = path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);

    Error error;
    if (!m_stream || !m_stream->isRunning()) {
        error = recorderError(QStringLiteral("no capture session runs on %1").arg(m_device.uniqueID));
    } else {
        QPointer<VQAudioRecorder> self(this);
        // Each start attempt gets its own number. If the end of recording 3 is delivered when the
        // counter stands at 4, it is ignored instead of ending recording 4.
        const std::uint64_t generation = ++m_recordingGeneration;
        m_output = AudioFileOutput::start(
            path, int(kCaptureRate), int(m_capture->channels), m_maxRecordedDuration.value_or(0),
            [self, generation](const MaybeError &ended) {
                // Posted rather than handled in place, since recordingEnded destroys the output
                // this callback belongs to.
                Dispatch::main([self, generation, ended] {
                    if (self && self->m_recordingGeneration == generation)
                        self->recordingEnded(ended);
                });
            },
            &error);
    }
    if (!m_output) {
        // Reported like any other end, so the owner leaves its recording state; the recorder never was in it.
        logFailure(error);
        QPointer<VQAudioRecorder> self(this);
        Dispatch::main([self, path, error] {
            if (self && !self->m_isRecording && self->m_finishedHander)
                self->m_finishedHander(path, error);
        });
        return;
    }
    m_capture->setOutput(m_output.get());
    // A left file for the next start, should this run end before the owner has moved it.
    RecordingJournal::begin(path, RecordingJournal::Kind::Sound);
    m_isRecording = true;
    m_isPaused = false;
}

void VQAudioRecorder::recordingEnded(const MaybeError &ended)
{
    // Detached first, because the sound thread would otherwise append to a destroyed output.
    m_capture->setOutput(nullptr);
    m_output.reset();
    m_isRecording = false;
    m_isPaused = false;
    // An error from the output takes precedence over the capture error, which is cleared in both
    // cases so that it cannot show up in the next recording.
    MaybeError error = ended ? ended : std::exchange(m_captureError, std::nullopt);
    m_captureError.reset();

    // The handler may destroy the recorder, so after it members are read only once self has been
    // tested.
    QPointer<VQAudioRecorder> self(this);
    if (m_finishedHander)
        m_finishedHander(m_outputURL, error);
    // A fresh session for the next recording, unless the owner stopped the session or went away.
    if (self && !m_sessionStopped && !m_device.uniqueID.isEmpty())
        startSessionWithAudio(m_device, m_sessionHander);
}

// The stream runs on during a pause, so the meter level keeps coming.
void VQAudioRecorder::pauseRecording()
{
    if (!m_isRecording || m_isPaused || !m_output)
        return;
    m_isPaused = true;
    m_output->setPaused(true);
}

void VQAudioRecorder::resumeRecording()
{
    if (!m_isRecording || !m_isPaused || !m_output)
        return;
    m_output->setPaused(false);
    m_isPaused = false;
}

// m_isRecording stays true until recordingEnded runs, so a new recording requested right after
// this call is ignored.
void VQAudioRecorder::stopRecording()
{
    if (m_output)
        m_output->stop();
}

double VQAudioRecorder::duration() const { return m_isRecording && m_output ? m_output->recordedSeconds() : 0; }

unsigned VQAudioRecorder::audioChannelCount() const { return m_stream ? m_capture->channels : 0; }

void VQAudioRecorder::setVolume(float volume, unsigned channel)
{
    // The count is at most kMaxChannels, which keeps the index inside volumes.
    if (channel >= audioChannelCount())
        return;
    // 1.5 becomes 1 and 0.3 stays as it is, while -0.2 passes this test and is raised to 0 by the
    // next one.
    if (!(volume < 1.0f))
        volume = 1.0f; // also for a value that is not a number
    if (volume < 0.0f)
        volume = 0.0f;
    m_capture->volumes[channel] = volume;
}

bool VQAudioRecorder::isRunning() const { return m_stream && m_stream->isRunning(); }

} // namespace zv
