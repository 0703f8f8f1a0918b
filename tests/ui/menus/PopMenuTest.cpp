// The pop-up menu panel and its rows on the offscreen platform: opening, hovering, picking, closing,
// re-laying out an open panel.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/core/NotificationCenter.h"
#include "support/EventLoop.h"
#include "ui/base/PlainLabel.h"
#include "ui/base/TextMeasurer.h"
#include "ui/menus/BasePopMenuCell.h"
#include "ui/menus/BasePopMenuTopCell.h"
#include "ui/menus/PopMenu.h"

using namespace zv;

namespace {

// One run of the pick callback as the fixture logged it. The menu pointer is borrowed and serves
// only to compare identity.
struct Pick {
    PopMenu *menu;
    std::int64_t group;
    QString title;
};

// Builds a host window with two buttons and a menu of two groups, then logs each pick and counts
// each hide. The tests drive the menu through real events and check the log, the rows and the
// records against each other.
struct MenuFixture : ::testing::Test {
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->setGeometry(40, 40, 400, 300);
        anchor = new QPushButton("Quality", host.get());
        anchor->setGeometry(20, 20, 120, 30);
        elsewhere = new QPushButton("Other", host.get());
        elsewhere->setGeometry(200, 20, 120, 30);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));

        // These arrays stay shared with the group records built from them, so a tick the menu
        // writes can be read back here without asking the menu.
        quality = std::make_shared<MenuItems>(MenuItems{itemForTitle("4K", false), itemForTitle("1080P", true)});
        sound = std::make_shared<MenuItems>(MenuItems{itemForTitle("None", false), itemForTitle("Microphone", true)});
        items = {groupForGroupTitle("Quality", quality), groupForGroupTitle("Sound", sound)};
        menu = PopMenu::menu();
        // Both handlers capture the fixture, so the menu must not outlive the members they write
        // to.
        menu->complention = [this](PopMenu *m, std::int64_t g, const QString &t) { picks.push_back({m, g, t}); };
        menu->hiddenHander = [this](PopMenu *) { ++hides; };
        menu->setItems(items);
    }
    void TearDown() override
    {
        // The menu goes first, while its anchor and the log still exist. Left to member
        // destruction, picks would be destroyed before the menu, because members die in reverse
        // order of declaration.
        menu.reset();
        host.reset();
    }
    // Reads the ticks from the row widgets, not from the records, in one flat list across the
    // groups: 4K, 1080P, None, Microphone.
    std::vector<bool> selected() const
    {
        std::vector<bool> out;
        for (BasePopMenuCell *row : menu->views())
            out.push_back(row->selected());
        return out;
    }

    kit::FixedWidthMeasurer fake;
    // Holds a reference to fake, so it must be declared after it and be destroyed before it. With
    // the fixed measurer a text is 7 wide per character, which makes the widths expected below
    // exact.
    kit::ScopedTextMeasurer use{fake};
    std::unique_ptr<QWidget> host;
    QPushButton *anchor = nullptr, *elsewhere = nullptr;
    MenuItemsPtr quality, sound;
    MenuItems items;
    std::unique_ptr<PopMenu> menu;
    std::vector<Pick> picks;
    int hides = 0;
};

} // namespace

TEST_F(MenuFixture, OpensUnderItsAnchorWithRowsAndHeaders)
{
    EXPECT_FALSE(menu->isVisible());
    menu->showInView(anchor);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(PopMenu::openMenu(), menu.get());
    ASSERT_EQ(menu->views().size(), 4u);
    ASSERT_EQ(menu->groupViews().size(), 2u);
    EXPECT_TRUE(menu->groupViews()[0]->disableSepLine());
    EXPECT_FALSE(menu->groupViews()[1]->disableSepLine());
    EXPECT_EQ(menu->groupViews()[1]->title(), "Sound");
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, false, true}));
    // Rows are numbered straight through the groups, headers not counted, so row 2 is the first
    // row of group 1.
    EXPECT_EQ(menu->views()[2]->groupIndex(), 1);
    EXPECT_EQ(menu->views()[3]->titleLbl()->textFormat(), Qt::PlainText);
    // As wide as the anchor (the rows are narrower), its top edge at the anchor's bottom edge, and
    // 11 + 2 headers + 4 rows + one gap high.
    const QPoint anchorBottomLeft = anchor->mapToGlobal(QPoint(0, anchor->height()));
    EXPECT_EQ(menu->geometry(), QRect(anchorBottomLeft, QSize(120, 11 + 68 + 140 + 4)));
    EXPECT_EQ(menu->views()[0]->width(), 120);
    // The first row starts at 37: 3 of space at the top, then the 34 high header.
    EXPECT_EQ(menu->views()[0]->geometry(), QRect(0, 3 + 34, 120, 35));
}

TEST_F(MenuFixture, PickTicksTheRowWritesTheRecordsAndStaysOpen)
{
    menu->showInView(anchor);
    QTest::mouseClick(menu->views()[0], Qt::LeftButton);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].menu, menu.get());
    EXPECT_EQ(picks[0].group, 0);
    EXPECT_EQ(picks[0].title, "4K");
    EXPECT_TRUE((*quality)[0]->isCheck);
    EXPECT_FALSE((*quality)[1]->isCheck);
    EXPECT_TRUE((*sound)[1]->isCheck); // the other group keeps its tick
    EXPECT_EQ(selected(), (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->indexOfSelectedForGroup(0), 0u);

    // Row 2 in the flat list is item 0 of group 1, which is why the index read back below is 0.
    QTest::mouseClick(menu->views()[2], Qt::LeftButton);
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[1].group, 1);
    EXPECT_EQ(picks[1].title, "None");
    EXPECT_EQ(menu->indexOfSelectedForGroup(1), 0u);
    EXPECT_EQ(selected(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(hides, 0);
}

TEST_F(MenuFixture, BareItemsReportGroupMinusOne)
{
    // The titles are equal, so the callback's text cannot tell which row was clicked; only the
    // ticks can.
    MenuRecordPtr a = itemForTitle("Mic", false), b = itemForTitle("Mic", true);
    menu->setItems({a, b});
    menu->showInView(anchor);
    QTest::mouseClick(menu->views()[0], Qt::LeftButton);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].group, -1);
    EXPECT_EQ(picks[0].title, "Mic");
    EXPECT_TRUE(a->isCheck);
    EXPECT_FALSE(b->isCheck); // equal texts, but the other record
}

TEST_F(MenuFixture, HoverHighlightsOnlyUsableRows)
{
    menu->showInView(anchor);
    BasePopMenuCell *row = menu->views()[1];
    // Sent straight to the row, so the result does not depend on where the pointer is. sendEvent
    // takes no ownership, so the same event can be sent again once the menu is disabled.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHighlighted());
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->isHighlighted());

    // Disabling applies to the rows and headers of a panel that is already open. A click is then
    // dropped whole: no callback, no change to the record, no tick on the row.
    menu->setEditEnable(false);
    EXPECT_EQ(row->alphaValue(), 0.6);
    EXPECT_EQ(menu->groupViews()[0]->alphaValue(), 0.6);
    QApplication::sendEvent(row, &enter);
    EXPECT_FALSE(row->isHighlighted());
    QTest::mouseClick(menu->views()[0], Qt::LeftButton);
    EXPECT_TRUE(picks.empty());
    EXPECT_FALSE((*quality)[0]->isCheck);
    EXPECT_FALSE(menu->views()[0]->selected());
}

TEST_F(MenuFixture, ClosesOnAClickOutsideButNotOnItsRowsOrItsAnchor)
{
    menu->showInView(anchor);
    QTest::mouseClick(menu->views()[3], Qt::LeftButton);
    QTest::mouseClick(anchor, Qt::LeftButton);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(hides, 0);
    // This button shares a window with the anchor, so what counts is the widget clicked, not its
    // window.
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(PopMenu::openMenu(), nullptr);
}

TEST_F(MenuFixture, ClosesOnEscapeAndOnTheHideNotification)
{
    menu->showInView(anchor);
    // The key goes to the host window, not to the panel, and still has to close it.
    QTest::keyClick(host.get(), Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(hides, 1);

    menu->showInView(anchor);
    NotificationCenter::defaultCenter().post(KHiddenBasePopViewNoti);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(hides, 2);
}

TEST_F(MenuFixture, OpeningAnotherMenuClosesThisOne)
{
    auto other = PopMenu::menu();
    other->setItems({itemForTitle("x", true)});
    menu->showInView(anchor);
    // Only one menu is open at a time. The count below belongs to the first menu alone, as the
    // second has no handler set.
    other->showInView(elsewhere);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(PopMenu::openMenu(), other.get());
    // Destroying a menu while it is open must also clear the open-menu pointer, or it would
    // dangle.
    other.reset();
    EXPECT_EQ(PopMenu::openMenu(), nullptr);
}

TEST_F(MenuFixture, HidingAlwaysRunsTheHiddenHandler)
{
    // The menu was never shown, yet each call runs the handler: it follows the call, not a change
    // of visibility.
    menu->setIsVisible(false);
    menu->setIsVisible(false);
    EXPECT_EQ(hides, 2);
    menu->showInView(anchor);
    menu->setIsVisible(false); // hidden, but still the open menu
    EXPECT_EQ(PopMenu::openMenu(), menu.get());
    EXPECT_EQ(hides, 3);
}

TEST_F(MenuFixture, EqualListsKeepTheRecordsAlreadyShown)
{
    const MenuItems copy{groupForGroupTitle("Quality", {itemForTitle("4K", false), itemForTitle("1080P", true)}),
                         groupForGroupTitle("Sound", {itemForTitle("None", false), itemForTitle("Microphone", true)})};
    menu->setItems(copy);
    // Compares pointers: the new list has equal contents, so the menu keeps its old records and
    // later picks are written to those, not to the copy.
    EXPECT_EQ(menu->items()[0], items[0]);
    menu->showInView(anchor);
    QTest::mouseClick(menu->views()[0], Qt::LeftButton);
    EXPECT_TRUE((*quality)[0]->isCheck);
    EXPECT_FALSE((*copy[0]->subItems)[0]->isCheck);
}

TEST_F(MenuFixture, RelayoutOfAnOpenPanelKeepsItsTopAndScrollDistance)
{
    // Makes n bare rows with titles of the given number of characters, the first one ticked.
    auto list = [](int n, int width) {
        MenuItems out;
        for (int i = 0; i < n; ++i)
            out.push_back(itemForTitle(QString(width, 'w'), i == 0));
        return out;
    };
    menu->setItems(list(20, 10));
    test::spin(0.4);
    EXPECT_EQ(menu->contentScroll()->verticalScrollBar()->value(), 0); // the top of the list
    menu->showInView(anchor);
    const QRect before = menu->geometry();
    // Twenty rows of 35 plus 11 would be 711 high, so the panel is held at 400 and the rest
    // scrolls.
    EXPECT_EQ(before.height(), 400);
    menu->contentScroll()->verticalScrollBar()->setValue(100);

    menu->setItems(list(25, 20)); // longer and wider rows
    EXPECT_EQ(menu->geometry().top(), before.top());
    EXPECT_EQ(menu->width(), 20 * 7 + 50);
    EXPECT_EQ(menu->contentScroll()->verticalScrollBar()->value(), 100);
    // Checked again after the event loop has run, so that nothing deferred by the new layout moves
    // the scroll position.
    test::spin(0.4);
    EXPECT_EQ(menu->contentScroll()->verticalScrollBar()->value(), 100);

    menu->setItems(list(2, 1)); // shorter: the open panel does not narrow
    EXPECT_EQ(menu->geometry().top(), before.top());
    EXPECT_EQ(menu->width(), 20 * 7 + 50);
    EXPECT_EQ(menu->height(), 11 + 70);
    // The minimum follows the current rows, 57 here, while the open panel stays at 190.
    EXPECT_EQ(menu->minWidth(), 1 * 7 + 50);
}

TEST_F(MenuFixture, RowsGrowForASecondLineAndMoveTheirTextForAnImage)
{
    menu->setItems({itemForTitle("Built-in", "Analog stereo", false, "ic_memu_select.pdf"), itemForTitle("Plain", false),
                    itemForTitle("Missing", false, "no_such_image.pdf")});
    menu->showInView(anchor);
    BasePopMenuCell *withImage = menu->views()[0];
    EXPECT_EQ(withImage->height(), 14 + 38);
    // isVisibleTo asks about the label relative to its row, whatever the state of the widgets
    // above it.
    EXPECT_TRUE(withImage->subTitleLbl()->isVisibleTo(withImage));
    EXPECT_EQ(withImage->titleLbl()->x(), 50);
    // The text ends 17 short of the row's right edge with or without an image: 67 - 50 here, 45 -
    // 28 for the plain row.
    EXPECT_EQ(withImage->titleLbl()->width(), withImage->width() - 67);
    BasePopMenuCell *plain = menu->views()[1];
    EXPECT_EQ(plain->height(), 35);
    EXPECT_FALSE(plain->subTitleLbl()->isVisibleTo(plain));
    EXPECT_EQ(plain->titleLbl()->x(), 28);
    EXPECT_EQ(plain->titleLbl()->width(), plain->width() - 45);
    BasePopMenuCell *missing = menu->views()[2];
    EXPECT_EQ(missing->titleLbl()->x(), 50); // still laid out as a row with an image
    // The indent depends on an image being named, not on its loading.
    EXPECT_TRUE(missing->markIV()->pixmap().isNull());
}
