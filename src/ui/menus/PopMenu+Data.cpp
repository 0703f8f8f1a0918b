/*
 * Builds menu records, compares them and keeps their ticks. Item builders end in the four-argument
 * one and group builders in the one taking a shared array, so null strings are replaced in one
 * place. Picks go through tickSetOf, which finds the radio set, and writePick, which changes the
 * shared records in place; indexOfSelectedForGroup later reads the tick back as a position.
 */
#include "ui/menus/PopMenu+Data.h"

namespace zv {

namespace {

QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

} // namespace

QStringList MenuRecord::keys() const
{
    if (isGroup)
        return {kMenuGroupTitleKey, kMenuIsGroupKey, kMenuGroupSubItemsKey};
    return {kMenuItemTitleKey, kMenuItemSubTitleKey, kMenuItemIsCheckKey, kMenuIsGroupKey, kMenuItemImageKey};
}

QVariant MenuRecord::value(const QString &key) const
{
    // Answered before the split because both kinds of record hold this key.
    if (key == kMenuIsGroupKey)
        return isGroup;
    if (isGroup) {
        if (key == kMenuGroupTitleKey)
            return groupTitle;
        if (key == kMenuGroupSubItemsKey)
            return qulonglong(subItems ? subItems->size() : 0);
        return {};
    }
    if (key == kMenuItemTitleKey)
        return title;
    if (key == kMenuItemSubTitleKey)
        return subTitle;
    if (key == kMenuItemImageKey)
        return image;
    if (key == kMenuItemIsCheckKey)
        return isCheck;
    return {};
}

bool MenuRecord::sameContents(const MenuRecord &o) const
{
    if (isGroup != o.isGroup)
        return false;
    if (isGroup) {
        // Stands in for a missing array, so a group with null sub-items equals one with an empty
        // array.
        const MenuItems none;
        // The zv:: is needed: inside the member function, the plain name finds the member and
        // hides the free function.
        return groupTitle == o.groupTitle
               && zv::sameContents(subItems ? *subItems : none, o.subItems ? *o.subItems : none);
    }
    return title == o.title && subTitle == o.subTitle && image == o.image && isCheck == o.isCheck;
}

bool sameContents(const MenuItems &a, const MenuItems &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Covers the same object in both lists and two null entries; after this, a single null
        // means a difference.
        if (a[i] == b[i])
            continue;
        if (!a[i] || !b[i] || !a[i]->sameContents(*b[i]))
            return false;
    }
    return true;
}

MenuRecordPtr itemForTitle(const QString &title, bool check) { return itemForTitle(title, QString(), check, QString()); }

MenuRecordPtr itemForTitle(const QString &title, bool check, const QString &image)
{
    return itemForTitle(title, QString(), check, image);
}

MenuRecordPtr itemForTitle(const QString &title, const QString &subTitle, bool check)
{
    return itemForTitle(title, subTitle, check, QString());
}

MenuRecordPtr itemForTitle(const QString &title, const QString &subTitle, bool check, const QString &image)
{
    auto r = std::make_shared<MenuRecord>();
    r->isGroup = false;
    r->title = orEmpty(title);
    r->subTitle = orEmpty(subTitle);
    r->image = orEmpty(image);
    r->isCheck = check;
    return r;
}

MenuRecordPtr groupForGroupTitle(const QString &title, MenuItemsPtr items)
{
    auto r = std::make_shared<MenuRecord>();
    r->isGroup = true;
    r->groupTitle = orEmpty(title);
    // The caller's array is shared, so items added to it later also appear in this record.
    r->subItems = items ? std::move(items) : std::make_shared<MenuItems>();
    return r;
}

MenuRecordPtr groupForGroupTitle(const QString &title, MenuItems items)
{
    return groupForGroupTitle(title, std::make_shared<MenuItems>(std::move(items)));
}

const MenuItems *tickSetOf(const MenuItems &items, std::int64_t groupIndex)
{
    if (groupIndex == kMenuBareItemsGroup)
        return &items;
    // The negative test comes first, since the cast would turn a negative index into a huge one.
    if (groupIndex < 0 || std::uint64_t(groupIndex) >= items.size())
        return nullptr;
    const MenuRecordPtr &group = items[std::size_t(groupIndex)];
    if (!group || !group->isGroup || !group->subItems)
        return nullptr;
    return group->subItems.get();
}

// The const list only protects the pointers; the records they point to are still writable, and the
// caller sees the new ticks.
bool writePick(const MenuItems &items, std::int64_t groupIndex, const MenuRecord *picked)
{
    const MenuItems *set = tickSetOf(items, groupIndex);
    if (!set)
        return false;
    for (const MenuRecordPtr &r : *set) {
        // Compares addresses, so a row with equal texts is not ticked as well. If picked is not in
        // the set, every item in it loses its tick.
        if (r && !r->isGroup)
            r->isCheck = (r.get() == picked);
    }
    return true;
}

std::size_t indexOfSelectedForGroup(const MenuItems &items, std::int64_t groupIndex)
{
    const MenuItems *set = nullptr;
    if (groupIndex == 0) {
        if (items.empty())
            return 0;
        // Lets a list of bare items be read as group 0, which is how BasePopView asks for its
        // selection.
        set = (items[0] && items[0]->isGroup) ? items[0]->subItems.get() : &items;
    } else {
        // Unlike in tickSetOf, -1 does not mean the bare items here; it reads as 0.
        set = groupIndex > 0 ? tickSetOf(items, groupIndex) : nullptr;
    }
    if (!set)
        return 0;
    for (std::size_t i = 0; i < set->size(); ++i) {
        const MenuRecordPtr &r = (*set)[i];
        // The position counts every entry of the set, including null and group records that are
        // passed over.
        if (r && !r->isGroup && r->isCheck)
            return i;
    }
    // A result of 0 can mean the first item is ticked or that no tick was found.
    return 0;
}

} // namespace zv
