#pragma once
// The one track of the segment joiner: pieces of sound files and stretches of silence, back to back from
// time 0, in units of 1/10000 s.
//
// Placing works like inserting into an editing track: a piece placed after the end follows a silence
// that fills the gap; a piece placed inside the track splits what is there and moves the rest later.
// The joiner's callers place non-overlapping segments in timeline order, so each lands at its own time.
#include <QString>

#include <cstdint>
#include <vector>

namespace zv {

class AudioTimeline {
public:
    static constexpr std::int64_t kTimescale = 10000;
    // Seconds to ticks: times 10000, fraction dropped; negative or not a number gives 0.
    static std::int64_t ticks(double seconds);

    struct Piece {
        QString path;              // empty: silence
        std::int64_t sourceOffset; // where in the file the piece begins
        std::int64_t start;        // where on the track it begins
        std::int64_t length;
        bool operator==(const Piece &) const = default;
    };

    // Places the file, at most `length` of it (its whole length when shorter), at `start`.
    void insertFile(const QString &path, std::int64_t fileLength, std::int64_t start, std::int64_t length);
    // Places a silence of `length` at `start`.
    void insertSilence(std::int64_t start, std::int64_t length);

    const std::vector<Piece> &pieces() const { return m_pieces; }
    std::int64_t duration() const { return m_pieces.empty() ? 0 : m_pieces.back().start + m_pieces.back().length; }

private:
    void insert(Piece piece);
    std::vector<Piece> m_pieces;
};

} // namespace zv
