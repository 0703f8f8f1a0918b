// The player's rules as plain functions: the transport table, the timeline layout, seek tolerances,
// the window size rule, what the file manager is asked to show, the prompt switch and the sound rules.
#include "player/FileReveal.h"
#include "player/PlayTransport.h"
#include "player/PlayVolume.h"
#include "player/PlayWindow.h"
#include "player/PromptAlertWindow.h"
#include "player/TimeLineLayout.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zv;

namespace {

// State before (the engine's rate; paused is 0, with `rate` 1 as after opening) x action -> the new
// `rate`, what the engine plays at, and the badge.
TEST(PlayTransport, TableOfStatesAndActions)
{
    using A = TransportAction;
    using B = SpeedBadge;
    // One row serves both rate checks: the window's stored rate and the engine's rate must agree
    // after each action.
    struct Row {
        double before;
        A action;
        double rate;
        B badge;
        const char *text;
    };
    // Repeating a direction doubles the speed up to 4 and then wraps to 1, so 4 with Forward gives
    // 1. Changing direction starts at single speed, so 4 with Backward gives -1. At single speed a
    // Forward or Backward badge is still chosen but its text is empty; Play hides it.
    const Row rows[] = {
        {0, A::Play, 1, B::Hidden, ""},      {0, A::Forward, 2, B::Forward, "2x"},   {0, A::Backward, -1, B::Backward, ""},
        {1, A::Play, 0, B::Hidden, ""},      {1, A::Forward, 2, B::Forward, "2x"},   {1, A::Backward, -1, B::Backward, ""},
        {2, A::Play, 0, B::Hidden, ""},      {2, A::Forward, 4, B::Forward, "4x"},   {2, A::Backward, -1, B::Backward, ""},
        {4, A::Play, 0, B::Hidden, ""},      {4, A::Forward, 1, B::Forward, ""},     {4, A::Backward, -1, B::Backward, ""},
        {-1, A::Play, 0, B::Hidden, ""},     {-1, A::Forward, 1, B::Forward, ""},    {-1, A::Backward, -2, B::Backward, "2x"},
        {-2, A::Play, 0, B::Hidden, ""},     {-2, A::Forward, 1, B::Forward, ""},    {-2, A::Backward, -4, B::Backward, "4x"},
        {-4, A::Play, 0, B::Hidden, ""},     {-4, A::Forward, 1, B::Forward, ""},    {-4, A::Backward, -1, B::Backward, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "before " << row.before << " action " << int(row.action));
        // A paused engine reports 0 while the window still holds a speed, so the two arguments
        // differ only in the paused rows.
        const double windowRate = row.before == 0 ? 1 : row.before;
        // Position 5 of 10 is far from both ends, which keeps the jump to the other end out of
        // this table; hence no seek is expected below.
        const TransportStep step = transportStep(row.before, windowRate, row.action, 5, 10);
        EXPECT_EQ(step.rate, row.rate);
        EXPECT_EQ(step.playerRate, row.rate);
        EXPECT_EQ(step.badge, row.badge);
        EXPECT_EQ(step.badgeText, row.text);
        EXPECT_EQ(step.startsPlayback, row.before == 0);
        EXPECT_FALSE(step.seekTo);
    }
}

TEST(PlayTransport, StartsNearAnEndJumpToTheOtherEnd)
{
    // An empty seek means that playback starts where it stands, which differs from 0.0, an
    // explicit seek to the start.
    struct Row {
        TransportAction action;
        double position;
        std::optional<double> seek;
    };
    // The rows sit on both sides of the margin at each end: 0.05 s left makes Play jump to 0, 0.15
    // s left does not. Backward mirrors this, with 0.05 going to 10 and 0.2 staying.
    const Row rows[] = {
        {TransportAction::Play, 9.95, 0.0},     {TransportAction::Play, 9.85, std::nullopt},
        {TransportAction::Forward, 10.0, 0.0},  {TransportAction::Backward, 0.05, 10.0},
        {TransportAction::Backward, 0.2, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.position);
        EXPECT_EQ(transportStep(0, 1, row.action, row.position, 10).seekTo, row.seek);
    }
    // An unknown length seeks nowhere.
    EXPECT_FALSE(transportStep(0, 1, TransportAction::Backward, 0, std::nan("")).seekTo);
    // The magnitude 0.01 counts as playing.
    EXPECT_EQ(transportStep(0.01, 1, TransportAction::Play, 5, 10).rate, 0);
    // Just under the threshold the engine counts as paused, so Play starts it at 1 instead of
    // stopping it.
    EXPECT_EQ(transportStep(0.009, 1, TransportAction::Play, 5, 10).rate, 1);
}

TEST(TimeLineLayout, Table)
{
    // The clock text drops fractions of a second, so 9.95 reads 00:00:09. The expected x is the
    // played share of the width plus 10, without its fraction: 3725 / 4000 of 1000 is 931.25,
    // giving 941. The two flags tell whether each direction's button is usable, which ends close
    // to the matching end of the movie.
    struct Row {
        double d, t;
        const char *full;
        double x;
        bool forward, backward;
    };
    // Window 1000 wide, track 6 high.
    const Row rows[] = {
        {10, 0, "00:00:00/00:00:10", 10, true, false},
        {10, 9.95, "00:00:09/00:00:10", 1005, false, true},
        {10, 5, "00:00:05/00:00:10", 510, true, true},
        {std::nan(""), 3, "00:00:03/00:00:00", 10, true, false},   // length 0.1: 3 s is past it
        {std::nan(""), 0, "00:00:00/00:00:00", 10, true, false},
        {INFINITY, 0, "00:00:00/00:00:00", 10, true, false},
        {864000, 5, "--:--:--/--:--:--", 10, true, false},
        {4000, 3725, "01:02:05/01:06:40", 941, true, true},
        {60, 59.9, "00:00:59/00:01:00", 1008, false, true},
        {10, 12, "00:00:12/00:00:10", 10, true, false},             // beyond the end counts as 0
        {10, std::nan(""), "00:00:00/00:00:10", 10, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.d << " " << row.t);
        TimeLineInput in;
        in.duration = row.d;
        in.currentTime = row.t;
        in.windowWidth = 1000;
        in.trackHeight = 6;
        in.bubbleWidth = 70;
        const TimeLineLayout out = timeLineLayout(in);
        EXPECT_EQ(out.fullText, row.full);
        EXPECT_EQ(out.x, row.x);
        // The filled part starts at the left edge and takes x as its width, offset included, so at
        // 9.95 of 10 it is 1005 wide in a window of 1000.
        EXPECT_EQ(out.progressFrame, QRectF(0, 0, row.x, 6));
        EXPECT_EQ(out.forwardEnabled, row.forward);
        EXPECT_EQ(out.backwardEnabled, row.backward);
        // The slider runs on a scale of 100, compared with a tolerance because the ratio is a
        // computed double.
        EXPECT_DOUBLE_EQ(out.sliderValue, out.ratio * 100);
    }
}

TEST(TimeLineLayout, CornersBubbleKnobDragAndExport)
{
    TimeLineInput in;
    in.duration = 10;
    in.windowWidth = 1000;
    in.trackHeight = 10;
    in.bubbleWidth = 70;

    in.currentTime = 9.995; // p 0.9995: square corners
    EXPECT_EQ(timeLineLayout(in).cornerRadius, 0);
    in.currentTime = 9.98;
    // Ratio 0.998 still has round corners, with a radius of half the track's height of 10.
    EXPECT_EQ(timeLineLayout(in).cornerRadius, 5);

    in.currentTime = 0.1; // near the left edge the bubble stops at 0
    EXPECT_EQ(timeLineLayout(in).bubbleX, 0);
    in.currentTime = 9.9; // near the right edge at W - width
    // The bubble is centred on the played share of the width, without the 10 that x adds. At 9.9
    // that would be 990 - 35 = 955, so it is held at 1000 - 70 = 930; at 5 it is 500 - 35 = 465,
    // while the knob sits at 510.
    EXPECT_EQ(timeLineLayout(in).bubbleX, 930);
    in.currentTime = 5;
    EXPECT_EQ(timeLineLayout(in).bubbleX, 465);
    EXPECT_EQ(timeLineLayout(in).knobCentre, QPointF(510, 5));

    // While dragging the dragged-to position is shown, not the player's.
    in.isDraging = true;
    // The player's time is still 5, which would give x 510; the dragged 2.5 gives 250 + 10 = 260.
    in.dragDuration = 2.5;
    const TimeLineLayout drag = timeLineLayout(in);
    EXPECT_EQ(drag.shortText, "00:00:02");
    EXPECT_EQ(drag.x, 260);

    // Back at 5 of 10 without a drag, both buttons would be enabled, so the export flag alone
    // accounts for the two results below.
    in.isDraging = false;
    in.isProcessGif = true;
    EXPECT_FALSE(timeLineLayout(in).forwardEnabled);
    EXPECT_FALSE(timeLineLayout(in).backwardEnabled);
}

TEST(TimeLineLayout, ScrubAndSeekTolerances)
{
    // The pointer's share of the width becomes the same share of the length, and positions outside
    // the track clamp to the movie's ends.
    EXPECT_EQ(scrubTime(10, 500, 1000), 5);
    EXPECT_EQ(scrubTime(10, -20, 1000), 0);
    EXPECT_EQ(scrubTime(10, 1500, 1000), 10);
    // Targets fall on a grid of 1/300 s: 0.33433 s is 100.3 steps and becomes 100.
    EXPECT_DOUBLE_EQ(scrubTarget(1.0 / 3 + 0.001), 100.0 / 300);

    // Tolerances are whole steps of that grid, so the usual 3 stands for 0.01 s.
    struct Row {
        double t, d;
        long long before, after;
    };
    // A tolerance may not reach outside the movie. At 0 nothing is allowed before, at 10 nothing
    // after, and 0.005 s from an end is 1.5 steps, cut to 1.
    for (const Row &row : {Row{0, 10, 0, 3}, Row{5, 10, 3, 3}, Row{10, 10, 3, 0}, Row{0.005, 10, 1, 3},
                           Row{9.995, 10, 3, 1}}) {
        SCOPED_TRACE(row.t);
        const SeekTolerance tol = seekTolerance(row.t, row.d);
        EXPECT_EQ(tol.before, row.before);
        EXPECT_EQ(tol.after, row.after);
    }
}

TEST(PlayWindowRules, WindowSizeRule)
{
    const QSize visible(1440, 875);
    struct Row {
        QSize asked, video, expected;
    };
    // Width is settled first, then height follows from the video's shape plus the 60 passed for
    // the bar, and is limited last. 2000 is cut to 1440, giving 810 + 60 = 870; 300 is raised to
    // 660, giving 371.25 + 60, so 431. The portrait video would need far more than the screen's
    // 875 and stops there, and the very flat one is raised to 220. Without a video size the
    // request passes unchanged, even below the minimum.
    for (const Row &row : {Row{{2000, 900}, {1920, 1080}, {1440, 870}}, Row{{800, 300}, {1920, 1080}, {800, 510}},
                           Row{{300, 300}, {1920, 1080}, {660, 431}}, Row{{1000, 900}, {1080, 1920}, {1000, 875}},
                           Row{{500, 200}, {}, {500, 200}}, Row{{700, 10}, {1920, 20}, {700, 220}}}) {
        SCOPED_TRACE(testing::Message() << row.asked.width() << "x" << row.asked.height());
        EXPECT_EQ(PlayWindow::fixSize(row.asked, row.video, 60, visible), row.expected);
    }
    // A screen narrower than the minimum: the minimum wins.
    EXPECT_EQ(PlayWindow::fixSize({900, 600}, {1920, 1080}, 60, {600, 200}).width(), 660);
    // The height would be 431, is limited by the screen to 200, and is then raised to the minimum,
    // so the minimum has to be applied after the screen limit.
    EXPECT_EQ(PlayWindow::fixSize({900, 600}, {1920, 1080}, 60, {600, 200}).height(), 220);
}

TEST(PlayWindowRules, RevealItems)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("movie.mp4"), sound = dir.filePath("sound.m4a");
    const QString gone = dir.filePath("gone.mp4");
    // Opening for writing creates an empty file, which is enough because existence is what matters
    // here. The path in gone is left uncreated on purpose.
    for (const QString &path : {movie, sound}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(revealItemsFor(movie, sound), (QStringList{movie, sound}));
    EXPECT_EQ(revealItemsFor(movie, {}), (QStringList{movie}));
    EXPECT_EQ(revealItemsFor(movie, dir.filePath("no.m4a")), (QStringList{movie}));
    // A missing movie is replaced by its folder, keeping the first place in the list, whereas a
    // missing sound is simply dropped.
    EXPECT_EQ(revealItemsFor(gone, sound), (QStringList{dir.path(), sound}));
    EXPECT_EQ(revealItemsFor(gone, {}), (QStringList{dir.path()}));
}

TEST(PlayWindowRules, StoredSwitchReadsLikeTheDefaultsDatabase)
{
    struct Row {
        QVariant value;
        bool on;
    };
    // Numeric strings are on when a nonzero digit follows any leading space, sign and zeros: \"
    // +007\" is on, \"000\" is off. Words count in either case, an empty string is off, and real
    // booleans pass through.
    for (const Row &row : {Row{"YES", true}, Row{"yes", true}, Row{"1", true}, Row{" +007", true}, Row{"true", true},
                           Row{"NO", false}, Row{"no", false}, Row{"0", false}, Row{"", false}, Row{"000", false},
                           Row{true, true}, Row{false, false}}) {
        SCOPED_TRACE(row.value.toString().toStdString());
        EXPECT_EQ(defaultsBoolValue(row.value), row.on);
    }
}

TEST(PlayWindowRules, PromptGrowsDownForALongDescription)
{
    // The height is the description's bottom plus 50, but at least 140: 60 would give 110 and is
    // raised, 90 gives exactly 140, and 130 gives 180.
    EXPECT_EQ(PromptAlertWindow::heightForDescriptionBottom(60), 140);
    EXPECT_EQ(PromptAlertWindow::heightForDescriptionBottom(90), 140);
    EXPECT_EQ(PromptAlertWindow::heightForDescriptionBottom(130), 180);
}

// Sequences of slider moves (S) and mute-button presses (M, with the movie's length) -> the state after
// each step: sound on, the slider, the remembered level, and what the engine plays at.
TEST(PlayVolume, SliderAndMuteButtonSequences)
{
    const double nan = std::nan("");
    struct Step {
        // S or M selects how arg is read; the four fields after it are the full state expected
        // once the step is done.
        char what;
        double arg; // the slider's value, or the movie's length
        bool on;
        float slider, latest, level;
    };
    // Only the button writes the remembered level, and only when it mutes a movie of at least one
    // second: 0.6 moves into latest while slider and level drop to 0, and the next press brings it
    // back. A slider value under 0.001 switches the sound off but stays visible on the slider, as
    // 0.0009 does. With a length of 0.99 or NaN the button flips the on state alone. In the last
    // case nothing was remembered, so the sound is on again at level 0.
    const struct { const char *name; std::vector<Step> steps; } cases[] = {
        {"mute and unmute restore the level",
         {{'S', 0.6, true, 0.6f, 0, 0.6f}, {'M', 10, false, 0, 0.6f, 0}, {'M', 10, true, 0.6f, 0.6f, 0.6f}}},
        {"the slider mutes below 0.001 and unmutes from it",
         {{'S', 0, false, 0, 0, 0}, {'S', 0.3, true, 0.3f, 0, 0.3f}, {'S', 0.0009, false, 0.0009f, 0, 0},
          {'S', 0.001, true, 0.001f, 0, 0.001f}}},
        {"moving the slider while muted by the button unmutes at the new value",
         {{'S', 0.8, true, 0.8f, 0, 0.8f}, {'M', 1.0, false, 0, 0.8f, 0}, {'S', 0.5, true, 0.5f, 0.8f, 0.5f}}},
        {"a movie shorter than a whole second keeps slider and level, but muted is silent",
         {{'M', 0.99, false, 1, 0, 1}, {'M', 0.99, true, 1, 0, 1}, {'M', nan, false, 1, 0, 1}}},
        {"unmuting after the slider muted restores the level the button remembered",
         {{'S', 0, false, 0, 0, 0}, {'M', 5, true, 0, 0, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlayVolume volume;
        // A new object per case, so each sequence starts from full level with sound on, while the
        // steps within a case build on each other.
        EXPECT_TRUE(volume.audioEnable());
        EXPECT_EQ(volume.sliderValue(), 1.0f);
        EXPECT_EQ(volume.playerVolume(), 1.0f);
        int n = 0;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(n++);
            if (step.what == 'S')
                volume.sliderMoved(float(step.arg));
            else
                volume.audioVolumeAction(step.arg);
            EXPECT_EQ(volume.audioEnable(), step.on);
            EXPECT_FLOAT_EQ(volume.sliderValue(), step.slider);
            EXPECT_FLOAT_EQ(volume.latestVolume(), step.latest);
            EXPECT_FLOAT_EQ(volume.playerVolume(), step.level);
            // Muting is checked apart from the level, since for a very short movie the level stays
            // 1 and the mute flag alone silences it.
            EXPECT_EQ(volume.playerMuted(), !step.on);
            EXPECT_EQ(volume.imageName(), step.on ? "ic_sound_nor.pdf" : "ic_sound_none.pdf");
        }
    }
    // Slider values outside 0 to 1 are clamped for the engine; -0.5 also lies below the muting
    // threshold, so it switches the sound off.
    PlayVolume clamped;
    clamped.sliderMoved(1.5f);
    EXPECT_EQ(clamped.playerVolume(), 1.0f);
    clamped.sliderMoved(-0.5f);
    EXPECT_EQ(clamped.playerVolume(), 0.0f);
    EXPECT_FALSE(clamped.audioEnable());
}

} // namespace
