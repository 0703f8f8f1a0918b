/*
 * Builds the track piece by piece. Both public ways of placing go through insert, which keeps each
 * piece starting exactly where the one before it ends; duration depends on that, as it looks only
 * at the last piece.
 */
#include "audio/AudioTimeline.h"

#include <algorithm>
#include <cmath>

namespace zv {

std::int64_t AudioTimeline::ticks(double seconds)
{
    // Written as a negated test because NaN fails every comparison and so lands here too.
    if (!(seconds > 0))
        return 0;
    const double t = seconds * kTimescale;
    // Casting a double beyond the 64-bit range is undefined; the much lower cap also leaves room
    // to add a start to it.
    return t >= 9.2e18 ? INT64_MAX / 4 : static_cast<std::int64_t>(t);
}

void AudioTimeline::insertFile(const QString &path, std::int64_t fileLength, std::int64_t start, std::int64_t length)
{
    insert({path, 0, start, std::min(fileLength, length)});
}

void AudioTimeline::insertSilence(std::int64_t start, std::int64_t length) { insert({QString(), 0, start, length}); }

void AudioTimeline::insert(Piece piece)
{
    if (piece.length <= 0)
        return;
    piece.start = std::max<std::int64_t>(piece.start, 0);
    const std::int64_t end = duration();
    if (piece.start >= end) {
        if (piece.start > end)
            m_pieces.push_back({QString(), 0, end, piece.start - end});
        m_pieces.push_back(std::move(piece));
        return;
    }
    // Split the piece that holds the insertion point, then move everything after it.
    auto it = std::find_if(m_pieces.begin(), m_pieces.end(),
                           [&](const Piece &p) { return p.start + p.length > piece.start; });
    // With a piece at 0..100 and 30 ticks placed at 40, the head keeps 0..40 and the tail, reading
    // its file from 40 further on, ends up at 70..130. A placement on a boundary splits nothing.
    if (it->start < piece.start) {
        Piece tail = *it;
        const std::int64_t head = piece.start - it->start;
        it->length = head;
        tail.start += head;
        tail.length -= head;
        if (!tail.path.isEmpty())
            tail.sourceOffset += head;
        it = m_pieces.insert(it + 1, std::move(tail));
    }
    for (auto later = it; later != m_pieces.end(); ++later)
        later->start += piece.length;
    m_pieces.insert(it, std::move(piece));
}

} // namespace zv
