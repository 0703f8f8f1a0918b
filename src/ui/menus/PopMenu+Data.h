#pragma once
// Records of the pop-up menu (PopMenu) and their builders.
//
// A menu list is an ordered mix of group records and item records ("bare items"), one level deep.
// Records are shared objects: the caller builds them, the menu keeps the very same objects (no copies)
// and writes the tick of a pick back into them, so the caller's records always show the current
// choice. A pick is told apart by identity (the record object), never by equal contents: two records
// with the same texts are two rows.
//
// Tick sets are radio sets: the items of one group form one set, all bare items of a list another.
// The builders do not enforce one tick per set; the caller sets the initial ticks.
//
// Group index: rows of a group record carry the position of that group record in the menu list, bare
// items carry -1 (kMenuBareItemsGroup). For the lists the windows build (only groups, each with items,
// or only bare items) this is the group's count among the groups; for mixed lists it still names the
// right record, so a pick or a read never reaches past the end of the list.
//
// The record is a small typed structure; keys() and value() give its dictionary view under the key
// names below, which are the only keys a record has.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace zv {

inline const QString kMenuIsGroupKey = QStringLiteral("kMenuIsGroupKey");
inline const QString kMenuItemTitleKey = QStringLiteral("kMenuItemTitleKey");
inline const QString kMenuItemSubTitleKey = QStringLiteral("kMenuItemSubTitleKey");
inline const QString kMenuItemImageKey = QStringLiteral("kMenuItemImageKey");
inline const QString kMenuItemIsCheckKey = QStringLiteral("kMenuItemIsCheckKey");
inline const QString kMenuGroupTitleKey = QStringLiteral("kMenuGroupTitleKey");
inline const QString kMenuGroupSubItemsKey = QStringLiteral("kMenuGroupSubItemsKey");

struct MenuRecord;
using MenuRecordPtr = std::shared_ptr<MenuRecord>;
using MenuItems = std::vector<MenuRecordPtr>;
using MenuItemsPtr = std::shared_ptr<MenuItems>;

inline constexpr std::int64_t kMenuBareItemsGroup = -1;

struct MenuRecord {
    bool isGroup = false;
    // Item records.
    QString title;     // never null: "" when none was given; handed to the selection block
    QString subTitle;  // "" for none
    QString image;     // compiled-in image name with its extension, "" for none
    bool isCheck = false;
    // Group records.
    QString groupTitle; // "" when none was given; a group with items always shows a header row
    MenuItemsPtr subItems; // never null in a built group: the array handed to the builder

    // The dictionary view: exactly the five item keys or the three group keys.
    QStringList keys() const;
    // The value under a key of this record (bools as bool, strings as string, the sub-items as their
    // count); an invalid QVariant for a key this record does not hold.
    QVariant value(const QString &key) const;
    // Equal contents (the sub-items compared record by record).
    bool sameContents(const MenuRecord &other) const;
    // A group with at least one item (only those show rows and a header).
    bool hasItems() const { return isGroup && subItems && !subItems->empty(); }
};

// Equal contents, element by element.
bool sameContents(const MenuItems &a, const MenuItems &b);

// Item builders; each returns a new record. The last one is the designated builder; a null string
// becomes "".
MenuRecordPtr itemForTitle(const QString &title, bool check);
MenuRecordPtr itemForTitle(const QString &title, bool check, const QString &image);
MenuRecordPtr itemForTitle(const QString &title, const QString &subTitle, bool check);
MenuRecordPtr itemForTitle(const QString &title, const QString &subTitle, bool check, const QString &image);
// A group record holding the given array itself (not a copy); a null title becomes "", a null array a
// new empty one.
MenuRecordPtr groupForGroupTitle(const QString &title, MenuItemsPtr items);
// Convenience for building a group from a braced list: the array is made here and stored.
MenuRecordPtr groupForGroupTitle(const QString &title, MenuItems items);

// The radio set that rows of group index g belong to: the list itself for -1, the items of the group
// record at position g, or nullptr when g names no group record of the list.
const MenuItems *tickSetOf(const MenuItems &items, std::int64_t groupIndex);
// Writes a pick back: within the set of groupIndex, the picked record gets the tick, every other
// record loses it. Returns false (and changes nothing) when the set does not exist.
bool writePick(const MenuItems &items, std::int64_t groupIndex, const MenuRecord *picked);
// The position of the first ticked record of a group's set, 0 when none is ticked or the group does not
// exist. Group 0 reads the first record's items when it is a group, else the whole list; a group index
// at or past the end of the list, negative, or naming an item record reads 0.
std::size_t indexOfSelectedForGroup(const MenuItems &items, std::int64_t groupIndex);

} // namespace zv
