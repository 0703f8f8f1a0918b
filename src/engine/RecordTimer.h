#pragma once
// The clock of a running recording: 30 times a second it tells its handler, on the main queue, the whole
// seconds elapsed since it was started. Elapsed time comes from the monotonic main clock
// (zv::mainClock()), so setting the wall clock while recording changes nothing.
//
// Start it on the main thread; every handler call, the first (with 0) too, is queued on the main queue
// and runs after the current pass of the event loop. stop() ends the ticks; a call already queued still
// runs. Destroying the clock stops it. Each recording gets a new clock.
#include "platform/core/Dispatch.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zv {

class RecordTimer {
public:
    using Hander = std::function<void(std::uint64_t seconds)>;

    static std::unique_ptr<RecordTimer> timer() { return std::make_unique<RecordTimer>(); }

    void startTimerWithBlock(Hander block);
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    // Seconds since 1970 at the start (for display; elapsed time does not use it).
    double startTimeInterval() const { return m_startTimeInterval; }
    void setStartTimeInterval(double seconds) { m_startTimeInterval = seconds; }
    const Hander &hander() const { return m_hander; }
    void setHander(Hander hander) { m_hander = std::move(hander); }

    // Whole seconds of an elapsed time; 0 for a negative one.
    static std::uint64_t wholeSeconds(double elapsed);

private:
    void tick();

    RepeatingTimer m_timer;
    double m_startTimeInterval = 0;
    double m_startMonotonic = 0;
    Hander m_hander;
};

} // namespace zv
