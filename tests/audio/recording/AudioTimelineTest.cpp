/*
 * Checks how a track is laid out from segments, in whole ticks of 1/10000 s and without touching a
 * sound file. Inserts build up a list of pieces that covers the track from 0 to its end, with gaps
 * filled by silent pieces; the tests compare that list and the resulting duration.
 */
#include "audio/AudioTimeline.h"

#include <gtest/gtest.h>

using namespace zv;
using Piece = AudioTimeline::Piece;

namespace zv {
// Lets a failed comparison print pieces in readable form. GoogleTest finds it by
// argument-dependent lookup, so it must stay in namespace zv, next to the type.
inline void PrintTo(const AudioTimeline::Piece &p, std::ostream *os)
{
    *os << "{" << (p.path.isEmpty() ? "silence" : p.path.toStdString()) << " from " << p.sourceOffset << " at "
        << p.start << " for " << p.length << "}";
}
} // namespace zv

TEST(AudioTimeline, SecondsBecomeTicksWithTheFractionDropped)
{
    // 0.00019 s is 1.9 ticks and becomes 1; negative and NaN times become 0.
    const std::pair<double, std::int64_t> rows[] = {
        {2.5, 25000}, {0.00019, 1}, {3.99999, 39999}, {0, 0}, {-1, 0}, {std::nan(""), 0}};
    for (auto [seconds, ticks] : rows)
        EXPECT_EQ(AudioTimeline::ticks(seconds), ticks) << seconds;
}

TEST(AudioTimeline, SegmentsKeepTheirExactLengthAtTheirStartTimes)
{
    struct Row {
        const char *what;
        // A null path stands for insertSilence, and the file length is then ignored.
        std::vector<std::tuple<const char *, std::int64_t, std::int64_t, std::int64_t>> inserts; // path, file, start, length
        std::vector<Piece> expected;
    };
    // In the last row b cuts a at tick 10000: the rest of a keeps source offset 10000, moves to
    // 15000 and ends at 35000.
    const Row rows[] = {
        {"a 2.5 s file at 0 and a 4 s file at 5 s cut to 3 s",
         {{"a", 25000, 0, 25000}, {"b", 40000, 50000, 30000}},
         {{"a", 0, 0, 25000}, {"", 0, 25000, 25000}, {"b", 0, 50000, 30000}}},
        {"a file shorter than a second is kept whole",
         {{"a", 4000, 10000, 20000}},
         {{"", 0, 0, 10000}, {"a", 0, 10000, 4000}}},
        {"no file: silence at the given place",
         {{nullptr, 0, 40000, 20000}},
         {{"", 0, 0, 40000}, {"", 0, 40000, 20000}}},
        {"a segment right at the end follows without a gap; empty lengths add nothing",
         {{"a", 10000, 0, 10000}, {"b", 10000, 10000, 10000}, {"c", 10000, 30000, 0}},
         {{"a", 0, 0, 10000}, {"b", 0, 10000, 10000}}},
        {"a segment placed inside the track splits it and moves the rest later",
         {{"a", 30000, 0, 30000}, {"b", 5000, 10000, 5000}},
         {{"a", 0, 0, 10000}, {"b", 0, 10000, 5000}, {"a", 10000, 15000, 20000}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        AudioTimeline timeline;
        for (auto [path, file, start, length] : r.inserts) {
            if (path)
                timeline.insertFile(QString::fromLatin1(path), file, start, length);
            else
                timeline.insertSilence(start, length);
        }
        EXPECT_EQ(timeline.pieces(), r.expected);
        // Needs at least one expected piece in each row, since back() on an empty vector is
        // undefined.
        const Piece &last = r.expected.back();
        EXPECT_EQ(timeline.duration(), last.start + last.length);
    }
}
