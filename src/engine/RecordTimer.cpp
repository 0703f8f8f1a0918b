#include "engine/RecordTimer.h"

#include <QDateTime>

#include <cmath>

namespace zv {

std::uint64_t RecordTimer::wholeSeconds(double elapsed)
{
    // Tick times are sums of 1/30 s steps; the tolerance keeps the tick due at exactly 3 s from reading
    // 2.9999999999999996 and answering 2.
    if (!(elapsed > 0))
        return 0;
    return std::uint64_t(std::floor(elapsed + 1e-9));
}

void RecordTimer::startTimerWithBlock(Hander block)
{
    m_startTimeInterval = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    m_startMonotonic = mainClock().now();
    m_hander = std::move(block);
    tick();
    m_timer.start(1.0 / 30.0, [this] { tick(); });
}

void RecordTimer::stop() { m_timer.stop(); }

void RecordTimer::tick()
{
    const std::uint64_t seconds = wholeSeconds(mainClock().now() - m_startMonotonic);
    // A copy of the handler goes into the queued call, so it stays valid if the clock is destroyed first.
    Dispatch::main([hander = m_hander, seconds] {
        if (hander)
            hander(seconds);
    });
}

} // namespace zv
