// The Window menu without a display: entries added, retitled and removed, kept below the menu's own items
// and bringing their windows up; the main window, the screen-recording window and the player listing
// themselves under their titles.
#include "services/contracts/AppContext.h"
#include "services/windows/WindowMenu.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "engine/GeneralSettings.h"
#include "platform/core/Dispatch.h"
#include "platform/core/UserDefaults.h"
#include "player/FakeMoviePlayer.h"
#include "player/PlayWindow.h"
#include "screen/window/ScreenRecorderWindow.h"
#include "support/EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using namespace zv;

namespace {

QStringList titles(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions)
        out << a->text();
    return out;
}

QStringList visibleTitles(const QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions())
        if (a->isVisible())
            out << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return out;
}

TEST(WindowMenu, EntriesFollowTheirWindowsBelowTheMenusOwnItems)
{
    WindowMenu list;
    QMenu menu;
    menu.addAction("Minimize");
    list.attach(&menu);
    EXPECT_EQ(visibleTitles(menu), QStringList({"Minimize"})); // no separator while nothing is listed

    auto a = std::make_unique<QWidget>();
    auto b = std::make_unique<QWidget>();
    list.addWindowsItem(a.get(), "Screen Recorder");
    list.addWindowsItem(b.get(), "Clip");
    EXPECT_EQ(visibleTitles(menu), QStringList({"Minimize", "--", "Screen Recorder", "Clip"}));

    list.changeWindowsItem(b.get(), "Clip 2");
    list.addWindowsItem(a.get(), "Screen Recorder"); // again: no second entry
    EXPECT_EQ(titles(list.entryActions()), QStringList({"Screen Recorder", "Clip 2"}));
    EXPECT_EQ(list.titleOf(b.get()), "Clip 2");

    QWidget stranger;
    list.changeWindowsItem(&stranger, "x"); // not listed: nothing
    list.removeWindowsItem(&stranger);
    EXPECT_FALSE(list.contains(&stranger));
    EXPECT_EQ(list.windows().size(), 2);

    list.removeWindowsItem(a.get());
    list.removeWindowsItem(a.get()); // a second remove does nothing
    EXPECT_EQ(titles(list.entryActions()), QStringList({"Clip 2"}));

    b.reset(); // a window freed without removing itself takes its entry along
    EXPECT_TRUE(list.windows().isEmpty());
    EXPECT_EQ(visibleTitles(menu), QStringList({"Minimize"}));

    // Attached elsewhere, the entries move and the first menu is left as it was.
    QMenu other;
    list.addWindowsItem(a.get(), "Screen Recorder");
    list.attach(&other);
    QApplication::processEvents();
    EXPECT_EQ(visibleTitles(menu), QStringList({"Minimize"}));
    EXPECT_EQ(visibleTitles(other), QStringList({"--", "Screen Recorder"}));
}

TEST(WindowMenu, ChoosingAnEntryBringsItsWindowUp)
{
    WindowMenu list;
    QMenu menu;
    list.attach(&menu);
    QWidget hidden, own;
    int ownCalls = 0;
    list.addWindowsItem(&hidden, "Hidden");
    list.addWindowsItem(&own, "Own", [&] { ++ownCalls; });
    hidden.showMinimized();
    hidden.hide();
    ASSERT_EQ(list.entryActions().size(), 2);
    list.entryActions()[0]->trigger();
    EXPECT_TRUE(hidden.isVisible());
    EXPECT_FALSE(hidden.isMinimized());
    list.entryActions()[1]->trigger();
    EXPECT_EQ(ownCalls, 1);
    EXPECT_FALSE(own.isVisible()); // its own way replaces the general one

    // A window that removes its entry while the entry is being chosen.
    list.addWindowsItem(&hidden, "Hidden", [&] { list.removeWindowsItem(&hidden); });
    list.entryActions()[0]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(titles(list.entryActions()), QStringList({"Own"}));
}

TEST(WindowMenu, TheProgramsWindowsListThemselves)
{
    AppContext::program().settings.setRecordAudioType(RecordAudioTypeDevice); // no routing for this test
    AppDelegate delegate{AppContext::program()};
    delegate.loadMainInterface();
    ASSERT_TRUE(delegate.windowMenu);
    WindowMenu &shared = AppContext::program().windowMenu;
    EXPECT_EQ(visibleTitles(*delegate.windowMenu), QStringList({"Minimize", "--", "Veltrin Zorvane"}));

    // The main window's entry shows it through its own path (the status item hears of it).
    delegate.window->setIsVisible(false);
    shared.entryActions().front()->trigger();
    EXPECT_TRUE(delegate.window->isVisible());

    // The screen-recording window from its creation until its close.
    ScreenRecorderWindow *screen = ScreenRecorderWindow::window();
    EXPECT_EQ(shared.titleOf(screen), "Screen Recorder");
    EXPECT_EQ(titles(shared.entryActions()), QStringList({"Veltrin Zorvane", "Screen Recorder"}));
    screen->close();
    EXPECT_FALSE(shared.contains(screen));
    delete screen;

    // The player under its title, retitled with its file, and gone by the time its owner hears of the close.
    VirtualMainClock clock;
    setMainClock(&clock);
    UserDefaults::standard().setObject("playwindowAlertKey", "YES");
    UserDefaults::standard().setObject("OrtolinNotShowPromptAlertKey", "YES");
    PlayWindow::setEngineMaker([] { return std::make_unique<zv::test::FakeMoviePlayer>(); });
    {
        std::shared_ptr<PlayWindow> player = PlayWindow::windowWithFile("/tmp/zv-menu/Clip A.mp4");
        EXPECT_EQ(shared.titleOf(player.get()), "Clip A");
        player->setFileURL("/tmp/zv-menu/Clip B.mp4");
        EXPECT_EQ(shared.titleOf(player.get()), "Clip B");
        EXPECT_EQ(titles(shared.entryActions()), QStringList({"Veltrin Zorvane", "Clip B"}));
        bool listedAtCompletion = true;
        int completions = 0;
        player->setComplention([&] {
            ++completions;
            listedAtCompletion = shared.contains(player.get());
        });
        player->show();
        player->windowShouldClose();
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(listedAtCompletion);
        clock.advance(0.5);
        QApplication::processEvents();
        EXPECT_FALSE(shared.contains(player.get()));
    }
    QApplication::processEvents();
    PlayWindow::setEngineMaker(nullptr);
    setMainClock(nullptr);
    UserDefaults::standard().remove("OrtolinNotShowPromptAlertKey");
    EXPECT_EQ(titles(shared.entryActions()), QStringList({"Veltrin Zorvane"}));
}

} // namespace
