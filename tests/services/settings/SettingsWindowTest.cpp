// The settings window: the pane selector, pane changes and sizes, the close button's handler, the
// countdown switch and the save folders.
#include "SettingsFixture.h"

#include "services/settings/FolderDisplayText.h"
#include "services/settings/GeneralSettingMenu.h"
#include "services/timer/RecordTimerWindow.h"
#include "ui/base/WindowPlacement.h"
#include "ui/menus/PopMenu.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>

using namespace zv;
using zv::test::SettingsFixture;

// Layout is checked first, through hidden state, widths and positions, then selection, through
// setType and real button clicks.
TEST(GeneralSettingMenuTest, TwoItemsShareOneWidthAndClicksAlwaysReport)
{
    GeneralSettingMenu menu;
    // A new menu has two titles, so each view from index 2 up has nothing to show and must be
    // hidden.
    for (int i = 2; i < GeneralSettingMenu::kItemCount; ++i)
        EXPECT_TRUE(menu.itemViews[i]->isHidden()) << i;
    const int w = menu.itemViews[0]->width();
    EXPECT_GE(w, 64);
    EXPECT_EQ(menu.itemViews[1]->width(), w);
    EXPECT_EQ(menu.itemViews[1]->x(), menu.itemViews[0]->x() + w);
    EXPECT_EQ(menu.titles(), (QStringList{"General", "Shortcuts"}));

    // Forty W's cannot fit in 64 pixels. Only the second title is long, yet the first item must
    // grow with it, as one width is shared.
    menu.setItemsInfo({{{"title", "General"}}, {{"title", QString(40, QLatin1Char('W'))}}});
    EXPECT_GT(menu.itemViews[0]->width(), 64) << "a long title widens both items alike";
    EXPECT_EQ(menu.itemViews[0]->width(), menu.itemViews[1]->width());

    std::vector<int> reported;
    menu.hander = [&](GeneralSettingMenu *, int index) { reported.push_back(index); };
    // 9 matches neither item, so the selection is cleared rather than left on the previous one.
    menu.setType(9);
    for (auto *item : menu.itemViews)
        EXPECT_FALSE(item->selected());
    EXPECT_TRUE(reported.empty()) << "setType does not report";
    // The second click lands on an item that is already selected and must still be reported, hence
    // {1, 1} and not {1}.
    menu.itemViews[1]->menuItemBtn->click();
    menu.itemViews[1]->menuItemBtn->click();
    EXPECT_EQ(reported, (std::vector<int>{1, 1}));
    EXPECT_TRUE(menu.itemViews[1]->selected());
    EXPECT_FALSE(menu.itemViews[0]->selected());
}

TEST(FolderDisplayTextTest, ThePathWithTheHomeFolderAsATilde)
{
    // The home folder is passed in, so the results do not depend on the account that runs the
    // test.
    const QString home = QStringLiteral("/home/demo");
    // The path is cleaned before it is compared: a trailing slash, a doubled slash and "." all
    // vanish. The home folder must match whole path parts from the start, so /home/demo2 and
    // /mnt/x/home/demo stay as they are although they contain the same text.
    struct { const char *folder, *want; } cases[] = {
        {"/home/demo/Videos/Zorvane/Video", "~/Videos/Zorvane/Video"},
        {"/home/demo/", "~"},
        {"/home/demo//Videos/./Zorvane", "~/Videos/Zorvane"},
        {"/srv/rec", "/srv/rec"},
        {"/home/demo2/Videos", "/home/demo2/Videos"},
        {"/mnt/x/home/demo/Videos", "/mnt/x/home/demo/Videos"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(folderDisplayText(QString::fromUtf8(c.folder), home), QString::fromUtf8(c.want)) << c.folder;
    // With "/" as home, every absolute path would match; the path must stay whole instead of
    // gaining a tilde.
    EXPECT_EQ(folderDisplayText("/srv/rec", "/"), "/srv/rec");
}

class SettingsWindowTest : public SettingsFixture {};

TEST_F(SettingsWindowTest, EveryShowOrHideReturnsToTheGeneralPane)
{
    // Giving the window a place keeps the first show from centring it, so the top edge has a known
    // value, 200, to compare at the end.
    window->move(100, 200);
    window->setIsVisible(true);
    // Taken while the General pane is up, to compare with the height after the return from
    // Shortcuts.
    const int generalHeight = window->height();
    window->settingMenu->itemViews[1]->menuItemBtn->click();
    EXPECT_EQ(window->type(), GeneralSettingWindow::Shortcuts);
    EXPECT_EQ(window->titleLbl->text(), QStringLiteral("Shortcuts"));
    // The height follows the pane that is shown: the menu strip plus that pane, with nothing left
    // over from the other one.
    EXPECT_EQ(window->height(), window->menuView->height() + window->shortCutSettingView->height());
    EXPECT_TRUE(window->shortCutSettingView->isVisibleTo(window.get()));
    EXPECT_FALSE(window->generalSettingView->isVisibleTo(window.get()));
    // An edit is left on deliberately. The hide and show below must end it, or later key presses
    // would still change the pause shortcut.
    window->setIsModifyPausingShortCut(true);
    window->setIsVisible(false);
    window->setIsVisible(true);
    EXPECT_EQ(window->type(), GeneralSettingWindow::General);
    EXPECT_EQ(window->titleLbl->text(), QStringLiteral("General"));
    EXPECT_EQ(window->height(), generalHeight);
    EXPECT_EQ(window->y(), 200) << "the top edge stays";
    EXPECT_FALSE(window->shortcuts().editedAction()) << "a pane change ends the edits";
}

// Shown without a place of its own (from the screen-recording panel, say), the window opens in the middle
// of the screen the pointer is on, not where the window manager would drop it; a place it was given
// stays. The scheduling window does the same.
TEST_F(SettingsWindowTest, OpensInTheMiddleOfTheScreenUnlessPlaced)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // With several screens the expected one depends on the pointer, so the pointer is put on the
    // primary screen first.
    QCursor::setPos(screen->geometry().center());
    RecordTimerWindow *timer = RecordTimerWindow::window();
    for (QWidget *w : {static_cast<QWidget *>(window.get()), static_cast<QWidget *>(timer)}) {
        SCOPED_TRACE(w->metaObject()->className());
        // setIsVisible is not a QWidget method, so the shared loop has to call it through each
        // window's own type.
        const auto setIsVisible = [&](bool on) {
            if (w == timer)
                timer->setIsVisible(on);
            else
                window->setIsVisible(on);
        };
        setIsVisible(true);
        // The centre is that of the available area, which leaves out space reserved for panels,
        // and not that of the whole screen.
        EXPECT_EQ(w->pos(), kit::centeredOrigin(w->size(), screen->availableGeometry()));
        setIsVisible(false);
        // Moved while hidden: this counts as being given a place, so the next show must not centre
        // the window again.
        w->move(30, 40);
        setIsVisible(true);
        EXPECT_EQ(w->pos(), QPoint(30, 40));
        setIsVisible(false);
    }
}

TEST_F(SettingsWindowTest, CloseHidesAndRunsTheOwnersHandlerOnce)
{
    // The handler is tied to this object's lifetime; its destruction further down must be enough
    // to disarm the handler.
    auto owner = std::make_unique<QObject>();
    int runs = 0;
    GeneralSettingWindow *seen = nullptr;
    window->setLevel(24);
    // The handler removes itself while it is running, so the window has to cope with its stored
    // handler being replaced during the call. The level drops from 24 to 0 here, which shows that
    // the window passed in is usable.
    window->setDisapperHander(owner.get(), [&](GeneralSettingWindow *w) {
        ++runs;
        seen = w;
        w->setLevel(0);
        w->setDisapperHander(nullptr, nullptr);
    });
    window->setIsVisible(true);
    // sendEvent delivers the close at once. The event comes back not accepted because the window
    // hides itself instead of letting Qt close it.
    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, window.get());
    EXPECT_EQ(window->level(), 0);
    // The handler cleared itself on the first close, so this one finds nothing to run.
    QCloseEvent again;
    QCoreApplication::sendEvent(window.get(), &again);
    EXPECT_EQ(runs, 1);

    window->setDisapperHander(owner.get(), [&](GeneralSettingWindow *) { ++runs; });
    owner.reset(); // the screen-recording window is gone
    QCloseEvent gone;
    QCoreApplication::sendEvent(window.get(), &gone);
    EXPECT_EQ(runs, 1);
}

TEST_F(SettingsWindowTest, CountdownSwitchIsTheModelsValue)
{
    EXPECT_TRUE(window->showTimerEnabledBtn->isChecked());
    window->showTimerEnabledBtn->click();
    EXPECT_FALSE(settings->showTimerAnimated());
    EXPECT_FALSE(window->showTimerEnabledBtn->isChecked());
    // A missing key would read as false too; the second click, which must read back as true, shows
    // that the value really reaches the file.
    EXPECT_FALSE(stored().value(QString::fromLatin1(kGeneralSettingsShowTimerAnimatedKey)).toBool());
    window->showTimerEnabledBtn->click();
    EXPECT_TRUE(stored().value(QString::fromLatin1(kGeneralSettingsShowTimerAnimatedKey)).toBool());
}

TEST_F(SettingsWindowTest, FolderMenusChooseOpenOrKeepTheFolder)
{
    // Keeps the dialog's callback, so the test decides when, or whether, a folder is chosen.
    std::function<void(const QString &)> pending;
    QString dialogStart;
    window->chooseFolder = [&](QWidget *, const QString &start, std::function<void(const QString &)> chosen) {
        dialogStart = start;
        pending = std::move(chosen);
    };
    QStringList opened;
    window->openFolder = [&](const QString &folder) { opened << folder; };
    const QString oldVideo = settings->defaultVideoPath();
    EXPECT_EQ(window->videoSavedField->text(), folderDisplayText(oldVideo, QDir::homePath()));
    // The text is the folder's own path (a leading "~" being the home folder).
    QString shownPath = window->videoSavedField->text();
    if (shownPath.startsWith(QLatin1Char('~')))
        shownPath.replace(0, 1, QDir::homePath());
    EXPECT_EQ(shownPath, oldVideo);

    window->show();
    window->videoSavedPathSelected();
    EXPECT_FALSE(window->videoSavedBtn->isEnabled());
    EXPECT_DOUBLE_EQ(viewAlpha(window->videoSavedView), 0.5);
    // The number picks the folder, 0 for video and 1 for audio. The text picks the action:
    // "Other..." asks for a new folder, while the shown path opens the current one.
    window->folderMenuPicked(0, QStringLiteral("Other..."));
    EXPECT_TRUE(window->videoSavedBtn->isEnabled()) << "hiding the menu brings the button back";
    EXPECT_DOUBLE_EQ(viewAlpha(window->videoSavedView), 1.0);
    EXPECT_EQ(dialogStart, oldVideo);
    pending = nullptr; // cancelled: the dialog never calls back
    EXPECT_EQ(settings->defaultVideoPath(), oldVideo);

    const QString picked = dir.filePath(QStringLiteral("elsewhere/rec"));
    QDir().mkpath(picked);
    window->folderMenuPicked(1, QStringLiteral("Other..."));
    // The callback was cleared after the cancelled dialog, so a set one can only come from the
    // audio request.
    ASSERT_TRUE(pending);
    pending(picked);
    EXPECT_EQ(settings->defaultAudioPath(), picked);
    EXPECT_EQ(window->audioSavedField->text(), picked) << "outside the base folder: the full path";
    EXPECT_EQ(stored().value(QString::fromLatin1(kGeneralSettingsDefaultAudioPathKey)).toString(), picked);
    EXPECT_EQ(window->audioSavedPathPopMenu->items().at(0)->title, picked);

    // The text passed in may start with "~", but the folder handed to openFolder must be the full
    // path.
    window->folderMenuPicked(0, window->videoSavedField->text());
    EXPECT_EQ(opened, QStringList{oldVideo});
    EXPECT_EQ(settings->defaultVideoPath(), oldVideo);
}
