#pragma once
// The rules of the mirrored-device window that need no window and no sender: the size of the movie a
// picture is recorded at, the 12-per-second recording timeline, the preview's drawing limit, the pacing
// of the sound queue and the names of a recording's sound files.
#include "engine/BufferObject.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

// Frames per second of the window's recordings and the most its preview draws.
inline constexpr double kAirFramesPerSecond = 12.0;
// Neither side of a recorded movie is larger: whatever size the sender chooses for its picture, the
// encoder gets a size an H.264 encoder takes.
inline constexpr int kAirMaxMovieSide = 4096;

// The movie size for a picture at a RecordQuality (0 4K, 1 1080P, anything else 720P): the smaller side
// brought down to 2160, 1080 or 720 with the aspect kept, never enlarged; 1280 x 960 before the first
// picture's size is known. Both sides are then kept within kAirMaxMovieSide (the aspect kept) and made
// even, as 4:2:0 H.264 needs.
QSize airMovieSize(QSize picture, int exportQuality);

// The recording timeline: frame numbers on a 12-per-second clock that follows elapsed time, so that a
// tick held back skips the numbers it missed and an early one waits. It decides which frame goes to the
// encoder at which number: only a frame it has not handed over yet, and at the stop the last frame again
// at the stop's number so that the movie lasts until then.
class AirFrameClock {
public:
    struct Submit {
        std::shared_ptr<BufferObject> buffer;
        std::int64_t frame = 0; // presented at frame / 12 s
    };

    // The clock starts: no frame number yet (-1), nothing handed over.
    void start(double now);
    // One step of the timeline at `now` with the newest frame (may be null). A tick of the repeating timer
    // (fromTimer) only steps once 1/12 s has passed since the start; the step right at the start does not
    // wait. What goes to the encoder, if anything.
    std::optional<Submit> tick(double now, const std::shared_ptr<BufferObject> &latest, bool fromTimer);
    // The stop: the newest frame at the current number unless that number already has a frame, as a
    // submission of its own (a new object on the same pixels, so the earlier one keeps its time). The
    // clock then forgets what it handed over.
    std::optional<Submit> finish(const std::shared_ptr<BufferObject> &latest);

    std::int64_t frameIndex() const { return m_frameIndex; }
    // Whole seconds of the timeline (0 before the first number).
    std::uint64_t seconds() const { return m_frameIndex > 0 ? std::uint64_t(m_frameIndex / 12) : 0; }
    double beginTime() const { return m_begin; }

private:
    std::int64_t m_frameIndex = -1;
    std::int64_t m_lastFrameIndex = -1;
    std::shared_ptr<BufferObject> m_lastBuffer;
    double m_begin = 0;
};

// The preview draws at most once per 1/12 s and still shows the last frame of a burst: a frame that comes
// sooner than that after the last draw is drawn 1/12 s after it came, unless a newer one replaces it.
// Times come from the main clock; the delayed draw is the caller's (schedule/cancel).
class AirPreviewThrottle {
public:
    static constexpr double kInterval = 1.0 / kAirFramesPerSecond;
    // A new frame at `now`: draw it now (true), or (false) a delayed draw is due after kInterval.
    bool frameArrived(double now, bool miniaturized) const
    {
        return now - m_lastRender > kInterval && !miniaturized;
    }
    void drawn(double now) { m_lastRender = now; }
    double lastRender() const { return m_lastRender; }

private:
    double m_lastRender = -1e9;
};

// One step of the sound queue's pacing, for the packet that arrives when `index` packets have been
// counted since playback was set up, `elapsed` seconds after the set-up. Every 400th packet compares the
// count with the packets of `frameSize` frames that the elapsed time accounts for: when fewer have been
// counted, the newest queued packets and the arriving one are dropped and counted, up to the shortfall.
struct AirPaceStep {
    std::uint64_t nextIndex = 0;
    std::size_t dropNewest = 0; // queued packets to drop from the end of the queue
    bool queueArriving = false;
};
AirPaceStep airPacePacket(std::uint64_t index, double elapsed, double sampleRate, double frameSize, std::size_t queued,
                          bool playing);

// The sound files of a recording whose sound path is `baseAPath` (its name with ".wav"): segment k is
// "<name>-<k>.wav"; the mix of the segments is "<first segment less .wav>-final.m4a".
QString airSegmentPath(const QString &baseAPath, int k);
QString airMixPath(const QString &firstSegmentPath);

} // namespace zv
