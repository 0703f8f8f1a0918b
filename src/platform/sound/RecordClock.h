#pragma once
// The capture times of a record stream's frames, built from the stream's own sample count: frame n was
// captured at origin + n / rate. Nothing here looks at when a piece arrived.
//
// The origin comes from the server's timing info (the capture time it tells for a frame: the time the
// timing info was taken, less the latency it tells), which jitters by tens of milliseconds on PipeWire,
// moves for real when the server changes a device's latency (PulseAudio does so in a stream's first
// moments), and from which a sound card's clock (or PipeWire's timer on a loaded machine) slowly drifts
// away. So the origin follows the median of the recent timings:
//  - freely while the stream settles (its first kSettleSeconds, and again after a step);
//  - then slowly, when they are close (no faster than kMaxSlew seconds per second, with a time constant
//    of kFollowSeconds), so the times stay smooth and what writes them can absorb the drift by resampling;
//  - at once, when they have moved by more than kStepSeconds (a latency the server changed, frames it
//    dropped): the piece then lies that much later or earlier, and the writer fills or cuts the step.
//
// Plain logic, no server: one stream's thread calls it.
#include <cstdint>
#include <deque>

namespace zv {

class RecordClock {
public:
    static constexpr double kSettleSeconds = 2.0;
    static constexpr double kFollowSeconds = 2.0;
    static constexpr double kMaxSlew = 0.005;
    static constexpr double kStepSeconds = 0.1;
    static constexpr double kWindowSeconds = 1.0;

    explicit RecordClock(double rate) : m_rate(rate) {}

    // A piece whose first frame is frame `position` of the stream (holes counted), and the capture time
    // the server's timing tells for that frame, when a new timing came with it. Answers the piece's capture time.
    double stamp(std::int64_t position, const double *measured);
    // Whether the stream's first kSettleSeconds are past (the times of what came before are known only now).
    bool hasSettled() const { return m_started && m_lastPosition >= m_firstSettledAt; }
    // The capture time of a frame by the origin as it stands now.
    double timeOf(std::int64_t position) const { return m_origin + double(position) / m_rate; }

private:
    struct Sample {
        std::int64_t position;
        double origin;
    };
    double median(std::size_t newest) const;

    double m_rate;
    bool m_started = false;
    double m_origin = 0;
    std::int64_t m_lastPosition = 0;
    std::int64_t m_lastMeasured = 0; // the position of the latest timing
    std::int64_t m_settledAt = 0; // the position from which the origin only follows slowly
    std::int64_t m_firstSettledAt = 0;
    std::deque<Sample> m_window;
};

} // namespace zv
