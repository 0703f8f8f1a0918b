// Measuring, layout and placement of the pop-up menu, in the kit's y-up frame, with a fixed-width
// text measurer: 14-point titles are 7 per character and 16 per line, 12-point second lines and headers
// 6 per character and 14 per line.
#include <gtest/gtest.h>

#include "GeometryPrinters.h"
#include "ui/base/TextMeasurer.h"
#include "ui/menus/BasePopMenuCell.h"
#include "ui/menus/BasePopMenuTopCell.h"
#include "ui/menus/MenuLayout.h"
#include "ui/menus/MenuMetrics.h"

using namespace zv;

namespace {

// The guard is declared after the fake, so it is destroyed first and the measurer is put back
// while the fake still exists.
struct FakeText : ::testing::Test {
    kit::FixedWidthMeasurer fake;
    kit::ScopedTextMeasurer use{fake};
};

} // namespace

// A row is as wide as its wider text plus 50, or plus 75 with an image, and is kept within
// maxWidth. It is 35 high without second text, otherwise 38 plus the height of that text.
TEST_F(FakeText, RowSizeTable)
{
    const QString long100(100, QLatin1Char('s'));
    struct Case {
        QString title, subTitle;
        bool image;
        qreal maxWidth;
        QSizeF size;
    } cases[] = {
        {"abcd", "", false, 400, {78, 35}},
        {"abcd", "", true, 400, {103, 35}},             // an image makes a one-line row 25 wider
        {"ab", "subtitle x", false, 400, {110, 52}},    // one line of second text: its height + 38
        {"", "", false, 400, {50, 35}},
        {QString(), QString(), false, 400, {50, 35}},
        {long100, "", false, 400, {400, 35}},            // a wrapped title does not add height
        {"a", long100, false, 400, {398, 66}},           // 58 per line: two lines
        {"a", long100, true, 400, {399, 66}},            // wraps 25 earlier: 54 per line
        {"abcdefghij", "", false, 85, {85, 35}},
    };
    // The long second text has 400 - 50 = 350 to wrap in, so 58 characters of 6 fit: 348 + 50 =
    // 398 wide and 2 x 14 + 38 = 66 high. An image leaves 325, so 54 fit and the width is 324 + 75
    // = 399.
    for (const Case &c : cases)
        EXPECT_EQ(BasePopMenuCell::sizeForTitle(c.title, c.subTitle, c.image, c.maxWidth), c.size) << c.title.toStdString();
    // The shorter overloads leave out the width bound and give the same sizes as the rows above
    // with 400.
    EXPECT_EQ(BasePopMenuCell::sizeForTitle("abcd"), QSizeF(78, 35));
    EXPECT_EQ(BasePopMenuCell::sizeForTitle("abcd", true), QSizeF(103, 35));
    EXPECT_EQ(BasePopMenuCell::sizeForTitle("ab", "subtitle x", false), QSizeF(110, 52));

    // rowHeight needs only the second text, because the title does not affect the height. It has
    // to agree with sizeForTitle, which gives the same 35, 52 and 66.
    EXPECT_EQ(menu::rowHeight("", false, 400), 35);
    EXPECT_EQ(menu::rowHeight("sub", true, 400), 52);
    EXPECT_EQ(menu::rowHeight(long100, false, 400), 66);
    EXPECT_EQ(menu::rowHeight(long100, false, 200), 38 + 4 * 14); // 25 per line at bound 150

    // A header is its title plus 35, so a null or an empty title still takes 35 and "Group" takes
    // 5 x 6 + 35 = 65.
    EXPECT_EQ(BasePopMenuTopCell::widthForTitle(QString()), 35);
    EXPECT_EQ(BasePopMenuTopCell::widthForTitle(""), 35);
    EXPECT_EQ(BasePopMenuTopCell::widthForTitle("Group"), 65);
    EXPECT_EQ(BasePopMenuTopCell::widthForTitle(QString(100, 'g'), 100), 35 + 60); // within 65: 10 per line
}

// With no items only the insets remain, 3 above and 8 below, and the width is 0.
TEST_F(FakeText, EmptyListIsElevenHigh)
{
    const menu::Layout l = menu::layoutMenu({}, 400, 400);
    EXPECT_EQ(l.minWidth, 0);
    EXPECT_EQ(l.listHeight, 11);
    EXPECT_EQ(l.panelHeight, 11);
    EXPECT_TRUE(l.rows.empty());
    EXPECT_TRUE(l.headers.empty());
}

TEST_F(FakeText, TwoGroupsStackHeadersRowsAndInsets)
{
    const MenuItems items{groupForGroupTitle("Quality", {itemForTitle("4K", true), itemForTitle("1080P", false)}),
                          groupForGroupTitle(QString(), {itemForTitle("Microphone", "Built-in", false)})};
    const menu::Layout l = menu::layoutMenu(items, 400, 400);
    // 3 + header 34 + 2 rows of 35 + gap 4 + header 34 + a row of 14 + 38 + 8.
    EXPECT_EQ(l.listHeight, 11 + 34 + 70 + 4 + 34 + 52);
    EXPECT_EQ(l.panelHeight, l.listHeight);
    // The second line "Built-in" needs only 8 x 6 + 50 = 98, so the title decides the width of
    // 120.
    EXPECT_EQ(l.minWidth, 10 * 7 + 50); // "Microphone" is the widest
    EXPECT_EQ(l.width, l.minWidth);
    ASSERT_EQ(l.headers.size(), 2u);
    // y grows upwards, so layout runs down from the total of 205: 205 - 3 - 34 = 168 for the first
    // header, then 133 and 98 for its rows. The gap of 4 and the next header lead to 60, and the
    // last row ends at 8.
    EXPECT_EQ(l.headers[0].frame, QRectF(0, 168, 120, 34));
    // The flag is set for the first header only; the second one has it clear.
    EXPECT_TRUE(l.headers[0].disableSepLine);
    EXPECT_EQ(l.headers[1].frame, QRectF(0, 60, 120, 34));
    EXPECT_FALSE(l.headers[1].disableSepLine);
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0].frame, QRectF(0, 133, 120, 35));
    EXPECT_EQ(l.rows[1].frame, QRectF(0, 98, 120, 35));
    EXPECT_EQ(l.rows[2].frame, QRectF(0, 8, 120, 52)); // 8 below the last row
}

TEST_F(FakeText, GroupIndexTable)
{
    // Builds a group of n numbered rows, where 0 gives a group without any. bare below makes a row
    // that belongs to no group.
    auto g = [](int n) {
        MenuItems items;
        for (int i = 0; i < n; ++i)
            items.push_back(itemForTitle(QString::number(i), false));
        return groupForGroupTitle("g", items);
    };
    auto bare = [] { return itemForTitle("b", false); };
    struct Case {
        MenuItems list;
        // A row's group index is the group's place in the top-level list, counting bare rows and
        // empty groups too. In {bare, g(1), g(0), g(2)} the last group is therefore 3, not 2, and
        // the bare row gets -1.
        std::vector<std::int64_t> groups;
        // A group without rows gets no header, so {g(0), g(1)} has one.
        std::size_t headers;
    } cases[] = {
        {{g(2), g(1)}, {0, 0, 1}, 2},
        {{bare(), bare()}, {-1, -1}, 0},
        {{bare(), g(1), g(0), g(2)}, {-1, 1, 3, 3}, 2},
        {{g(0), g(1)}, {1}, 1},
    };
    for (const Case &c : cases) {
        const menu::Layout l = menu::layoutMenu(c.list, 400, 400);
        std::vector<std::int64_t> got;
        for (const auto &row : l.rows)
            got.push_back(row.groupIndex);
        EXPECT_EQ(got, c.groups);
        EXPECT_EQ(l.headers.size(), c.headers);
        // The two counting functions work from the list alone and must match what the layout
        // produces.
        EXPECT_EQ(menu::rowCount(c.list), c.groups.size());
        EXPECT_EQ(menu::headerCount(c.list), c.headers);
        // The bottom inset is 8 and the top 3 whatever the mix.
        if (!l.rows.empty()) {
            EXPECT_EQ(l.rows.back().frame.y(), 8);
        }
    }
}

TEST_F(FakeText, PanelHeightAndOpenWidthBounds)
{
    // Twenty rows of 35 and the insets make 20 x 35 + 11 = 711, taller than any panel in the
    // table.
    MenuItems twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(itemForTitle("abcd", false));
    struct Case {
        // shownWidth is the width of a panel that is already open, and -1 means there is none. The
        // result is the larger of it and the 78 the rows need, cut to maxWidth: 300 stays 300
        // under 400 but becomes 250 under 250.
        qreal maxWidth, maxHeight, shownWidth;
        qreal width, panelHeight;
    } cases[] = {
        {400, 400, -1, 78, 400},
        {400, 500, -1, 78, 435}, // never taller than 435
        {400, 100, -1, 78, 100},
        {400, 400, 300, 300, 400}, // an open panel does not narrow
        {250, 400, 300, 250, 400}, // ... and widens only up to maxWidth
        {400, 400, 10, 78, 400},
    };
    for (const Case &c : cases) {
        const menu::Layout l = menu::layoutMenu(twenty, c.maxWidth, c.maxHeight, c.shownWidth);
        EXPECT_EQ(l.listHeight, 711);
        EXPECT_EQ(l.minWidth, 78);
        EXPECT_EQ(l.width, c.width);
        // The panel takes the smallest of the list height, maxHeight and 435. The list keeps its
        // 711, so the rest is reached by scrolling.
        EXPECT_EQ(l.panelHeight, c.panelHeight);
        // Rows fill the final width, not just the 78 they need.
        EXPECT_EQ(l.rows.front().frame.width(), c.width);
    }
}

// The distance scrolled from the top is kept within 0 and list height minus panel height, here 711
// - 400 = 311. A list shorter than its panel would make that limit negative, so the result is then
// 0.
TEST(MenuLayout, KeptScrollDistanceTable)
{
    EXPECT_EQ(menu::keptScrollFromTop(100, 711, 400), 100);
    EXPECT_EQ(menu::keptScrollFromTop(500, 711, 400), 311);
    EXPECT_EQ(menu::keptScrollFromTop(-5, 711, 400), 0);
    EXPECT_EQ(menu::keptScrollFromTop(50, 300, 400), 0);
}

TEST(MenuPlacement, OneAndTwoMonitorsTable)
{
    // The first two are equal monitors side by side. The third has its lowest 40 taken away, so
    // the same anchor can have room below on one and not on the other.
    const QRectF left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080), underBar(0, 40, 1920, 1000);
    struct Case {
        const char *what;
        QRectF anchor, screen;
        QSizeF panel;
        // The menu is as wide as the largest of the panel, the anchor and minWidth.
        qreal minWidth;
        bool cover, rows;
        // Hanging puts the top at the anchor's bottom, 500 - 188 = 312. Over the bar, 200 - 188 =
        // 12 is below 40, so the menu stands on the anchor's top at 230. Upward near the right
        // edge it lines up with the anchor's right side, 1910 - 200 = 1710.
        QRectF frame;
    } cases[] = {
        {"room below: hangs under the anchor", {100, 500, 120, 30}, left, {200, 188}, 150, false, true, {100, 312, 200, 188}},
        {"no room below: stands above", {100, 100, 120, 30}, left, {200, 188}, 0, false, true, {100, 130, 200, 188}},
        {"room below counts from the visible frame", {100, 200, 120, 30}, underBar, {200, 188}, 0, false, true, {100, 230, 200, 188}},
        {"upward near the right edge: right-aligned", {1850, 100, 60, 30}, left, {200, 188}, 0, false, true, {1710, 130, 200, 188}},
        {"downward near the right edge: not moved", {1850, 500, 60, 30}, left, {200, 188}, 0, false, true, {1850, 312, 200, 188}},
        {"second monitor, upward, room to the right", {2000, 100, 120, 30}, right, {200, 188}, 0, false, true, {2000, 130, 200, 188}},
        {"second monitor, upward at its right edge", {3780, 100, 50, 30}, right, {200, 188}, 0, false, true, {3630, 130, 200, 188}},
        {"as wide as the anchor", {100, 500, 300, 30}, left, {200, 188}, 0, false, true, {100, 312, 300, 188}},
        {"as wide as the widest row", {100, 500, 120, 30}, left, {50, 188}, 260, false, true, {100, 312, 260, 188}},
        {"cover: first row over the anchor", {100, 500, 120, 30}, left, {200, 188}, 0, true, true, {100, 352, 200, 188}},
        {"cover without rows", {100, 500, 120, 30}, left, {0, 11}, 0, true, false, {100, 511.5, 120, 11}},
        {"cover, no room below: above, lowered", {100, 100, 120, 30}, left, {200, 188}, 0, true, true, {100, 90, 200, 188}},
    };
    // Covering moves the menu 40 towards the anchor in both directions: 312 becomes 352 when
    // hanging, and 130 becomes 90 when standing above.
    for (const Case &c : cases) {
        menu::PlacementInput in;
        in.anchor = c.anchor;
        in.screen = c.screen;
        in.panel = c.panel;
        in.minWidth = c.minWidth;
        in.needCover = c.cover;
        in.hasRows = c.rows;
        // The height is passed even where hasRows is false. There the menu moves by 22.5, from 489
        // to 511.5, not by 40, so the row height has no effect without rows.
        in.firstRowHeight = 35;
        EXPECT_EQ(menu::placeMenu(in), c.frame) << c.what;
    }
}
