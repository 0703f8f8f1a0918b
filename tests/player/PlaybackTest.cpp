// The libmpv engine and the window on real clips whose frames show their own index (30 frames a second,
// so index / 30 is the frame's time): rates both ways, exact scrubbing, a separate sound file in step,
// the ends (also backward to the start, and a file that ends before its stated length), a broken file,
// volume and mute (read back from the sound mpv writes), the keys, and the window's picture on the display.
#include "platform/media/Remux.h"
#include "player/PlayWindow.h"
#include "player/export/PlaySettingPanel.h"
#include "player/playback/MpvMoviePlayer.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "ui/controls/ProgressView.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace zv;
using namespace zv::test;

namespace {

constexpr double kFps = 30;

std::unique_ptr<MpvMoviePlayer> quietEngine()
{
    return std::make_unique<MpvMoviePlayer>(QList<QPair<QString, QString>>{{"ao", "null"}});
}

class Playback : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        clip = dir->filePath("clip.mp4");
        ClipParams params;
        params.size = QSize(320, 240);
        params.frames = 300; // 10 s
        ASSERT_FALSE(makeClip(clip, params));
        clipWithSound = dir->filePath("clip-sound.mp4");
        params.toneHz = 440;
        ASSERT_FALSE(makeClip(clipWithSound, params));
        params.toneHz = 0;
        sound = dir->filePath("sound.m4a");
        ASSERT_FALSE(makeTone(sound, 10, 440));
        // A recording cut short (a full disk, a crash): its index still says 10 s, its data ends near 5 s.
        cut = dir->filePath("cut.mp4");
        const QString whole = dir->filePath("whole.mp4");
        ASSERT_FALSE(remuxTracks({{clip, RemuxTrack::Kind::Video}}, whole, RemuxOptions{true}));
        QFile in(whole), out(cut);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() / 2));
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override { PlayWindow::setEngineMaker([] { return quietEngine(); }); }
    void TearDown() override { PlayWindow::setEngineMaker(nullptr); }

    // The index the engine's latest picture shows, rendered at the video's own size.
    static int shownIndex(MoviePlayer &player)
    {
        player.setOutputSize(player.videoSize());
        return readIndex(player.currentFrame());
    }
    static bool waitForIndex(MoviePlayer &player, const std::function<bool(int)> &pred, double seconds = 20)
    {
        return waitUntil([&] { const int i = shownIndex(player); return i >= 0 && pred(i); }, seconds);
    }
    static bool seekAndWait(MoviePlayer &player, double t)
    {
        bool done = false, finished = false;
        player.seek(t, 0.01, 0.01, [&](bool f) { done = true; finished = f; });
        return waitUntil([&] { return done; }, 20) && finished;
    }

    // A window shown and active, so that keys go where the user's keys go.
    static std::shared_ptr<PlayWindow> activeWindow(const QString &file)
    {
        auto window = PlayWindow::windowWithFile(file);
        window->present();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }
    static void press(PlayWindow &window, Qt::Key key)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key);
    }

    static QTemporaryDir *dir;
    static QString clip, clipWithSound, sound, cut;
};
QTemporaryDir *Playback::dir = nullptr;
QString Playback::clip, Playback::clipWithSound, Playback::sound, Playback::cut;

TEST_F(Playback, OpensPausedAtTheFirstFrame)
{
    auto player = quietEngine();
    ASSERT_FALSE(player->open(clip));
    EXPECT_EQ(player->videoSize(), QSize(320, 240));
    EXPECT_NEAR(player->duration(), 10.0, 0.1);
    ASSERT_TRUE(waitForIndex(*player, [](int i) { return i == 0; }));
    spin(0.3);
    EXPECT_EQ(shownIndex(*player), 0);
    EXPECT_EQ(player->rate(), 0);
}

// Each rate moves the shown picture by rate x the time that passed, in its direction.
TEST_F(Playback, RatesMoveThePictureBothWays)
{
    struct Case { double rate; double from; };
    for (const Case c : {Case{1, 1.0}, Case{2, 1.0}, Case{4, 1.0}, Case{-1, 8.0}, Case{-2, 8.0}}) {
        SCOPED_TRACE(c.rate);
        auto player = quietEngine();
        ASSERT_FALSE(player->open(clip));
        ASSERT_TRUE(seekAndWait(*player, c.from));
        ASSERT_TRUE(waitForIndex(*player, [&](int i) { return std::abs(i - int(c.from * kFps)) <= 1; }));
        const int start = shownIndex(*player);
        const double t0 = player->currentTime();
        QElapsedTimer clock;
        clock.start();
        player->setRate(c.rate);
        // At least a second of movie time, in the rate's direction.
        ASSERT_TRUE(waitUntil([&] { return (player->currentTime() - t0) * (c.rate > 0 ? 1 : -1) > 1.0; }, 30));
        player->setRate(0);
        const double wall = clock.elapsed() / 1000.0;
        spin(0.3);
        const double moved = player->currentTime() - t0;
        EXPECT_GT(moved * c.rate, 0) << "moved " << moved;
        // Never faster than the rate asks (a loaded machine may be slower).
        EXPECT_LE(std::fabs(moved), std::fabs(c.rate) * wall + 0.3);
        ASSERT_TRUE(waitForIndex(*player, [&](int i) { return std::abs(i / kFps - player->currentTime()) < 0.1; }));
        EXPECT_EQ((shownIndex(*player) - start > 0), c.rate > 0);
    }
}

TEST_F(Playback, ExactSeeksLandOnTheFrame)
{
    auto player = quietEngine();
    ASSERT_FALSE(player->open(clip));
    for (double t : {5.0, 2.5, 9.9, 0.0}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(seekAndWait(*player, t));
        EXPECT_NEAR(player->currentTime(), t, 0.034);
        ASSERT_TRUE(waitForIndex(*player, [&](int i) { return std::abs(i - int(std::lround(t * kFps))) <= 1; }));
    }
}

// Forward past the last frame and backward to the first both stop the engine and say so once.
TEST_F(Playback, BothEndsStopPlayback)
{
    for (const double rate : {4.0, -4.0}) {
        SCOPED_TRACE(rate);
        auto player = quietEngine();
        ASSERT_FALSE(player->open(clip));
        ASSERT_TRUE(seekAndWait(*player, rate > 0 ? 8.5 : 1.5));
        int ends = 0;
        QObject::connect(player.get(), &MoviePlayer::reachedEnd, [&] { ++ends; });
        player->setRate(rate);
        ASSERT_TRUE(waitUntil([&] { return ends > 0; }, 30));
        EXPECT_EQ(player->rate(), 0);
        const double at = player->currentTime();
        spin(0.5);
        EXPECT_EQ(ends, 1);
        EXPECT_NEAR(player->currentTime(), at, 0.05) << "still moving after the end";
        EXPECT_NEAR(at, rate > 0 ? 10.0 : 0.0, 0.2);
    }
}

// Played backward at any speed to the first frame, the movie stops there; Play then plays it forward
// from the start, as it would from any other paused position.
TEST_F(Playback, PlayAfterPlayingBackwardToTheStartPlaysForward)
{
    struct Case { double rate; bool withSound; };
    for (const Case c : {Case{-1, false}, Case{-2, false}, Case{-4, false}, Case{-2, true}, Case{-4, true}}) {
        const double rate = c.rate;
        SCOPED_TRACE(testing::Message() << rate << (c.withSound ? " with the movie's sound" : ""));
        auto window = PlayWindow::windowWithFile(c.withSound ? clipWithSound : clip);
        MoviePlayer &player = *window->player();
        ASSERT_TRUE(seekAndWait(player, 1.0));
        int ends = 0;
        QObject counting; // ends the connection with the iteration
        QObject::connect(&player, &MoviePlayer::reachedEnd, &counting, [&] { ++ends; });
        window->reservePlayAction();
        while (window->rate() != rate)
            window->reservePlayAction();
        ASSERT_TRUE(waitUntil([&] { return ends > 0; }, 30));
        spin(0.3);
        EXPECT_EQ(player.rate(), 0);
        EXPECT_LT(player.currentTime(), 0.2);

        window->playAction();
        EXPECT_EQ(window->rate(), 1);
        ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.8; }, 30)) << "at " << player.currentTime();
        EXPECT_LT(player.currentTime(), 3.0) << "jumped";
        EXPECT_GT(std::fabs(player.rate()), 0.5);
        EXPECT_EQ(window->playImageName(), "play_ic_pause.pdf");
    }
}

// A file whose data ends before the length its index states stops where the pictures end, says so, and
// plays again from the start on Play.
TEST_F(Playback, AFileThatEndsEarlyStopsWithANoticeAndPlaysAgain)
{
    auto window = PlayWindow::windowWithFile(cut);
    ASSERT_TRUE(window->failureText().isEmpty());
    MoviePlayer &player = *window->player();
    ASSERT_TRUE(seekAndWait(player, 3.0));
    int ends = 0;
    QObject counting;
    QObject::connect(&player, &MoviePlayer::reachedEnd, &counting, [&] { ++ends; });
    window->prePlayAction();
    window->prePlayAction(); // 4x
    ASSERT_TRUE(waitUntil([&] { return ends > 0; }, 30));
    const double end = player.currentTime();
    EXPECT_LT(end, 8.0);
    EXPECT_NEAR(player.duration(), end, 0.2) << "the length follows the pictures";
    EXPECT_FALSE(window->noticeText().isEmpty());

    window->playAction();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.5 && player.currentTime() < end - 0.5; }, 30))
        << "at " << player.currentTime();
    EXPECT_GT(std::fabs(player.rate()), 0.5);
}

TEST_F(Playback, SeparateSoundPlaysInStep)
{
    auto player = quietEngine();
    ASSERT_FALSE(player->open(clip));
    ASSERT_TRUE(player->addSound(sound));
    EXPECT_TRUE(player->hasSeparateSound());
    ASSERT_TRUE(waitUntil([&] { return player->separateSoundPlaying(); }, 20));
    ASSERT_TRUE(seekAndWait(*player, 3.0));
    player->setRate(1);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 4.5; }, 30));
    EXPECT_NEAR(player->soundTime(), player->currentTime(), 0.2);
    player->setRate(2);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 6.5; }, 30));
    EXPECT_NEAR(player->soundTime(), player->currentTime(), 0.25);
    player->setRate(0);
    // A seek takes the sound along.
    ASSERT_TRUE(seekAndWait(*player, 2.0));
    player->setRate(1);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 2.5; }, 30));
    EXPECT_NEAR(player->soundTime(), player->currentTime(), 0.2);

    auto other = quietEngine();
    ASSERT_FALSE(other->open(clip));
    const QString junk = dir->filePath("junk.m4a");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a sound file");
    f.close();
    EXPECT_FALSE(other->addSound(junk));
    EXPECT_FALSE(other->hasSeparateSound());
}

// The slider's level is the sound's amplitude: what mpv writes at each level, against full level.
TEST_F(Playback, VolumeIsLinearInAmplitude)
{
    const QString tone = dir->filePath("tone.mp4");
    ClipParams params;
    params.frames = 90;
    params.toneHz = 440;
    ASSERT_FALSE(makeClip(tone, params));
    auto rmsAt = [&](float level) {
        const QString out = dir->filePath(QStringLiteral("out-%1.wav").arg(level));
        PlayWindow::setEngineMaker([out] {
            return std::make_unique<MpvMoviePlayer>(QList<QPair<QString, QString>>{{"ao", "pcm"}, {"ao-pcm-file", out}});
        });
        {
            auto window = PlayWindow::windowWithFile(tone);
            PlaySettingPanel *panel = PlaySettingPanel::of(window.get());
            panel->volumePV()->setCurrentValue(level);
            panel->volumePV()->valueHander()(level, ProgressViewState::MouseUp);
            int ends = 0;
            QObject counting;
            QObject::connect(window->player(), &MoviePlayer::reachedEnd, &counting, [&] { ++ends; });
            window->playAction();
            EXPECT_TRUE(waitUntil([&] { return ends > 0; }, 30));
        }
        spin(0.2);
        DecodedSound written = decodeSound(out);
        EXPECT_GT(written.seconds(), 1.0);
        // The middle of the tone, clear of the fade-in of the output.
        const size_t skip = size_t(written.rate * written.channels / 2);
        if (written.samples.size() > 2 * skip)
            written.samples = std::vector<float>(written.samples.begin() + long(skip), written.samples.end() - long(skip));
        return written.rms();
    };
    const double full = rmsAt(1.0f);
    ASSERT_GT(full, 0.05);
    for (const float level : {0.5f, 0.25f, 0.1f}) {
        const double db = 20 * std::log10(rmsAt(level) / full);
        EXPECT_NEAR(db, 20 * std::log10(level), 0.5) << "slider at " << level;
    }
}

// The keys a user of a player expects, in a freshly opened window: Space plays and pauses, the arrows
// seek by five seconds, Escape leaves full screen; none of them opens an export.
TEST_F(Playback, KeysPlayPauseSeekAndLeaveFullScreen)
{
    auto window = activeWindow(clip);
    MoviePlayer &player = *window->player();
    // by: the seek the key makes from where the movie stands (NaN: none); clamped to the movie.
    struct Step { Qt::Key key; bool playing; double by; const char *what; };
    const double none = std::nan("");
    const Step steps[] = {
        {Qt::Key_Space, true, none, "Space plays"},
        {Qt::Key_Space, false, none, "Space pauses"},
        {Qt::Key_Right, false, 5, "Right seeks 5 s on"},
        {Qt::Key_Right, false, 5, "Right stops at the end"},
        {Qt::Key_Left, false, -5, "Left seeks 5 s back"},
        {Qt::Key_Left, false, -5, "Left stops at the start"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const double before = player.currentTime();
        press(*window, step.key);
        EXPECT_EQ(std::fabs(player.rate()) > 0.01, step.playing);
        if (!std::isnan(step.by)) {
            const double at = std::clamp(before + step.by, 0.0, player.duration());
            EXPECT_TRUE(waitUntil([&] { return std::fabs(player.currentTime() - at) < 0.05; }, 20))
                << "at " << player.currentTime() << " from " << before;
        } else {
            spin(0.5);
        }
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QFileDialog *>(w) && w->isVisible()) << "an export opened";
    }
    window->showFullScreen();
    ASSERT_TRUE(waitUntil([&] { return window->isFullScreen(); }, 10));
    press(*window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !window->isFullScreen(); }, 10));
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
}

// The bar's chrome follows the pointer from the start: a window opened away from the pointer shows no
// title strip and no timeline until the pointer comes over it.
TEST_F(Playback, ChromeFollowsThePointerFromTheStart)
{
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(5, 5));
    auto window = activeWindow(clip);
    EXPECT_TRUE(waitUntil([&] { return window->titleBarView()->isHidden() && window->timeLineCV()->isHidden(); }, 5));
    EXPECT_EQ(window->timeLineView()->height(), 6);
    QCursor::setPos(window->mapToGlobal(window->rect().center()));
    EXPECT_TRUE(waitUntil([&] { return !window->titleBarView()->isHidden() && !window->timeLineCV()->isHidden(); }, 5));
}

// mpv's own "volume" and "mute" properties, read back: set before the movie loads, kept through
// the separate sound file, playing and seeking, and set from the window's volume slider and mute button.
TEST_F(Playback, VolumeAndMuteReachMpv)
{
    auto player = quietEngine();
    ASSERT_FALSE(player->open(clip));
    player->setVolume(0.6f);
    ASSERT_TRUE(player->addSound(sound));
    ASSERT_TRUE(waitUntil([&] { return player->separateSoundPlaying(); }, 20));
    EXPECT_NEAR(player->volume(), 0.6, 1e-4);
    EXPECT_FALSE(player->isMuted());
    player->setMuted(true);
    EXPECT_TRUE(player->isMuted());
    EXPECT_NEAR(player->volume(), 0.6, 1e-4); // muting keeps the level
    player->setVolume(0.25f);
    player->setRate(1);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 0.5; }, 30));
    player->setRate(0);
    ASSERT_TRUE(seekAndWait(*player, 3.0));
    EXPECT_NEAR(player->volume(), 0.25, 1e-4);
    EXPECT_TRUE(player->isMuted());
    player->setMuted(false);
    EXPECT_FALSE(player->isMuted());
    player->setVolume(2.0f);
    EXPECT_NEAR(player->volume(), 1.0, 1e-4);
    player->setVolume(-1.0f);
    EXPECT_NEAR(player->volume(), 0.0, 1e-4);

    auto window = PlayWindow::windowWithFile(clip);
    window->setAudioURL(sound);
    PlaySettingPanel *panel = PlaySettingPanel::of(window.get());
    ASSERT_TRUE(panel);
    MoviePlayer *engine = window->player();
    EXPECT_NEAR(engine->volume(), 1.0, 1e-4);
    EXPECT_FALSE(engine->isMuted());
    panel->volumePV()->setCurrentValue(0.4f);
    panel->volumePV()->valueHander()(0.4f, ProgressViewState::MouseUp);
    EXPECT_NEAR(engine->volume(), 0.4, 1e-4);
    ASSERT_TRUE(waitUntil([&] { return engine->duration() >= 1; }, 20));
    panel->volumeBtn()->click();
    EXPECT_TRUE(engine->isMuted());
    EXPECT_NEAR(engine->volume(), 0.0, 1e-4);
    panel->volumeBtn()->click();
    EXPECT_FALSE(engine->isMuted());
    EXPECT_NEAR(engine->volume(), 0.4, 1e-4);
}

TEST_F(Playback, BrokenFileIsReportedInTheWindow)
{
    const QString broken = dir->filePath("broken.mp4");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    for (const QString &path : {broken, dir->filePath("missing.mp4")}) {
        auto window = PlayWindow::windowWithFile(path);
        EXPECT_FALSE(window->failureText().isEmpty()) << path.toStdString();
        EXPECT_FALSE(window->playBtn()->isEnabled());
        window->playAction();
        EXPECT_EQ(window->player()->rate(), 0);
    }
}

// The window plays, scrubs to the half and shows its timeline on the display.
TEST_F(Playback, WindowScrubsAndShowsItsTimeline)
{
    auto window = PlayWindow::windowWithFile(clip);
    ASSERT_TRUE(window->failureText().isEmpty());
    window->present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    MoviePlayer &player = *window->player();

    window->playAction();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.5; }, 30));
    EXPECT_EQ(window->rate(), 1);

    window->playAction();
    EXPECT_EQ(player.rate(), 0);
    // A press at the middle of the track (the pointer over the band) seeks to the half.
    const QPoint inBand = window->timeLineCV()->mapTo(window.get(), QPoint(window->width() / 2, 0));
    QTest::mouseMove(window.get(), QPoint(window->width() / 2, inBand.y() + 30));
    window->trackPointer(window->mapToGlobal(QPoint(window->width() / 2, inBand.y() + 30)));
    const QRect track = window->timeLineView()->geometry();
    const QPoint onTrack = window->timeLineCV()->mapTo(window.get(), QPoint(window->width() / 2, track.center().y()));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onTrack);
    EXPECT_TRUE(window->isDraging());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onTrack);
    EXPECT_FALSE(window->isDraging());
    ASSERT_TRUE(waitUntil([&] { return std::fabs(player.currentTime() - 5.0) < 0.05; }, 20));
    ASSERT_TRUE(waitForIndex(player, [](int i) { return std::abs(i - 150) <= 1; }));
    window->updateTimeLineMainThread();
    EXPECT_EQ(window->timeLineLbl()->text(), "00:00:05/00:00:10");

    // The picture on the display: the window's own grab holds the frame's bars above the bar, the
    // filled part of the track to the middle, and the unfilled rest.
    QTest::qWait(300);
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QPoint trackInWindow = window->timeLineView()->mapTo(window.get(), QPoint(0, window->timeLineView()->height() / 2));
    const QColor filled = shot.pixelColor(window->width() / 4, trackInWindow.y());
    const QColor rest = shot.pixelColor(window->width() * 3 / 4, trackInWindow.y());
    EXPECT_GT(filled.blue(), filled.red() + 60) << "filled part of the track";
    EXPECT_LT(std::abs(rest.red() - rest.blue()), 40) << "unfilled track is grey";
    const QImage picture = shot.copy(window->playView()->geometry());
    // The frame's 12 bars fill the picture's width at this window's aspect.
    const int index = readIndex(picture.copy(picture.rect().adjusted(0, 40, 0, -60)));
    EXPECT_NEAR(index, 150, 1);
    shot.save(QDir::temp().filePath("zv-player-window.png"));
}

} // namespace
