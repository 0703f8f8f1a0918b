#pragma once
// How the capture clock maps onto the time of a recording: from the recording's origin on, minus every
// pause. Picture and sound are both mapped through it, so a pause cuts the same span out of both tracks
// and they stay in step; nothing captured during a pause is kept, and the recording has no gap.
//
// Pause and resume are marked at capture-clock times (from the main thread); frames and sound arrive on
// capture threads, possibly a little later than they were captured, and are judged by their own capture
// times. Thread-safe.
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace zv {

class RecordingTimeline {
public:
    void begin(double origin);
    bool hasBegun() const;
    void pause(double at);
    void resume(double at);
    bool isPaused() const;

    // The recording time of a moment, or nothing when it lies before the origin or inside a pause.
    std::optional<double> mediaTime(double captureTime) const;

    // The kept parts of a sound piece of `frames` frames at `rate` whose first frame was captured at
    // `captureTime`: each as the first frame, the count, and the recording time of that first frame.
    struct Span {
        std::size_t first = 0;
        std::size_t count = 0;
        double media = 0;
    };
    std::vector<Span> soundSpans(double captureTime, std::size_t frames, int rate) const;

private:
    struct Pause {
        double from, to;  // to = +inf while the pause lasts
    };
    std::optional<double> mapLocked(double t) const;
    mutable std::mutex m_mutex;
    std::optional<double> m_origin;
    std::vector<Pause> m_pauses;
};

} // namespace zv
