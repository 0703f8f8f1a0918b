/*
 * Takes pictures and sound from the capture threads, places them on one recording timeline and
 * passes them to a movie or sound file writer. The capture calls only check flags and queue a
 * task; writeVideo and writeSound do the work, each on its own serial queue, sharing the timeline
 * and the ended flag. The first failure or the length limit goes through end(), after which queued
 * input is discarded. The file is completed only by finish(), which is needed after end() too.
 */
#include "engine/RecordingSink.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Dispatch.h"
#include "platform/media/AacFileWriter.h"
#include "platform/media/MovieWriter.h"

namespace zv {

namespace {
// Pictures waiting for the encoder: about 256 MB of them (three seconds of 1080p YUV), at least four.
constexpr std::size_t kPictureBacklogBytes = std::size_t(256) << 20;
constexpr int kMinBacklog = 4;
constexpr double kMaxEarlySound = 2.0;  // seconds of sound kept while the first picture is awaited
} // namespace

// The domain is compared as well, since another domain may use the same number.
bool isMaximumDurationReached(const MaybeError &error)
{
    return error && error->domain == kScreenRecorderErrorDomain && error->code == kMaximumDurationReached;
}

RecordingSink::RecordingSink(Options options) : m_options(std::move(options)) {}

// No weak pointer can be locked any more at this point, so tasks still waiting write nothing. Call
// finish() before letting go of the last reference.
RecordingSink::~RecordingSink()
{
    // The queues run out before the writers go.
    m_pictureQueue.reset();
    m_soundQueue.reset();
}

std::shared_ptr<RecordingSink> RecordingSink::create(const Options &options, Error *error)
{
    // The constructor is private, which rules out std::make_shared; the shared_ptr must exist
    // before weak_from_this() is used by the capture calls.
    std::shared_ptr<RecordingSink> sink(new RecordingSink(options));
    if (options.movie) {
        MovieWriterOptions o;
        o.video = options.video;
        if (options.sound)
            o.sound = options.soundSettings;
        sink->m_movie = MovieWriter::create(options.path, o, error);
        if (!sink->m_movie)
            return nullptr;
        sink->m_pictureQueue = std::make_unique<SerialQueue>("com.zorvane.recording.picture");
    } else {
        sink->m_sound = AacFileWriter::create(options.path, options.soundSettings, true, error);
        if (!sink->m_sound)
            return nullptr;
        // A sound file has no first picture to start its timeline, so it starts here; a movie's
        // starts in writeVideo.
        sink->m_timeline.begin(captureNow());
    }
    sink->m_soundQueue = std::make_unique<SerialQueue>("com.zorvane.recording.sound");
    return sink;
}

void RecordingSink::setEndHandler(std::function<void(const Error &)> handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_endHandler = std::move(handler);
}

void RecordingSink::end(const Error &error)
{
    // Both queues can fail at about the same time; the exchange lets only the first error through.
    if (m_ended.exchange(true))
        return;
    std::weak_ptr<RecordingSink> weak = weak_from_this();
    Dispatch::main([weak, error] {
        auto self = weak.lock();
        if (!self)
            return;
        std::function<void(const Error &)> handler;
        {
            // The handler is copied under the lock and called without it, so it may itself call
            // setEndHandler.
            std::lock_guard lock(self->m_handlerMutex);
            handler = self->m_endHandler;
        }
        if (handler)
            handler(error);
    });
}

void RecordingSink::captureVideo(const VideoFrame &frame)
{
    if (!m_movie || m_closed || m_ended)
        return;
    // A frame that repeats the one before (a still screen) shares its pixels; counting it in full keeps
    // the bound on the safe side.
    const std::size_t frameBytes = std::max<std::size_t>(1, frame.picture.byteSize());
    // A frame is refused only when both bounds are met. A 1080p 4:2:0 frame has 3,110,400 bytes,
    // so 86 of them fit; with very large frames four may still wait, whatever their bytes.
    if (m_pictureBacklogBytes.load() + frameBytes > kPictureBacklogBytes && m_pictureBacklog.load() >= kMinBacklog) {
        ++m_dropped;
        return;
    }
    // Counted before the task is queued, so its decrement can't come first. The task subtracts
    // after writing, which keeps the frame being encoded in the count.
    ++m_pictureBacklog;
    m_pictureBacklogBytes += frameBytes;
    std::weak_ptr<RecordingSink> weak = weak_from_this();
    m_pictureQueue->async([weak, frame, frameBytes] {
        if (auto self = weak.lock()) {
            self->writeVideo(frame);
            --self->m_pictureBacklog;
            self->m_pictureBacklogBytes -= frameBytes;
        }
    });
}

void RecordingSink::writeVideo(const VideoFrame &frame)
{
    // m_closed is not tested here, because finish() relies on frames already queued still being
    // written.
    if (m_ended)
        return;
    m_timeline.begin(frame.time);
    const auto media = m_timeline.mediaTime(frame.time);
    if (!media)
        return;
    // A picture exactly at the limit is still written: with 10 s, one at 10.0 goes in and the next
    // one ends the recording.
    if (m_options.limit.isValid() && *media > m_options.limit.seconds()) {
        end(Error(kScreenRecorderErrorDomain, kMaximumDurationReached,
                  QStringLiteral("The recording reached its maximum duration")));
        return;
    }
    if (MaybeError e = m_movie->appendFrame(frame.picture, *media, ScaleMode::Stretch)) {
        end(*e);
        return;
    }
    m_duration = *media;
}

void RecordingSink::captureSound(const SoundBuffer &buffer)
{
    if ((m_movie && !m_options.sound) || m_closed || m_ended)
        return;
    std::weak_ptr<RecordingSink> weak = weak_from_this();
    m_soundQueue->async([weak, buffer] {
        if (auto self = weak.lock())
            self->writeSound(buffer);
    });
}

void RecordingSink::writeSound(const SoundBuffer &buffer)
{
    if (m_ended)
        return;
    if (!m_timeline.hasBegun()) {
        m_early.push_back(buffer);
        // Keeps a sliding window: when the newest buffer ends at 5.0 s, those that start before
        // 3.0 s go.
        while (!m_early.empty() && buffer.time + buffer.seconds() - m_early.front().time > kMaxEarlySound)
            m_early.erase(m_early.begin());
        return;
    }
    if (!m_early.empty()) {
        // The list is emptied before the replay: each nested call then finds it empty and doesn't
        // replay again, and the early sound goes in ahead of the current buffer.
        auto early = std::move(m_early);
        m_early.clear();
        for (const SoundBuffer &b : early)
            writeSound(b);
    }
    const int rate = buffer.sampleRate, channels = buffer.channels;
    // One buffer can yield several pieces, each with its first frame, its length and its time in
    // the recording.
    for (const RecordingTimeline::Span &span : m_timeline.soundSpans(buffer.time, buffer.frames(), rate)) {
        const double media = span.media;
        const std::size_t first = span.first;
        std::size_t count = span.count;
        if (m_options.limit.isValid()) {
            const double limit = m_options.limit.seconds();
            if (media >= limit) {
                if (!m_movie)  // a sound file ends by itself at its limit; a movie ends on its picture
                    end(Error(kScreenRecorderErrorDomain, kMaximumDurationReached,
                              QStringLiteral("The recording reached its maximum duration")));
                return;
            }
            // Cuts the piece that crosses the limit: at 9.75 s with a 10 s limit and 48000 Hz, at
            // most 12000 frames remain.
            count = std::min<std::size_t>(count, std::size_t(std::ceil((limit - media) * rate)));
        }
        // The movie's sound starts with its picture: silence first when sound began later.
        if (m_soundEnd < 0 && media > 1e-3) {
            // A negative m_soundEnd means no sound is written yet, so this happens once. Sound
            // starting at 0.5 s in 48000 Hz stereo gets 24000 silent frames, which are 48000
            // floats.
            std::vector<float> silence(std::size_t(std::llround(media * rate)) * std::size_t(channels), 0.f);
            if (MaybeError e = append(silence.data(), silence.size() / std::size_t(channels), rate, channels, 0.0)) {
                end(*e);
                return;
            }
            m_soundEnd = media;
        }
        if (count == 0)
            continue;
        // Each piece goes in at its own capture time: the writer keeps the sound continuous, follows a
        // clock that drifts against the picture's and fills what the capture lost.
        const float *data = buffer.samples.data() + first * std::size_t(channels);
        if (MaybeError e = append(data, count, rate, channels, media)) {
            end(*e);
            return;
        }
        m_soundEnd = std::max(m_soundEnd, media + double(count) / rate);
        if (!m_movie)
            m_duration = m_soundEnd;
    }
}

MaybeError RecordingSink::append(const float *samples, std::size_t frames, int rate, int channels, double media)
{
    return m_movie ? m_movie->appendSound(samples, int(frames), SampleFormat::Float32, rate, channels, media)
                   : m_sound->appendSound(samples, int(frames), SampleFormat::Float32, rate, channels, media);
}

MaybeError RecordingSink::finish()
{
    // Closing comes first so that no new input is accepted; each empty sync task then returns once
    // everything queued before it has run, and only then is the writer finished.
    m_closed = true;
    if (m_pictureQueue)
        m_pictureQueue->sync([] {});
    m_soundQueue->sync([] {});
    return m_movie ? m_movie->finish() : m_sound->finish();
}

} // namespace zv
