/*
 * Holds an origin and a list of pauses in time order, and turns a capture time into a recording
 * time by taking off the origin and the pauses that came before. One mutex guards this state for
 * writers and readers alike. Only the last pause can be open: pause adds an entry that ends at
 * infinity, and resume closes it. Sound pieces are split at the origin and the pause edges, then
 * mapped run by run.
 */
#include "engine/RecordingTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv {

void RecordingTimeline::begin(double origin)
{
    std::lock_guard lock(m_mutex);
    // The first origin stands; a later one would shift times already handed out.
    if (!m_origin)
        m_origin = origin;
}

bool RecordingTimeline::hasBegun() const
{
    std::lock_guard lock(m_mutex);
    return m_origin.has_value();
}

void RecordingTimeline::pause(double at)
{
    std::lock_guard lock(m_mutex);
    if (!m_pauses.empty() && std::isinf(m_pauses.back().to))
        return;
    // Pauses must stay sorted and apart, because mapLocked stops at the first one after t. If the
    // last pause ended at 15, a new one marked at 14 starts at 15.
    if (!m_pauses.empty() && at < m_pauses.back().to)
        at = m_pauses.back().to;
    m_pauses.push_back(Pause{at, std::numeric_limits<double>::infinity()});
}

void RecordingTimeline::resume(double at)
{
    std::lock_guard lock(m_mutex);
    if (m_pauses.empty() || !std::isinf(m_pauses.back().to))
        return;
    // A resume marked before its pause began gives a pause of zero length, not a negative one.
    m_pauses.back().to = std::max(at, m_pauses.back().from);
}

bool RecordingTimeline::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return !m_pauses.empty() && std::isinf(m_pauses.back().to);
}

std::optional<double> RecordingTimeline::mapLocked(double t) const
{
    if (!m_origin || t < *m_origin)
        return std::nullopt;
    double cut = 0;
    for (const Pause &p : m_pauses) {
        // With origin 10 and a pause from 12 to 15, t = 11 gives 1, t = 13 gives nothing, and t =
        // 15 gives 15 - 10 - 3 = 2.
        if (t < p.from)
            break;
        if (t < p.to)
            return std::nullopt;
        // A pause that began before the origin only counts from the origin on.
        cut += p.to - std::max(p.from, *m_origin);
    }
    return t - *m_origin - cut;
}

std::optional<double> RecordingTimeline::mediaTime(double captureTime) const
{
    std::lock_guard lock(m_mutex);
    return mapLocked(captureTime);
}

std::vector<RecordingTimeline::Span> RecordingTimeline::soundSpans(double t, std::size_t frames, int rate) const
{
    // Held for the whole piece, so a pause cannot change between runs. The mutex is not recursive,
    // hence mapLocked below and not mediaTime.
    std::lock_guard lock(m_mutex);
    std::vector<Span> out;
    if (!m_origin || rate <= 0 || frames == 0)
        return out;
    // Cut points inside the piece: the origin and every pause edge, as frame indices.
    std::vector<double> edges{*m_origin};
    for (const Pause &p : m_pauses) {
        edges.push_back(p.from);
        if (!std::isinf(p.to))
            edges.push_back(p.to);
    }
    std::vector<std::size_t> cuts{0, frames};
    for (double e : edges) {
        // The first frame at or after the edge: 480.3 becomes 481. The small subtraction keeps
        // rounding noise such as 480.0000001 at 480.
        const double index = std::ceil((e - t) * rate - 1e-6);
        if (index > 0 && index < double(frames))
            cuts.push_back(std::size_t(index));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const std::size_t first = cuts[i], end = cuts[i + 1];
        // Every frame of a run between two cuts is kept or dropped alike; the run's first frame decides.
        if (auto media = mapLocked(t + double(first) / rate)) {
            // A pause too short to cover a frame leaves a cut with sound kept on both sides; the
            // two runs are joined again.
            if (!out.empty() && out.back().first + out.back().count == first)
                out.back().count += end - first;
            else
                out.push_back(Span{first, end - first, *media});
        }
    }
    return out;
}

} // namespace zv
