/*
 * Draws a row of clickable items and marks the selected one. A click runs from an item's button
 * through the item's hander to the menu's itemAction(), which marks the item with setType() and
 * then calls the menu's own hander with the index. The constructor makes the item views first,
 * because setItemsInfo() and setType() work only on views that already exist.
 */
#include "services/settings/GeneralSettingMenu.h"

#include "platform/core/Strings.h"
#include "ui/base/KitImages.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>

#include <algorithm>

namespace zv {

namespace {
constexpr int kItemHeight = 64;
}

GeneralSettingMenuItem::GeneralSettingMenuItem(QWidget *parent) : QWidget(parent)
{
    resize(64, kItemHeight);
    menuItemIV = new QLabel(this);
    menuItemIV->setAlignment(Qt::AlignCenter);
    menuItemLbl = new QLabel(this);
    menuItemLbl->setAlignment(Qt::AlignCenter);
    menuItemLbl->setTextFormat(Qt::PlainText);
    menuItemLbl->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.87); font-size: 12px;"));
    // Created last, so it lies above the icon and the title; resizeEvent() stretches it over the
    // whole item, which makes every point of it clickable.
    menuItemBtn = new QPushButton(this);
    menuItemBtn->setFlat(true);
    menuItemBtn->setFocusPolicy(Qt::NoFocus);
    menuItemBtn->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(menuItemBtn, &QPushButton::clicked, this, [this] { itemAction(); });
}

void GeneralSettingMenuItem::setImageName(const QString &name)
{
    m_imageName = name;
    menuItemIV->setPixmap(name.isEmpty() ? QPixmap() : kit::kitPixmap(name, QSize(24, 24), devicePixelRatioF()));
}

void GeneralSettingMenuItem::setTitle(const QString &title)
{
    // A null title is stored as an empty string that is not null.
    m_title = title.isNull() ? QString(QLatin1String("")) : title;
    menuItemLbl->setText(m_title);
}

// selected() changes at once, while the background follows over 200 ms, starting from the alpha
// reached so far. The animation is a child of the item and deletes itself when it stops;
// m_backgroundAlpha keeps the last value for paintEvent().
void GeneralSettingMenuItem::setSelected(bool selected)
{
    m_selected = selected;
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(200);
    fade->setStartValue(m_backgroundAlpha);
    fade->setEndValue(selected ? 0.1 : 0.0);
    QPointer<GeneralSettingMenuItem> self(this);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_backgroundAlpha = v.toReal();
        update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

float GeneralSettingMenuItem::minWidth() const
{
    return std::max(64.0f, float(menuItemLbl->fontMetrics().horizontalAdvance(m_title)));
}

void GeneralSettingMenuItem::itemAction()
{
    if (hander)
        hander(this);
}

void GeneralSettingMenuItem::resizeEvent(QResizeEvent *)
{
    menuItemIV->setGeometry(0, 8, width(), 28);
    menuItemLbl->setGeometry(0, 40, width(), 18);
    menuItemBtn->setGeometry(rect());
}

void GeneralSettingMenuItem::paintEvent(QPaintEvent *)
{
    if (m_backgroundAlpha <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, float(m_backgroundAlpha)));
    p.drawRoundedRect(rect(), 4, 4);
}

GeneralSettingMenu::GeneralSettingMenu(QWidget *parent) : QWidget(parent)
{
    resize(kItemCount * 64, kItemHeight);
    for (int i = 0; i < kItemCount; ++i)
        itemViews << new GeneralSettingMenuItem(this);
    setItemsInfo(defaultItemsInfo());
    setType(0);
}

QList<QVariantMap> GeneralSettingMenu::defaultItemsInfo()
{
    return {{{QStringLiteral("imageName"), QStringLiteral("set_ic_general.pdf")},
             {QStringLiteral("title"), localized("General")}},
            {{QStringLiteral("imageName"), QStringLiteral("set_ic_shortcuts.pdf")},
             {QStringLiteral("title"), localized("Shortcuts")}}};
}

void GeneralSettingMenu::setItemsInfo(const QList<QVariantMap> &info)
{
    m_itemsInfo = info;
    QPointer<GeneralSettingMenu> self(this);
    // The nine views are reused for each list: views past the end of info are hidden, and entries
    // past the ninth are ignored.
    for (int i = 0; i < itemViews.size(); ++i) {
        GeneralSettingMenuItem *item = itemViews[i];
        if (i < info.size()) {
            item->setImageName(info[i].value(QStringLiteral("imageName")).toString());
            item->setTitle(info[i].value(QStringLiteral("title")).toString());
            item->show();
        } else {
            item->hide();
        }
        // The QPointer turns null when the menu is destroyed, so a copy of this handler that
        // outlives the menu does nothing.
        item->hander = [self](GeneralSettingMenuItem *clicked) {
            if (self)
                self->itemAction(clicked);
        };
    }
    // Every view, hidden ones too, gets the width of the widest title, at least 64. With titles 50
    // and 80 wide and the first item at 0, the items start at 0, 80, 160 and so on.
    float common = 64;
    for (const GeneralSettingMenuItem *item : itemViews)
        common = std::max(common, item->minWidth());
    int x = itemViews.isEmpty() ? 0 : itemViews.first()->x();
    for (GeneralSettingMenuItem *item : itemViews) {
        item->setGeometry(x, item->y(), int(common), item->height());
        x += int(common);
    }
}

void GeneralSettingMenu::setType(int type)
{
    m_type = type;
    // Only items whose mark changes are touched, so choosing the current item again starts no new
    // fade. An index outside the row, such as -1, unmarks them all.
    for (int i = 0; i < itemViews.size(); ++i)
        if (itemViews[i]->selected() != (i == type))
            itemViews[i]->setSelected(i == type);
}

void GeneralSettingMenu::itemAction(GeneralSettingMenuItem *item)
{
    const int index = int(itemViews.indexOf(item));
    // Marked before hander runs, so the handler already sees the new type().
    setType(index);
    if (hander)
        hander(this, index);
}

QStringList GeneralSettingMenu::titles() const
{
    QStringList t;
    for (const QVariantMap &m : defaultItemsInfo())
        t << m.value(QStringLiteral("title")).toString();
    return t;
}

} // namespace zv
