// The settings window: the pane selector, pane changes and sizes, the close button's handler, the
// countdown switch and the save folders.
#include "SettingsFixture.h"

#include "services/settings/FolderDisplayText.h"
#include "services/settings/GeneralSettingMenu.h"
#include "ui/menus/PopMenu.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace zv;
using zv::test::SettingsFixture;

TEST(GeneralSettingMenuTest, TwoItemsShareOneWidthAndClicksAlwaysReport)
{
    GeneralSettingMenu menu;
    for (int i = 2; i < GeneralSettingMenu::kItemCount; ++i)
        EXPECT_TRUE(menu.itemViews[i]->isHidden()) << i;
    const int w = menu.itemViews[0]->width();
    EXPECT_GE(w, 64);
    EXPECT_EQ(menu.itemViews[1]->width(), w);
    EXPECT_EQ(menu.itemViews[1]->x(), menu.itemViews[0]->x() + w);
    EXPECT_EQ(menu.titles(), (QStringList{"General", "Shortcuts"}));

    menu.setItemsInfo({{{"title", "General"}}, {{"title", QString(40, QLatin1Char('W'))}}});
    EXPECT_GT(menu.itemViews[0]->width(), 64) << "a long title widens both items alike";
    EXPECT_EQ(menu.itemViews[0]->width(), menu.itemViews[1]->width());

    std::vector<int> reported;
    menu.hander = [&](GeneralSettingMenu *, int index) { reported.push_back(index); };
    menu.setType(9);
    for (auto *item : menu.itemViews)
        EXPECT_FALSE(item->selected());
    EXPECT_TRUE(reported.empty()) << "setType does not report";
    menu.itemViews[1]->menuItemBtn->click();
    menu.itemViews[1]->menuItemBtn->click();
    EXPECT_EQ(reported, (std::vector<int>{1, 1}));
    EXPECT_TRUE(menu.itemViews[1]->selected());
    EXPECT_FALSE(menu.itemViews[0]->selected());
}

TEST(FolderDisplayTextTest, ShortOnlyAtOrBelowTheBaseFolder)
{
    const QString base = QStringLiteral("/home/demo/Videos/Zorvane");
    struct { const char *folder, *want; } cases[] = {
        {"/home/demo/Videos/Zorvane/Video", "home/demo/Zorvane/Video"},
        {"/home/demo/Videos/Zorvane", "home/demo/Zorvane"},
        {"/srv/rec", "/srv/rec"},
        {"/mnt/x/home/demo/Videos/Zorvane/Audio", "/mnt/x/home/demo/Videos/Zorvane/Audio"},
        {"/home/demo/Videos/ZorvaneOld", "/home/demo/Videos/ZorvaneOld"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(folderDisplayText(QString::fromUtf8(c.folder), base), QString::fromUtf8(c.want)) << c.folder;
}

class SettingsWindowTest : public SettingsFixture {};

TEST_F(SettingsWindowTest, EveryShowOrHideReturnsToTheGeneralPane)
{
    window->move(100, 200);
    window->setIsVisible(true);
    const int generalHeight = window->height();
    window->settingMenu->itemViews[1]->menuItemBtn->click();
    EXPECT_EQ(window->type(), GeneralSettingWindow::Shortcuts);
    EXPECT_EQ(window->titleLbl->text(), QStringLiteral("Shortcuts"));
    EXPECT_EQ(window->height(), window->menuView->height() + window->shortCutSettingView->height());
    EXPECT_TRUE(window->shortCutSettingView->isVisibleTo(window.get()));
    EXPECT_FALSE(window->generalSettingView->isVisibleTo(window.get()));
    window->setIsModifyPausingShortCut(true);
    window->setIsVisible(false);
    window->setIsVisible(true);
    EXPECT_EQ(window->type(), GeneralSettingWindow::General);
    EXPECT_EQ(window->titleLbl->text(), QStringLiteral("General"));
    EXPECT_EQ(window->height(), generalHeight);
    EXPECT_EQ(window->y(), 200) << "the top edge stays";
    EXPECT_FALSE(window->shortcuts().editedAction()) << "a pane change ends the edits";
}

TEST_F(SettingsWindowTest, CloseHidesAndRunsTheOwnersHandlerOnce)
{
    auto owner = std::make_unique<QObject>();
    int runs = 0;
    GeneralSettingWindow *seen = nullptr;
    window->setLevel(24);
    window->setDisapperHander(owner.get(), [&](GeneralSettingWindow *w) {
        ++runs;
        seen = w;
        w->setLevel(0);
        w->setDisapperHander(nullptr, nullptr);
    });
    window->setIsVisible(true);
    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, window.get());
    EXPECT_EQ(window->level(), 0);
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
    EXPECT_FALSE(stored().value(QString::fromLatin1(kGeneralSettingsShowTimerAnimatedKey)).toBool());
    window->showTimerEnabledBtn->click();
    EXPECT_TRUE(stored().value(QString::fromLatin1(kGeneralSettingsShowTimerAnimatedKey)).toBool());
}

TEST_F(SettingsWindowTest, FolderMenusChooseOpenOrKeepTheFolder)
{
    std::function<void(const QString &)> pending;
    QString dialogStart;
    window->chooseFolder = [&](QWidget *, const QString &start, std::function<void(const QString &)> chosen) {
        dialogStart = start;
        pending = std::move(chosen);
    };
    QStringList opened;
    window->openFolder = [&](const QString &folder) { opened << folder; };
    const QString oldVideo = settings->defaultVideoPath();
    EXPECT_EQ(window->videoSavedField->text(), folderDisplayText(oldVideo, dir.filePath("Zorvane")));
    EXPECT_TRUE(window->videoSavedField->text().endsWith(QStringLiteral("/Zorvane/Video")));
    EXPECT_FALSE(window->videoSavedField->text().startsWith(QLatin1Char('/')));

    window->show();
    window->videoSavedPathSelected();
    EXPECT_FALSE(window->videoSavedBtn->isEnabled());
    EXPECT_DOUBLE_EQ(viewAlpha(window->videoSavedView), 0.5);
    window->folderMenuPicked(0, QStringLiteral("Other..."));
    EXPECT_TRUE(window->videoSavedBtn->isEnabled()) << "hiding the menu brings the button back";
    EXPECT_DOUBLE_EQ(viewAlpha(window->videoSavedView), 1.0);
    EXPECT_EQ(dialogStart, oldVideo);
    pending = nullptr; // cancelled: the dialog never calls back
    EXPECT_EQ(settings->defaultVideoPath(), oldVideo);

    const QString picked = dir.filePath(QStringLiteral("elsewhere/rec"));
    QDir().mkpath(picked);
    window->folderMenuPicked(1, QStringLiteral("Other..."));
    ASSERT_TRUE(pending);
    pending(picked);
    EXPECT_EQ(settings->defaultAudioPath(), picked);
    EXPECT_EQ(window->audioSavedField->text(), picked) << "outside the base folder: the full path";
    EXPECT_EQ(stored().value(QString::fromLatin1(kGeneralSettingsDefaultAudioPathKey)).toString(), picked);
    EXPECT_EQ(window->audioSavedPathPopMenu->items().at(0)->title, picked);

    window->folderMenuPicked(0, window->videoSavedField->text());
    EXPECT_EQ(opened, QStringList{oldVideo});
    EXPECT_EQ(settings->defaultVideoPath(), oldVideo);
}
