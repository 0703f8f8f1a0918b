#include "platform/sound/RecordClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zv {

namespace {
constexpr double kRate = 48000;
constexpr std::int64_t kPiece = 960; // 20 ms

// A stream as a server reports it: the true capture time of each piece, and what its timing info says.
struct Scenario {
    const char *name;
    double jitter;     // +- seconds of noise on each timing
    double drift;      // the stream's clock against the true one: 0.003 = 0.3 % slow
    double stepAt;     // seconds into the stream at which the reported latency changes, < 0 for none
    double step;       // by how much (the timings then tell that much later)
    double holeAt;     // seconds at which the stream has a hole, < 0 for none
    double hole;       // its length
    double tolerance;  // how close the stamps stay to the truth once settled
};
} // namespace

TEST(RecordClock, StampsFollowTheSampleCountAndStayWithTheServersTiming)
{
    const Scenario rows[] = {
        {"steady", 0.0, 0.0, -1, 0, -1, 0, 0.001},
        {"PipeWire's jitter", 0.02, 0.0, -1, 0, -1, 0, 0.006},
        {"a clock 0.3 % slow, jittering", 0.02, 0.003, -1, 0, -1, 0, 0.012},
        {"a latency that grows by 0.3 s", 0.005, 0.0, 5.0, 0.3, -1, 0, 0.004},
        {"a latency that shrinks by 0.25 s", 0.005, 0.0, 5.0, -0.25, -1, 0, 0.004},
        {"a hole of 0.2 s", 0.005, 0.0, -1, 0, 5.0, 0.2, 0.004},
        {"a latency that changes while the stream settles", 0.002, 0.0, 0.3, -0.19, -1, 0, 0.003},
    };
    for (const Scenario &r : rows) {
        SCOPED_TRACE(r.name);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> noise(-r.jitter, r.jitter);
        RecordClock clock(kRate);
        const double t0 = 1000.0;
        std::int64_t position = 0;
        double previous = 0;
        std::int64_t previousPosition = 0;
        int steps = 0;
        for (int i = 0; i < 20 * 50; ++i) {
            const double streamSeconds = double(position) / kRate;
            if (r.holeAt >= 0 && std::abs(streamSeconds - r.holeAt) < 0.5 / 50)
                position += std::int64_t(r.hole * kRate); // nothing captured: the count moves on
            // Frames come slower than the true clock when the stream's clock is slow; a latency change
            // moves what the timing tells, for good.
            const double truth = t0 + double(position) / kRate * (1 + r.drift) +
                                 (r.stepAt >= 0 && streamSeconds > r.stepAt ? r.step : 0);
            const double reported = truth + noise(random);
            const double stamp = clock.stamp(position, &reported);
            // While the stream settles (at its start, and after a step) the stamps take the timings as
            // they come; afterwards they move like the count, give or take the slew.
            const bool settling = streamSeconds < RecordClock::kSettleSeconds ||
                                  (r.stepAt >= 0 && streamSeconds >= r.stepAt &&
                                   streamSeconds < r.stepAt + RecordClock::kWindowSeconds + RecordClock::kSettleSeconds);
            if (i > 0) {
                const double count = double(position - previousPosition) / kRate;
                if (std::abs(stamp - previous - count) > 0.05)
                    ++steps;
                else if (!settling)
                    EXPECT_LE(std::abs(stamp - previous - count), RecordClock::kMaxSlew * count + 1e-9) << "piece " << i;
            }
            // Once settled (a few time constants after the start or a step), close to the truth.
            const double settled = r.stepAt >= 0 && streamSeconds > r.stepAt ? streamSeconds - r.stepAt : streamSeconds;
            if (settled > 4 * RecordClock::kFollowSeconds)
                EXPECT_NEAR(stamp, truth, r.tolerance) << "piece " << i;
            previous = stamp;
            previousPosition = position;
            position += kPiece;
        }
        // A hole is no step: the stamps move on with the count, which holds the hole.
        EXPECT_EQ(steps, r.stepAt >= 0 ? 1 : 0);
    }
}

TEST(RecordClock, WithoutTimingTheCountAloneAndTheFirstTimingSetsTheOrigin)
{
    RecordClock clock(kRate);
    EXPECT_DOUBLE_EQ(clock.stamp(0, nullptr), 0.0);
    EXPECT_DOUBLE_EQ(clock.stamp(kPiece, nullptr), double(kPiece) / kRate);
    const double reported = 500.0;
    EXPECT_DOUBLE_EQ(clock.stamp(2 * kPiece, &reported), 500.0);
    // A piece without timing goes on from the origin it has.
    EXPECT_NEAR(clock.stamp(3 * kPiece, nullptr), 500.0 + double(kPiece) / kRate, 1e-9);
}

} // namespace zv
