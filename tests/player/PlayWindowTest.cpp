// The window's behaviour on a scripted engine: opening, the transport and its badge, scrubbing, the ends
// of the movie in two windows, pointer tracking, a file that fails, and closing with the prompt.
#include "FakeMoviePlayer.h"
#include "services/settings/GeneralSettingWindow.h"
#include "app/WindowFactories.h"
#include "platform/core/Dispatch.h"
#include "platform/core/UserDefaults.h"
#include "player/PlayWindow.h"
#include "player/PromptAlertWindow.h"
#include "support/EventLoop.h"
#include "ui/alerts/AlertWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

class PlayWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setMainClock(&clock);
        UserDefaults::standard().setObject("playwindowAlertKey", "YES");
        UserDefaults::standard().remove("OrtolinNotShowPromptAlertKey");
        PlayWindow::setEngineMaker([this] {
            auto engine = std::make_unique<FakeMoviePlayer>();
            engines.push_back(engine.get());
            return engine;
        });
    }
    void TearDown() override
    {
        windows.clear();
        QApplication::processEvents();
        PlayWindow::setEngineMaker(nullptr);
        setMainClock(nullptr);
    }
    PlayWindow *open(const QString &path = "/tmp/zv-player/Recording 1.mp4")
    {
        windows.push_back(PlayWindow::windowWithFile(path));
        return windows.back().get();
    }
    // A press and release on the track at x (window coordinates), through the window's mouse handlers.
    static QPoint onTrack(PlayWindow *w, int x)
    {
        w->trackPointer(w->mapToGlobal(QPoint(x, w->timeLineCV()->geometry().center().y())));
        const QRect track = w->timeLineView()->geometry();
        return w->timeLineCV()->mapTo(w, QPoint(x, track.center().y()));
    }

    VirtualMainClock clock;
    std::vector<FakeMoviePlayer *> engines;
    std::vector<std::shared_ptr<PlayWindow>> windows;
};

TEST_F(PlayWindowTest, OpensPausedAtTheStartWithItsNames)
{
    PlayWindow *w = open();
    FakeMoviePlayer &e = *engines.back();
    EXPECT_EQ(e.openedPath, "/tmp/zv-player/Recording 1.mp4");
    EXPECT_EQ(w->rate(), 1);
    EXPECT_EQ(e.rate(), 0);
    EXPECT_TRUE(e.rates.empty());
    EXPECT_DOUBLE_EQ(e.observerInterval, 1.0 / 30);
    EXPECT_EQ(w->titleLbl()->text(), "Recording 1");
    EXPECT_TRUE(QRegularExpression("^\\d{17}$").match(w->saveName()).hasMatch());
    EXPECT_EQ(w->videoSize(), QSize(1920, 1080));
    EXPECT_EQ(w->playImageName(), "play_ic_play.pdf");
    EXPECT_EQ(w->timeLineLbl()->text(), "00:00:00/00:00:10");
    EXPECT_FALSE(w->reseveBtn()->isEnabled()); // within the first 1 %
    EXPECT_TRUE(w->prePlayBtn()->isEnabled());
    // The window is fitted to the video below its bar.
    EXPECT_EQ(w->height(), w->fixSizeWithSize(w->size()).height());

    w->setAudioURL("/tmp/zv-player/Recording 1.m4a");
    EXPECT_EQ(e.sound, "/tmp/zv-player/Recording 1.m4a");
    EXPECT_TRUE(w->hasAudioPlayer());
    w->setFps(25);
    EXPECT_EQ(w->fps(), 25);
}

// The shell's completion road reaches the player through its registered factory.
TEST_F(PlayWindowTest, TheShellOpensItThroughItsFactory)
{
    WindowFactories::registerBuiltWindows(AppContext::program());
    ASSERT_TRUE(WindowFactories::shared().playWindowWithFile);
    std::shared_ptr<Player> player = WindowFactories::shared().playWindowWithFile("/tmp/zv-player/final.mp4");
    auto *window = dynamic_cast<PlayWindow *>(player.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->fileURL(), "/tmp/zv-player/final.mp4");
    EXPECT_FALSE(window->isVisible());
    player->setAudioURL("/tmp/zv-player/final.m4a");
    EXPECT_EQ(engines.back()->sound, "/tmp/zv-player/final.m4a");
    player->autoPlay();
    EXPECT_EQ(engines.back()->rate(), 1);
}

// The folder tip appears a second after the first player window the user ever opens, and never again;
// the key is stored before the bubble shows.
TEST_F(PlayWindowTest, TheTipShowsInTheFirstWindowOnly)
{
    UserDefaults::standard().remove("playwindowAlertKey");
    PlayWindow *first = open();
    first->show();
    EXPECT_EQ(UserDefaults::standard().object("playwindowAlertKey").toString(), "YES");
    EXPECT_EQ(AlertWindow::current(), nullptr);
    clock.advance(1.0);
    AlertWindow *tip = AlertWindow::current();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->alertString(), "The video has been saved. \nClick here to show it in the file manager.");
    tip->hidden();
    QApplication::processEvents();

    open()->show();
    clock.advance(1.5);
    EXPECT_EQ(AlertWindow::current(), nullptr);
}

TEST_F(PlayWindowTest, TransportDrivesTheEngineAndTheBadge)
{
    PlayWindow *w = open();
    FakeMoviePlayer &e = *engines.back();
    e.time = 5;
    w->prePlayAction(); // paused: 2x
    EXPECT_EQ(e.rate(), 2);
    EXPECT_EQ(w->playImageName(), "play_ic_pause.pdf");
    EXPECT_TRUE(w->prePlayLbl()->isVisibleTo(w));
    EXPECT_EQ(w->prePlayLbl()->text(), "2x");
    clock.advance(1.5);
    w->prePlayAction(); // 4x, the badge's 2 s start again
    EXPECT_EQ(e.rate(), 4);
    clock.advance(1.5);
    EXPECT_TRUE(w->prePlayLbl()->isVisibleTo(w));
    EXPECT_EQ(w->prePlayLbl()->text(), "4x");
    clock.advance(0.6);
    EXPECT_FALSE(w->prePlayLbl()->isVisibleTo(w));

    w->reservePlayAction(); // playing forward: 1x backward, empty badge
    EXPECT_EQ(e.rate(), -1);
    EXPECT_TRUE(w->reseveLbl()->isVisibleTo(w));
    EXPECT_EQ(w->reseveLbl()->text(), "");
    w->playAction(); // pauses and hides the badge at once
    EXPECT_EQ(e.rate(), 0);
    EXPECT_EQ(w->rate(), 0);
    EXPECT_FALSE(w->reseveLbl()->isVisibleTo(w));
    EXPECT_EQ(w->playImageName(), "play_ic_play.pdf");

    // Play with less than 0.1 s left starts from the beginning; backward at the start from the end.
    e.time = 9.95;
    w->playAction();
    ASSERT_EQ(e.seeks.size(), 1u);
    EXPECT_EQ(e.seeks.back().seconds, 0);
    w->playAction();
    e.time = 0.05;
    w->reservePlayAction();
    ASSERT_EQ(e.seeks.size(), 2u);
    EXPECT_EQ(e.seeks.back().seconds, 10);
    EXPECT_EQ(e.rate(), -1);
}

TEST_F(PlayWindowTest, ScrubbingPausesSeeksAndResumesAfterTheSeek)
{
    PlayWindow *w = open();
    w->show();
    FakeMoviePlayer &e = *engines.back();
    e.time = 6;
    w->reservePlayAction();
    w->reservePlayAction(); // -2x
    ASSERT_EQ(e.rate(), -2);

    const QPoint press = onTrack(w, w->width() / 4);
    QTest::mousePress(w, Qt::LeftButton, {}, press);
    EXPECT_EQ(e.rate(), 0);
    EXPECT_TRUE(w->isDraging());
    EXPECT_TRUE(w->tlTimeBoxView()->isVisibleTo(w));
    ASSERT_FALSE(e.seeks.empty());
    EXPECT_NEAR(e.seeks.back().seconds, 2.5, 1.0 / 300);
    EXPECT_NEAR(e.seeks.back().before, 0.01, 1e-9);
    EXPECT_NEAR(e.seeks.back().after, 0.01, 1e-9);

    // Dragging past the right edge clamps to the end.
    QTest::mouseMove(w, QPoint(w->width() + 50, press.y()));
    QMouseEvent drag(QEvent::MouseMove, QPointF(w->width() + 50, press.y()), w->mapToGlobal(QPointF(w->width() + 50, press.y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drag);
    EXPECT_DOUBLE_EQ(e.seeks.back().seconds, 10);
    EXPECT_EQ(e.seeks.back().after, 0);

    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(w->width() + 50, press.y()),
                   w->mapToGlobal(QPointF(w->width() + 50, press.y())), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
    EXPECT_FALSE(w->isDraging());
    EXPECT_FALSE(w->tlTimeBoxView()->isVisibleTo(w)); // hidden before the seek is over
    EXPECT_EQ(e.rate(), 0);                            // still paused until it is
    e.completeAllSeeks(false);                         // one that did not finish resumes as well
    EXPECT_EQ(e.rate(), -2);
    EXPECT_EQ(w->rate(), -2);

    // Pressing on a paused movie leaves it paused.
    w->playAction();
    QTest::mousePress(w, Qt::LeftButton, {}, onTrack(w, w->width() / 2));
    QTest::mouseRelease(w, Qt::LeftButton, {}, onTrack(w, w->width() / 2));
    e.completeAllSeeks();
    EXPECT_EQ(e.rate(), 0);

    // A press outside the track (in the band, above it) neither pauses nor seeks.
    w->playAction();
    const size_t seeks = e.seeks.size();
    const QPoint above = w->timeLineCV()->mapTo(w, QPoint(w->width() / 2, 2));
    QTest::mousePress(w, Qt::LeftButton, {}, above);
    QTest::mouseRelease(w, Qt::LeftButton, {}, above);
    EXPECT_EQ(e.rate(), 1);
    EXPECT_EQ(e.seeks.size(), seeks);

    // During a GIF export the timeline ignores the mouse.
    w->setIsProcessGif(true);
    QTest::mousePress(w, Qt::LeftButton, {}, onTrack(w, w->width() / 2));
    EXPECT_EQ(e.rate(), 1);
    EXPECT_FALSE(w->prePlayBtn()->isEnabled());
    EXPECT_FALSE(w->reseveBtn()->isEnabled());
}

// The end of one movie stops only its own window; the window keeps its chosen speed for the next start.
TEST_F(PlayWindowTest, TheEndStopsOnlyItsOwnWindow)
{
    PlayWindow *first = open();
    PlayWindow *second = open("/tmp/zv-player/other.mp4");
    FakeMoviePlayer &a = *engines[0], &b = *engines[1];
    first->prePlayAction();
    second->playAction();
    ASSERT_EQ(a.rate(), 2);
    a.runToEnd();
    EXPECT_EQ(a.rate(), 0);
    EXPECT_EQ(first->rate(), 2);
    EXPECT_EQ(first->playImageName(), "play_ic_play.pdf");
    EXPECT_EQ(b.rate(), 1);
    EXPECT_EQ(second->playImageName(), "play_ic_pause.pdf");
    // The next play starts from the beginning.
    first->playAction();
    EXPECT_EQ(a.seeks.back().seconds, 0);
    EXPECT_EQ(a.rate(), 1);
}

TEST_F(PlayWindowTest, PointerTrackingShowsChromeAndGrowsTheTrack)
{
    PlayWindow *w = open();
    w->show();
    const QPoint outside = w->mapToGlobal(QPoint(-200, -200));
    const QPoint inPicture = w->mapToGlobal(QPoint(w->width() / 2, 100));
    const QPoint inBand = w->mapToGlobal(w->timeLineCV()->mapTo(w, QPoint(50, 20)));
    w->trackPointer(outside);
    EXPECT_FALSE(w->titleBarView()->isVisibleTo(w));
    EXPECT_FALSE(w->timeLineCV()->isVisibleTo(w));
    w->trackPointer(inPicture);
    EXPECT_TRUE(w->titleBarView()->isVisibleTo(w));
    EXPECT_TRUE(w->timeLineCV()->isVisibleTo(w));
    EXPECT_EQ(w->timeLineView()->height(), 6);
    const int redraws = w->redrawCount();
    w->trackPointer(inBand);
    EXPECT_EQ(w->timeLineView()->height(), 10);
    EXPECT_TRUE(w->timeLineSlider()->isVisibleTo(w));
    EXPECT_EQ(w->redrawCount(), redraws + 1);
    w->trackPointer(inBand + QPoint(5, 0)); // no change of height: no redraw
    EXPECT_EQ(w->redrawCount(), redraws + 1);
    w->trackPointer(inPicture);
    EXPECT_EQ(w->timeLineView()->height(), 6);
    EXPECT_FALSE(w->timeLineSlider()->isVisibleTo(w));
    // During a GIF export the chrome stays.
    w->setIsProcessGif(true);
    w->trackPointer(outside);
    EXPECT_TRUE(w->titleBarView()->isVisibleTo(w));
}

TEST_F(PlayWindowTest, AFailingFileIsShownAsAFailure)
{
    PlayWindow::setEngineMaker([this] {
        auto engine = std::make_unique<FakeMoviePlayer>();
        engine->openError = Error("mpv", -13, "loading failed");
        engines.push_back(engine.get());
        return engine;
    });
    PlayWindow *w = open();
    // Told in plain words; the player library's own text goes to the log.
    EXPECT_EQ(w->failureText(), "This recording cannot be played.");
    EXPECT_FALSE(w->playBtn()->isEnabled());
    w->prePlayAction();
    EXPECT_TRUE(engines.back()->rates.empty());

    // A failure that comes later, while decoding, too.
    PlayWindow::setEngineMaker([this] {
        auto engine = std::make_unique<FakeMoviePlayer>();
        engines.push_back(engine.get());
        return engine;
    });
    PlayWindow *later = open();
    EXPECT_TRUE(later->failureText().isEmpty());
    emit engines.back()->failed(Error("mpv", -13, "decoding failed", "The disk could not be read or written."));
    EXPECT_EQ(later->failureText(), "This recording cannot be played.\nThe disk could not be read or written.");
    EXPECT_FALSE(later->playBtn()->isEnabled());
}

TEST_F(PlayWindowTest, ClosingWithThePromptOffTellsTheOwnerAtOnce)
{
    UserDefaults::standard().setObject("OrtolinNotShowPromptAlertKey", "YES");
    PlayWindow *w = open();
    w->show();
    FakeMoviePlayer &e = *engines.back();
    int told = 0;
    w->setComplention([&] { ++told; });
    w->prePlayAction();
    ASSERT_NE(e.rate(), 0);
    EXPECT_FALSE(w->windowShouldClose());
    EXPECT_EQ(e.rate(), 0); // paused first
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(e.stopped);
    clock.advance(0.31);
    EXPECT_TRUE(e.stopped);
    EXPECT_FALSE(e.observer);
    // The badge's pending hide never runs after the tear-down, and the owner is told only once.
    clock.advance(3);
    w->close();
    EXPECT_EQ(told, 1);
}

TEST_F(PlayWindowTest, ThePromptAnswersBeforeTheOwnerIsTold)
{
    struct Row {
        int code;
        bool revealed;
        bool storedYes;
        bool settingsShown;
    };
    for (const Row row : {Row{PromptAlertWindow::OpenInFinder, true, false, false},
                          Row{PromptAlertWindow::NoPromptAnyMore, false, true, false},
                          Row{PromptAlertWindow::GoPreferences, false, false, true}}) {
        SCOPED_TRACE(row.code);
        UserDefaults::standard().setObject("OrtolinNotShowPromptAlertKey", "NO"); // NO leaves it on
        GeneralSettingWindow *settings = GeneralSettingWindow::window();
        settings->setIsVisible(false);
        PlayWindow *w = open();
        w->show();
        int told = 0;
        w->setComplention([&] { ++told; });
        QSignalSpy revealed(w, &PlayWindow::revealed);
        EXPECT_FALSE(w->windowShouldClose());
        EXPECT_EQ(told, 0);
        EXPECT_TRUE(w->isVisible());
        auto prompts = w->findChildren<PromptAlertWindow *>();
        ASSERT_EQ(prompts.size(), 1);
        PromptAlertWindow *prompt = prompts.front();
        EXPECT_EQ(prompt->sheetWindow(), w);
        // While it asks, the window can neither be closed nor resized.
        EXPECT_FALSE(w->close());
        EXPECT_EQ(w->minimumSize(), w->maximumSize());
        EXPECT_FALSE(w->windowShouldClose()); // a second request shows no second prompt
        EXPECT_EQ(w->findChildren<PromptAlertWindow *>().size(), 1);

        if (row.code == PromptAlertWindow::OpenInFinder)
            prompt->cancelAction();
        else if (row.code == PromptAlertWindow::NoPromptAnyMore)
            prompt->noPromptAction();
        else
            prompt->goPreferences();
        EXPECT_EQ(told, 1);
        EXPECT_EQ(revealed.size(), row.revealed ? 1 : 0);
        EXPECT_EQ(UserDefaults::standard().object("OrtolinNotShowPromptAlertKey").toString() == "YES", row.storedYes);
        EXPECT_FALSE(w->isVisible());
        EXPECT_NE(w->minimumSize(), w->maximumSize());
        EXPECT_FALSE(settings->isVisible());
        clock.advance(0.5);
        EXPECT_EQ(settings->isVisible(), row.settingsShown);
        settings->setIsVisible(false);
        windows.clear();
        QApplication::processEvents();
    }
}

} // namespace
