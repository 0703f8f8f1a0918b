// The drop-down selector: its face for empty, single and longer lists, the index rules, and picking,
// toggling and the one-open rule on the offscreen platform.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "GeometryPrinters.h"
#include "ui/base/PlainLabel.h"
#include "ui/base/TextMeasurer.h"
#include "ui/menus/BasePopMenuCell.h"
#include "ui/menus/BasePopView.h"
#include "ui/menus/BasePopViewLayout.h"
#include "ui/menus/PopMenu.h"

using namespace zv;

// Checks the rules that turn an item count and settings into the look of the face, without making
// a widget.
TEST(BasePopViewRules, FaceTable)
{
    const QSizeF face(200, 31);
    struct Case {
        std::size_t count;
        // -1 means that no alignment was chosen: up to one item is then centred and a longer list
        // is left-aligned. A chosen value is used exactly as given, so AlignRight gains no
        // vertical flag.
        int alignment;
        bool enabled;
        bool arrow;
        qreal titleWidth;
        Qt::Alignment align;
        bool button;
    } cases[] = {
        {0, -1, true, false, 190, Qt::AlignHCenter | Qt::AlignVCenter, false},
        {1, -1, true, false, 190, Qt::AlignHCenter | Qt::AlignVCenter, true},
        {1, -1, false, false, 190, Qt::AlignHCenter | Qt::AlignVCenter, false},
        {3, -1, true, true, 181, Qt::AlignLeft | Qt::AlignVCenter, true},
        {3, int(Qt::AlignRight), true, true, 181, Qt::AlignRight, true},
        {0, int(Qt::AlignLeft), false, false, 190, Qt::AlignLeft, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dropdown::showsArrow(c.count), c.arrow);
        // The title keeps 5 free on both sides, 200 - 10 = 190, and gives up 9 more when the arrow
        // shows. Its height is 31 - 6 = 25.
        EXPECT_EQ(dropdown::titleFrame(c.count, face), QRectF(5, 3, c.titleWidth, 25));
        EXPECT_EQ(dropdown::titleAlignment(c.alignment, c.count), c.align);
        // The button needs both the enabled flag and at least one item, so zero items with the
        // flag set still gives false.
        EXPECT_EQ(dropdown::buttonEnabled(c.count, c.enabled), c.button);
    }
    // An index past the end becomes the last one, so 99 among 3 items gives 2.
    EXPECT_EQ(dropdown::clampedIndex(99, 3), 2u);
    EXPECT_EQ(dropdown::clampedIndex(1, 3), 1u);
    EXPECT_EQ(dropdown::clampedIndex(7, 0), 7u); // with no items the index is kept as given

    // The second lines and images may be shorter than the titles. Missing entries become empty
    // strings, and only the record at the given index, 2, is ticked.
    const MenuItems records = dropdown::recordsFor({"a", "b", "c"}, {"sub a"}, {"", "b.pdf"}, 2);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->subTitle, "sub a");
    EXPECT_EQ(records[1]->subTitle, "");
    EXPECT_EQ(records[1]->image, "b.pdf");
    EXPECT_EQ(records[2]->image, "");
    EXPECT_EQ((std::vector<bool>{records[0]->isCheck, records[1]->isCheck, records[2]->isCheck}),
              (std::vector<bool>{false, false, true}));
}

namespace {

// Puts two drop-downs side by side in one shown window, with text measured by the fixed-width
// fake. Picks made in the first one are collected in order.
struct PopViewFixture : ::testing::Test {
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->setGeometry(40, 40, 500, 300);
        a = new BasePopView(host.get());
        a->setGeometry(20, 20, 200, 31);
        b = new BasePopView(host.get());
        b->setGeometry(260, 20, 200, 31);
        host->show();
        // ASSERT_TRUE returns from the function when it fails, which a constructor does not allow,
        // so this setup lives in SetUp. Waiting for exposure makes sure the clicks meet a window
        // that is really up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        a->hander = [this](std::size_t i) { picked.push_back(i); };
    }
    kit::FixedWidthMeasurer fake;
    // Members are destroyed in reverse order: the host and its widgets go first, then this guard
    // puts the previous measurer back, and the fake goes last. Moving these lines could leave the
    // program holding a dead measurer.
    kit::ScopedTextMeasurer use{fake};
    std::unique_ptr<QWidget> host;
    BasePopView *a = nullptr, *b = nullptr;
    std::vector<std::size_t> picked;
};

} // namespace

TEST_F(PopViewFixture, FaceFollowsTheList)
{
    a->setPlaceHoldString("No device");
    a->setItems({});
    EXPECT_EQ(a->titleLbl()->text(), "No device");
    // isVisibleTo(a) asks whether the arrow itself is hidden within a, whatever the state of the
    // windows around it.
    EXPECT_FALSE(a->selectIV()->isVisibleTo(a));
    EXPECT_FALSE(a->btn()->isEnabled());
    EXPECT_EQ(a->titleLbl()->textFormat(), Qt::PlainText);

    // A single item supplies the title but gets no arrow, and its tags must come back as plain
    // characters.
    a->setItems({"<b>iPhone</b>"});
    EXPECT_EQ(a->titleLbl()->text(), "<b>iPhone</b>");
    EXPECT_FALSE(a->selectIV()->isVisibleTo(a));
    EXPECT_TRUE(a->btn()->isEnabled());
    EXPECT_EQ(a->titleLbl()->geometry(), QRect(5, 3, 190, 25));

    a->setItems({"4K", "1080P", "720P"});
    EXPECT_TRUE(a->selectIV()->isVisibleTo(a));
    EXPECT_EQ(a->titleLbl()->geometry(), QRect(5, 3, 181, 25));
    EXPECT_EQ(a->titleLbl()->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    // Disabling wins over a filled list: the three items remain, but the face can't be clicked.
    a->setEnabled(false);
    EXPECT_FALSE(a->btn()->isEnabled());
    EXPECT_FALSE(a->enabled());

    // A title set by hand replaces only the text on the face, and the chosen index stays 0.
    a->setTitle("Custom");
    EXPECT_EQ(a->titleLbl()->text(), "Custom");
    EXPECT_EQ(a->indexOfSelected(), 0u);
}

TEST_F(PopViewFixture, IndexIsClampedAndTheMenuTickFollows)
{
    a->setItems({"4K", "1080P", "720P"});
    a->setSubItems({"3840×2160"});
    // The index is limited to the last item, and the title and the tick both follow the limited
    // value, not 99.
    a->setIndexOfSelected(99);
    EXPECT_EQ(a->indexOfSelected(), 2u);
    EXPECT_EQ(a->titleLbl()->text(), "720P");
    const MenuItems &records = a->popMenu()->items();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[2]->isCheck);
    EXPECT_FALSE(records[0]->isCheck);
    EXPECT_EQ(records[0]->subTitle, "3840×2160");
    EXPECT_EQ(records[1]->subTitle, "");
    // The list has no groups, yet its rows answer as group 0.
    EXPECT_EQ(a->popMenu()->indexOfSelectedForGroup(0), 2u);
}

TEST_F(PopViewFixture, PickReportsTheIndexAndClosesTheMenu)
{
    a->setItems({"4K", "1080P", "720P"});
    QTest::mouseClick(a->btn(), Qt::LeftButton);
    ASSERT_TRUE(a->popMenu()->isVisible());
    // The arrow is at half strength while the menu is open and at 1.0 once it has closed.
    EXPECT_EQ(a->arrowAlpha(), 0.5);
    EXPECT_EQ(BasePopView::openPopView(), a);
    EXPECT_GE(a->popMenu()->width(), 200); // at least as wide as the face

    // Picking a row does four things together: it reports the index, moves the selection, closes
    // the menu and empties the one-open slot.
    QTest::mouseClick(a->popMenu()->views()[1], Qt::LeftButton);
    EXPECT_EQ(picked, (std::vector<std::size_t>{1}));
    EXPECT_EQ(a->indexOfSelected(), 1u);
    EXPECT_EQ(a->titleLbl()->text(), "1080P");
    EXPECT_FALSE(a->popMenu()->isVisible());
    EXPECT_EQ(a->arrowAlpha(), 1.0);
    EXPECT_EQ(BasePopView::openPopView(), nullptr);

    // Picking the chosen item again still reports it.
    QTest::mouseClick(a->btn(), Qt::LeftButton);
    QTest::mouseClick(a->popMenu()->views()[1], Qt::LeftButton);
    EXPECT_EQ(picked, (std::vector<std::size_t>{1, 1}));
}

TEST_F(PopViewFixture, SecondClickOnTheFaceClosesAndResetCloses)
{
    a->setItems({"a", "b"});
    QTest::mouseClick(a->btn(), Qt::LeftButton);
    ASSERT_TRUE(a->popMenu()->isVisible());
    // The second click has to end with the menu closed. If its press closed the menu as an outside
    // click and its release then toggled it, the menu would open again.
    QTest::mouseClick(a->btn(), Qt::LeftButton);
    EXPECT_FALSE(a->popMenu()->isVisible());
    EXPECT_EQ(BasePopView::openPopView(), nullptr);

    QTest::mouseClick(a->btn(), Qt::LeftButton);
    ASSERT_TRUE(a->popMenu()->isVisible());
    // reset closes the menu without counting as a pick, so the hander is not called.
    a->reset();
    EXPECT_FALSE(a->popMenu()->isVisible());
    EXPECT_EQ(a->arrowAlpha(), 1.0);
    EXPECT_EQ(BasePopView::openPopView(), nullptr);
    EXPECT_TRUE(picked.empty());
}

TEST_F(PopViewFixture, OpeningAnotherDropDownClosesTheFirst)
{
    a->setItems({"a", "b"});
    b->setItems({"c", "d"});
    QTest::mouseClick(a->btn(), Qt::LeftButton);
    // Opening b closes a, restores a's arrow and hands the slot to b.
    QTest::mouseClick(b->btn(), Qt::LeftButton);
    EXPECT_FALSE(a->popMenu()->isVisible());
    EXPECT_EQ(a->arrowAlpha(), 1.0);
    EXPECT_TRUE(b->popMenu()->isVisible());
    EXPECT_EQ(b->arrowAlpha(), 0.5);
    EXPECT_EQ(BasePopView::openPopView(), b);

    // An empty drop-down's click does not make the program forget the open one.
    auto *empty = new BasePopView(host.get());
    empty->setItems({});
    // The action is called directly because an empty list disables the button, so a mouse click
    // would not get this far.
    empty->itemAction();
    EXPECT_EQ(BasePopView::openPopView(), b);
    // A drop-down may empty the slot only while it holds it itself. Otherwise b would stay open
    // but be forgotten, and the next one to open could not close it.
    a->reset(); // nor does resetting a closed one
    EXPECT_EQ(BasePopView::openPopView(), b);
    EXPECT_TRUE(b->popMenu()->isVisible());
}
