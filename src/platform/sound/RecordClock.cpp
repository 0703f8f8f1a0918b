#include "platform/sound/RecordClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv {

namespace {
// A step is judged by the timings since it happened, not by the older ones around it.
constexpr std::size_t kStepTimings = 5;
} // namespace

double RecordClock::median(std::size_t newest) const
{
    std::vector<double> origins;
    const std::size_t from = m_window.size() > newest ? m_window.size() - newest : 0;
    for (std::size_t i = from; i < m_window.size(); ++i)
        origins.push_back(m_window[i].origin);
    auto mid = origins.begin() + std::ptrdiff_t(origins.size() / 2);
    std::nth_element(origins.begin(), mid, origins.end());
    return *mid;
}

double RecordClock::stamp(std::int64_t position, const double *measured)
{
    if (measured) {
        m_window.push_back({position, *measured - double(position) / m_rate});
        while (m_window.size() > 1 && double(position - m_window.front().position) > kWindowSeconds * m_rate)
            m_window.pop_front();
    }
    if (!m_started) {
        if (m_window.empty())
            return double(position) / m_rate; // no timing at all yet: nothing better than the count
        m_started = true;
        m_origin = m_window.back().origin;
        m_lastPosition = m_lastMeasured = position;
        m_settledAt = m_firstSettledAt = position + std::int64_t(kSettleSeconds * m_rate);
        return m_origin + double(position) / m_rate;
    }
    m_lastPosition = position;
    if (measured) {
        // Reports may come less often than pieces: the origin follows by the time since the last one.
        const double elapsed = std::max(0.0, double(position - m_lastMeasured) / m_rate);
        m_lastMeasured = position;
        const double target = median(m_window.size());
        const double recent = median(kStepTimings);
        if (position < m_settledAt) {
            m_origin = target;
        } else if (std::abs(recent - m_origin) > kStepSeconds && std::abs(target - m_origin) > kStepSeconds / 2) {
            // Moved for good (the recent timings and most of the window agree): jump, then settle again.
            m_origin = recent;
            m_window.erase(m_window.begin(), m_window.end() - 1);
            m_settledAt = position + std::int64_t(kSettleSeconds * m_rate);
        } else {
            const double follow = (target - m_origin) * std::min(1.0, elapsed / kFollowSeconds);
            const double limit = kMaxSlew * elapsed;
            m_origin += std::clamp(follow, -limit, limit);
        }
    }
    return m_origin + double(position) / m_rate;
}

} // namespace zv
