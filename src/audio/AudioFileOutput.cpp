/*
 * Records float PCM into an AAC file through a queue and one writer thread. start checks the
 * format and opens the writer, append copies each buffer onto the queue, and run takes the buffers
 * off in order, writes them and completes the file. The mutex covers the queue and the two end
 * flags, and the condition variable wakes the writer for a new buffer or a stop.
 */
#include "audio/AudioFileOutput.h"

#include "platform/media/AacFileWriter.h"

#include <cmath>

namespace zv {

std::unique_ptr<AudioFileOutput> AudioFileOutput::start(const QString &path, int inputRate, int inputChannels,
                                                        double maxSeconds, Finished finished, Error *error)
{
    if (inputRate <= 0 || inputChannels <= 0) {
        *error = Error(QStringLiteral("VQAudioRecorder"), 0,
                       QStringLiteral("no sound format to record (%1 Hz, %2 channels)").arg(inputRate).arg(inputChannels));
        return nullptr;
    }
    SoundSettings settings;
    settings.sampleRate = kSampleRate;
    settings.channels = kChannels;
    settings.bitRate = kBitRate;
    auto writer = AacFileWriter::create(path, settings, true, error);
    if (!writer)
        return nullptr;
    // Counted in input frames: 2.5 s at 48000 Hz gives 120000. A tiny positive time still gives 1,
    // because 0 would mean no limit.
    const std::int64_t limit = maxSeconds > 0 ? std::max<std::int64_t>(1, std::llround(maxSeconds * inputRate)) : 0;
    return std::unique_ptr<AudioFileOutput>(
        new AudioFileOutput(std::move(writer), inputRate, inputChannels, limit, std::move(finished)));
}

AudioFileOutput::AudioFileOutput(std::unique_ptr<AacFileWriter> writer, int inputRate, int inputChannels,
                                 std::int64_t limit, Finished finished)
    : m_writer(std::move(writer))
    , m_inputRate(inputRate)
    , m_inputChannels(inputChannels)
    , m_limitFrames(limit)
    , m_finished(std::move(finished))
{
    // Started in the body, once the members are set, because run uses them at once.
    m_thread = std::thread([this] { run(); });
}

AudioFileOutput::~AudioFileOutput()
{
    stop();
    // run uses the members, so it must have ended before they go. From the finished callback this
    // would be the thread joining itself.
    if (m_thread.joinable())
        m_thread.join();
}

void AudioFileOutput::append(const float *interleaved, std::size_t frames)
{
    if (frames == 0 || m_paused)
        return;
    // Copied before the lock is taken, so the writer is not held up and the caller may reuse its
    // buffer.
    std::vector<float> chunk(interleaved, interleaved + frames * m_inputChannels);
    {
        std::lock_guard lock(m_mutex);
        if (m_ended || m_stopRequested)
            return;
        m_chunks.push_back(std::move(chunk));
    }
    m_cv.notify_one();
}

void AudioFileOutput::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_cv.notify_one();
}

void AudioFileOutput::run()
{
    MaybeError failure;
    bool limitReached = false;
    for (;;) {
        std::vector<float> chunk;
        {
            std::unique_lock lock(m_mutex);
            // The condition is checked before sleeping, so a notify sent while the writer was busy
            // is not lost.
            m_cv.wait(lock, [this] { return m_stopRequested || !m_chunks.empty(); });
            if (m_chunks.empty())
                break; // stop requested and everything before it written
            // Taken out under the lock but written outside it, so append never waits for the
            // encoder.
            chunk = std::move(m_chunks.front());
            m_chunks.pop_front();
        }
        std::int64_t frames = std::int64_t(chunk.size()) / m_inputChannels;
        const std::int64_t written = m_framesWritten.load();
        if (m_limitFrames > 0 && written + frames >= m_limitFrames) {
            // With a limit of 1000 frames, 900 written and a chunk of 256, only 100 are kept.
            // Meeting the limit exactly also ends the recording.
            frames = m_limitFrames - written;
            limitReached = true;
        }
        // Times follow the samples written, not the clock, so paused stretches leave no gap.
        failure = m_writer->appendSound(chunk.data(), int(frames), SampleFormat::Float32, m_inputRate, m_inputChannels,
                                        double(written) / m_inputRate);
        if (!failure)
            m_framesWritten += frames;
        if (failure || limitReached)
            break;
    }
    {
        std::lock_guard lock(m_mutex);
        // Set before the file is completed, so append stops queueing chunks that no one would take
        // off.
        m_ended = true;
        m_chunks.clear();
    }
    // Runs after a failed write too; its own error counts only when there was no earlier one.
    MaybeError finished = m_writer->finish();
    if (!failure)
        failure = finished;
    // The limit is reported through the error even though the file is complete; a real failure
    // takes precedence.
    if (!failure && limitReached)
        failure = Error(QStringLiteral("VQAudioRecorder"), kMaximumDurationReached,
                        QStringLiteral("the recording reached its maximum duration"));
    if (m_finished)
        m_finished(failure);
}

} // namespace zv
