// The mirrored-device window's rules: the movie size, where a picture is drawn, the recording timeline,
// the sound queue's pacing and the names of the sound files.
#include "devices/air/AirDeviceRules.h"
#include "devices/common/FrameView.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv {
namespace {

TEST(AirDeviceRules, MovieSizeBringsTheSmallerSideDownNeverUpAndStaysBoundedAndEven)
{
    const struct {
        const char *what;
        QSize picture;
        int quality;
        QSize movie;
    } rows[] = {
        {"1080P phone: 1080 x 2337 made even", {1170, 2532}, 1, {1080, 2336}},
        {"720P phone", {1170, 2532}, 2, {720, 1558}},
        {"smaller than 1080P: kept", {886, 1920}, 1, {886, 1920}},
        {"4K asked of a smaller picture: kept", {1170, 2532}, 0, {1170, 2532}},
        {"no picture yet: 1280 x 960 at 1080P is kept", {0, 0}, 1, {1280, 960}},
        {"no picture yet at 720P", {0, 0}, 2, {960, 720}},
        {"odd sides come down to even", {1125, 2436}, 0, {1124, 2436}},
        {"a very long side is bounded with the other", {1080, 100000}, 1, {44, 4096}},
        {"landscape at 720P", {2532, 1170}, 2, {1558, 720}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(airMovieSize(r.picture, r.quality), r.movie) << r.what;
}

TEST(AirDeviceRules, PictureIsDrawnAspectFitCentredAndNothingWithoutArea)
{
    const struct {
        const char *what;
        QSize picture, view;
        std::optional<QRect> rect;
    } rows[] = {
        {"same aspect fills", {1280, 720}, {1280, 720}, QRect(0, 0, 1280, 720)},
        {"wider picture: bars above and below (the aspect in single precision)", {1920, 1080}, {800, 600},
         QRect(0, 76, 800, 449)},
        {"taller picture: bars left and right", {1170, 2532}, {800, 875}, QRect(198, 0, 404, 875)},
        {"height truncated, centred to the nearest pixel", {1170, 2532}, {404, 876}, QRect(0, 1, 404, 874)},
        {"picture without height", {640, 0}, {800, 600}, std::nullopt},
        {"picture without width", {0, 480}, {800, 600}, std::nullopt},
        {"empty picture", {0, 0}, {800, 600}, std::nullopt},
        {"view without height", {640, 480}, {800, 0}, std::nullopt},
        {"thinner than a pixel", {4096, 16}, {100, 100}, std::nullopt},
    };
    for (const auto &r : rows)
        EXPECT_EQ(aspectFitRect(r.picture, r.view), r.rect) << r.what;
}

// One run of the timeline: ticks at the given times (the first at 0 is the start's own step), with the
// frame that is newest at each; what the encoder got, as (frame id, frame number).
struct Step {
    double at;
    int frame;  // newest frame's id at that time (0: none yet)
    bool timer; // a tick of the repeating timer
};
std::vector<std::pair<int, std::int64_t>> run(const std::vector<Step> &steps, bool stop = true)
{
    std::vector<std::shared_ptr<BufferObject>> frames(64);
    for (auto &f : frames)
        f = BufferObject::objectForPixbuffer(PixelBuffer::allocate(16, 16, AV_PIX_FMT_BGRA));
    auto id = [&](const std::shared_ptr<BufferObject> &b) {
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i] == b)
                return int(i);
        return -1; // a new object for the stop
    };
    AirFrameClock clock;
    clock.start(100.0);
    std::vector<std::pair<int, std::int64_t>> out;
    for (const Step &s : steps) {
        if (auto submit = clock.tick(100.0 + s.at, s.frame ? frames[s.frame] : nullptr, s.timer))
            out.emplace_back(id(submit->buffer), submit->frame);
    }
    if (stop && !steps.empty()) {
        if (auto submit = clock.finish(steps.back().frame ? frames[steps.back().frame] : nullptr))
            out.emplace_back(id(submit->buffer), submit->frame);
    }
    return out;
}

TEST(AirDeviceRules, TimelineFollowsTheClockThroughLateAndEarlyTicks)
{
    using Out = std::vector<std::pair<int, std::int64_t>>;
    // Regular ticks, a new frame each time: consecutive numbers; the stop adds nothing.
    EXPECT_EQ(run({{0, 1, false}, {1 / 12.0, 2, true}, {2 / 12.0, 3, true}, {3 / 12.0, 4, true}}),
              (Out{{1, 0}, {2, 1}, {3, 2}, {4, 3}}));
    // A tick held back 0.5 s (the main thread busy) skips the six numbers it missed.
    EXPECT_EQ(run({{0, 1, false}, {1 / 12.0, 2, true}, {1 / 12.0 + 0.5, 3, true}, {8 / 12.0, 4, true}}),
              (Out{{1, 0}, {2, 1}, {3, 7}, {4, 8}}));
    // An early tick is undone; the next due one takes the number.
    EXPECT_EQ(run({{0, 1, false}, {1 / 12.0, 2, true}, {1.5 / 12.0, 3, true}, {2 / 12.0, 4, true}}),
              (Out{{1, 0}, {2, 1}, {4, 2}}));
    // A timer tick before 1/12 s has passed does nothing.
    EXPECT_EQ(run({{0, 1, false}, {0.05, 2, true}, {1 / 12.0, 2, true}}), (Out{{1, 0}, {2, 1}}));
    // A still picture for 10 s: encoded once when it came, and again at the stop's number.
    std::vector<Step> still{{0, 1, false}};
    for (int n = 1; n <= 120; ++n)
        still.push_back({n / 12.0, 1, true});
    EXPECT_EQ(run(still), (Out{{1, 0}, {-1, 120}}));
    // Nothing before the first frame; the first frame goes at the number of its tick.
    EXPECT_EQ(run({{0, 0, false}, {1 / 12.0, 0, true}, {2 / 12.0, 5, true}}, false), (Out{{5, 2}}));
}

TEST(AirDeviceRules, PacingDropsOnlyWhenFewerPacketsCameThanTheTimeAccountsFor)
{
    // 2 s behind at 44100 Hz with 480-frame packets: nearbyint(2 x 44100 / 480) = 184 beyond the count.
    const double behind = (400 + 183.75) * 480 / 44100.0;
    const struct {
        const char *what;
        std::uint64_t index;
        double elapsed, rate;
        std::size_t queued;
        bool playing;
        AirPaceStep step;
    } rows[] = {
        {"the first packet is never paced", 0, 99, 44100, 5, true, {1, 0, true}},
        {"between checks", 399, 99, 44100, 5, true, {400, 0, true}},
        {"behind: the queue and the arriving packet go", 400, behind, 44100, 10, true, {411, 10, false}},
        {"far behind with a long queue: the shortfall goes", 400, behind, 44100, 500, true, {584, 183, false}},
        {"on time: queued", 400, 400 * 480 / 44100.0, 44100, 10, true, {401, 0, true}},
        {"ahead: queued", 800, 1.0, 44100, 10, true, {801, 0, true}},
        {"not playing: counted, nothing queued or dropped", 400, behind, 44100, 10, false, {401, 0, false}},
        {"no rate: never paced, no division by zero", 400, behind, 0, 10, true, {401, 0, true}},
    };
    for (const auto &r : rows) {
        const AirPaceStep s = airPacePacket(r.index, r.elapsed, r.rate, 480, r.queued, r.playing);
        EXPECT_EQ(s.nextIndex, r.step.nextIndex) << r.what;
        EXPECT_EQ(s.dropNewest, r.step.dropNewest) << r.what;
        EXPECT_EQ(s.queueArriving, r.step.queueArriving) << r.what;
    }
}

TEST(AirDeviceRules, SoundFilesAreNamedAfterTheRecording)
{
    EXPECT_EQ(airSegmentPath("/v/ABC-1700000000.wav", 0), "/v/ABC-1700000000-0.wav");
    EXPECT_EQ(airSegmentPath("/v/ABC-1700000000.wav", 12), "/v/ABC-1700000000-12.wav");
    EXPECT_EQ(airMixPath("/v/ABC-1700000000-0.wav"), "/v/ABC-1700000000-0-final.m4a");
}

} // namespace
} // namespace zv
