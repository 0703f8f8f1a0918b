#pragma once
// The file side of the audio-only recorder: AAC, 2 channels, 44100 Hz, 256000 bit/s in an M4A file.
//
// Captured PCM goes in from the capture thread and is only queued there; a writer thread of this object
// encodes and writes it, so the capture callback never waits for the disk. Stretches appended while
// paused are left out and the next sound follows the last written one directly, so a pause leaves no gap
// in the file. The length limit ends the file by itself at exactly that many samples.
//
// Threads: append() from one thread at a time (the capture thread); setPaused(), stop(), recordedSeconds()
// and the destructor from any other. The finished callback runs once on the writer thread, when the file
// is complete: after stop(), at the limit, or at the first write failure; it must not destroy the output.
#include "platform/core/Error.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {

class AacFileWriter;

class AudioFileOutput {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr std::int64_t kBitRate = 256000;
    // The error of a recording that reached its length limit; the file holds everything up to the limit.
    static constexpr int kMaximumDurationReached = -11810;

    using Finished = std::function<void(const MaybeError &error)>;

    // Creates the file for interleaved float PCM of the given rate and channel count (converted to the
    // file's format). maxSeconds <= 0: no limit. nullptr with *error set when the file cannot be made.
    static std::unique_ptr<AudioFileOutput> start(const QString &path, int inputRate, int inputChannels,
                                                  double maxSeconds, Finished finished, Error *error);
    ~AudioFileOutput(); // stop() and wait for the file
    AudioFileOutput(const AudioFileOutput &) = delete;
    AudioFileOutput &operator=(const AudioFileOutput &) = delete;

    void append(const float *interleaved, std::size_t frames);
    void setPaused(bool paused) { m_paused = paused; }
    bool isPaused() const { return m_paused; }
    // Asks for the end: what was appended before is written, then the file is completed. Returns at once.
    void stop();
    // Seconds of sound in the file so far.
    double recordedSeconds() const { return double(m_framesWritten.load()) / m_inputRate; }

private:
    AudioFileOutput(std::unique_ptr<AacFileWriter> writer, int inputRate, int inputChannels, std::int64_t limit,
                    Finished finished);
    void run();

    std::unique_ptr<AacFileWriter> m_writer; // writer thread only
    const int m_inputRate;
    const int m_inputChannels;
    const std::int64_t m_limitFrames; // 0: none
    Finished m_finished;
    std::atomic<bool> m_paused{false};
    std::atomic<std::int64_t> m_framesWritten{0};

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::vector<float>> m_chunks; // under m_mutex
    bool m_stopRequested = false;            // under m_mutex
    bool m_ended = false;                    // under m_mutex: the file is complete, appends are dropped
    std::thread m_thread;
};

} // namespace zv
