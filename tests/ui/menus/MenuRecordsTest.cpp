// Pop-up menu records: the builders, the radio ticks written back by identity, and reading a group's
// choice, including lists that mix bare items and groups.
#include <gtest/gtest.h>

#include "ui/menus/PopMenu+Data.h"

using namespace zv;

namespace {

const QStringList kItemKeys{kMenuItemTitleKey, kMenuItemSubTitleKey, kMenuItemIsCheckKey, kMenuIsGroupKey, kMenuItemImageKey};

std::vector<bool> ticks(const MenuItems &set)
{
    std::vector<bool> out;
    for (const auto &r : set)
        out.push_back(r->isCheck);
    return out;
}

} // namespace

TEST(MenuRecords, ItemBuildersFillEveryKeyWithStrings)
{
    struct Case {
        MenuRecordPtr record;
        QString title, subTitle, image;
        bool check;
    } cases[] = {
        {itemForTitle("A", true), "A", "", "", true},
        {itemForTitle("A", false, "mic.pdf"), "A", "", "mic.pdf", false},
        {itemForTitle("A", "second", true), "A", "second", "", true},
        {itemForTitle("A", "second", false, "mic.pdf"), "A", "second", "mic.pdf", false},
        {itemForTitle(QString(), QString(), true, QString()), "", "", "", true},
    };
    for (const Case &c : cases) {
        const MenuRecord &r = *c.record;
        EXPECT_EQ(r.keys(), kItemKeys);
        EXPECT_EQ(r.value(kMenuIsGroupKey), QVariant(false));
        EXPECT_EQ(r.value(kMenuItemTitleKey), QVariant(c.title));
        EXPECT_EQ(r.value(kMenuItemSubTitleKey), QVariant(c.subTitle));
        EXPECT_EQ(r.value(kMenuItemImageKey), QVariant(c.image));
        EXPECT_EQ(r.value(kMenuItemIsCheckKey), QVariant(c.check));
        EXPECT_FALSE(r.title.isNull());
        EXPECT_FALSE(r.subTitle.isNull());
        EXPECT_FALSE(r.image.isNull());
        EXPECT_FALSE(r.value(kMenuGroupTitleKey).isValid()); // no other key
    }
}

TEST(MenuRecords, GroupBuilderStoresTheArrayItself)
{
    auto array = std::make_shared<MenuItems>(MenuItems{itemForTitle("a", true)});
    MenuRecordPtr g = groupForGroupTitle(QString(), array);
    EXPECT_EQ(g->keys(), (QStringList{kMenuGroupTitleKey, kMenuIsGroupKey, kMenuGroupSubItemsKey}));
    EXPECT_EQ(g->value(kMenuIsGroupKey), QVariant(true));
    EXPECT_EQ(g->value(kMenuGroupTitleKey), QVariant(QString("")));
    EXPECT_FALSE(g->groupTitle.isNull());
    EXPECT_EQ(g->subItems, array);
    array->push_back(itemForTitle("b", false)); // the caller's array and the group's are one
    EXPECT_EQ(g->subItems->size(), 2u);

    MenuRecordPtr empty = groupForGroupTitle("T", MenuItemsPtr());
    ASSERT_TRUE(empty->subItems);
    EXPECT_TRUE(empty->subItems->empty());
    EXPECT_FALSE(empty->hasItems());
}

TEST(MenuRecords, PickTicksTheRecordByIdentityWithinItsSetOnly)
{
    // Two rows with equal texts in one group stay two rows; the other group is left alone.
    MenuRecordPtr twinA = itemForTitle("Mic", false), twinB = itemForTitle("Mic", true);
    MenuItems list{groupForGroupTitle("G0", {twinA, twinB, itemForTitle("x", false)}),
                   groupForGroupTitle("G1", {itemForTitle("p", true), itemForTitle("q", false)})};
    ASSERT_TRUE(writePick(list, 0, twinA.get()));
    EXPECT_EQ(ticks(*list[0]->subItems), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(ticks(*list[1]->subItems), (std::vector<bool>{true, false}));

    // Bare items form one set.
    MenuItems bare{itemForTitle("a", true), itemForTitle("b", false), itemForTitle("c", true)};
    ASSERT_TRUE(writePick(bare, kMenuBareItemsGroup, bare[1].get()));
    EXPECT_EQ(ticks(bare), (std::vector<bool>{false, true, false}));
}

TEST(MenuRecords, IndexOfSelectedForGroupTable)
{
    MenuItems groups{groupForGroupTitle("G0", {itemForTitle("a", false), itemForTitle("b", true)}),
                     groupForGroupTitle("G1", {itemForTitle("c", false), itemForTitle("d", false)}),
                     itemForTitle("bare", true)};
    MenuItems bare{itemForTitle("a", false), itemForTitle("b", false), itemForTitle("c", true)};
    struct Case {
        const MenuItems *list;
        std::int64_t group;
        std::size_t index;
    } cases[] = {
        {&groups, 0, 1},
        {&groups, 1, 0},   // no tick
        {&groups, 2, 0},   // an item record at that position
        {&groups, 3, 0},   // past the end
        {&groups, 99, 0},
        {&groups, -1, 0},  // bare items are not read through a group index
        {&bare, 0, 2},     // group 0 of a list of bare items is the list
        {&bare, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(indexOfSelectedForGroup(*c.list, c.group), c.index) << c.group;
    EXPECT_EQ(indexOfSelectedForGroup(MenuItems{}, 0), 0u);
}

TEST(MenuRecords, MixedListsNameGroupsByTheirPositionAndNeverReachPastTheEnd)
{
    // Bare items before the groups, and an empty group ahead of another: group indexes are list
    // positions, so a pick and a read land on the right group.
    MenuRecordPtr last = itemForTitle("z", false);
    MenuItems mixed{itemForTitle("bare", true), groupForGroupTitle("empty", MenuItems{}),
                    groupForGroupTitle("G", {itemForTitle("y", true), last})};
    ASSERT_TRUE(writePick(mixed, 2, last.get()));
    EXPECT_EQ(ticks(*mixed[2]->subItems), (std::vector<bool>{false, true}));
    EXPECT_TRUE(mixed[0]->isCheck);
    EXPECT_EQ(indexOfSelectedForGroup(mixed, 2), 1u);

    // Indexes naming no group change nothing.
    for (std::int64_t g : {std::int64_t(0), std::int64_t(3), std::int64_t(-2), std::int64_t(1000)})
        EXPECT_FALSE(writePick(mixed, g, last.get())) << g;
    EXPECT_TRUE(last->isCheck);
    EXPECT_TRUE(mixed[0]->isCheck);
}

TEST(MenuRecords, EqualContentsIsADeepComparison)
{
    auto build = [](bool secondTicked) {
        return MenuItems{groupForGroupTitle("G", {itemForTitle("a", !secondTicked), itemForTitle("b", secondTicked)}),
                         itemForTitle("c", "sub", false, "x.pdf")};
    };
    EXPECT_TRUE(sameContents(build(false), build(false)));
    EXPECT_FALSE(sameContents(build(false), build(true)));
    MenuItems shorter = build(false);
    shorter.pop_back();
    EXPECT_FALSE(sameContents(build(false), shorter));
}
