/*
 * Builds a two-tab switch from plain child widgets and keeps its look in step with the selected
 * index. Construction creates both tabs, sizes them from their titles, then places the indicator,
 * because the indicator's position is computed from the finished tab geometry. Selecting a tab
 * moves the indicator and fades the two tabs, either at once or by animation. A click takes the
 * same path with animation and then reports the index through the callback.
 */
#include "app/SRMenuView.h"

#include "platform/core/Strings.h"
#include "ui/NSColor+HexString.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>

#include <cmath>

namespace zv {

namespace {
constexpr int kItemHeight = 26;
constexpr int kIndicatorWidth = 24;
constexpr int kIndicatorHeight = 4;
constexpr int kAnimationMs = 200;
} // namespace

SRMenuView::SRMenuView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SRMenuView"));
    // Takes the member pointers by reference and fills them in. The button is created after the
    // label, so it lies above it and receives clicks over the whole tab.
    auto makeItem = [this](QWidget *&item, QLabel *&label, QPushButton *&button, const char *title) {
        item = new QWidget(this);
        label = new QLabel(localized(title), item);
        QFont font = label->font();
        font.setPixelSize(16);
        font.setBold(true);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
        button = new QPushButton(item);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
        connect(button, &QPushButton::clicked, this, [this, button] { itemAction(button); });
        // A child widget has no opacity of its own, so the fading goes through this effect.
        // setAlpha casts the item's effect to this type without checking, so each tab must keep
        // one.
        auto *effect = new QGraphicsOpacityEffect(item);
        effect->setOpacity(1.0);
        item->setGraphicsEffect(effect);
    };
    makeItem(item01, titleLbl01, itemBtn01, "Video");
    makeItem(item02, titleLbl02, itemBtn02, "Audio");
    indicatorView = new QWidget(this);
    indicatorView->setObjectName(QStringLiteral("indicatorView"));
    indicatorView->setAttribute(Qt::WA_StyledBackground);
    indicatorView->setStyleSheet(QStringLiteral("#indicatorView { background: %1; border-radius: %2px; }")
                                     .arg(colorWithHexString(QStringLiteral("#3B99FC")).name())
                                     .arg(kIndicatorHeight / 2));
    indicatorView->setGeometry(0, kItemHeight + 4, kIndicatorWidth, kIndicatorHeight);
    layoutItems();
    setIndexOfSelected(0, false);
}

void SRMenuView::layoutItems()
{
    // Each tab is as wide as its title needs, so that a longer translation widens it.
    auto fit = [](QLabel *label) { return float(QFontMetrics(label->font()).horizontalAdvance(label->text())); };
    const float w1 = fit(titleLbl01);
    const float w2 = fit(titleLbl02);
    // With titles 45 and 48 pixels wide, the first tab spans x 0 to 44, the second starts at 55,
    // and the minimum size becomes 103 by 34.
    item01->setGeometry(0, item01->y(), int(std::ceil(w1)), kItemHeight);
    item02->setGeometry(item01->geometry().x() + item01->width() + 10, item02->y(), int(std::ceil(w2)), kItemHeight);
    for (QWidget *item : {item01, item02}) {
        for (QWidget *child : item->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(0, 0, item->width(), kItemHeight);
    }
    setMinimumSize(item02->geometry().right() + 1, kItemHeight + 4 + kIndicatorHeight);
}

void SRMenuView::setAlpha(QWidget *item, double alpha, bool animated)
{
    auto *effect = static_cast<QGraphicsOpacityEffect *>(item->graphicsEffect());
    // Records the target value at once, so alphaOf already gives the final alpha while an
    // animation is still running.
    item->setProperty("zvAlpha", alpha);
    if (!animated) {
        effect->setOpacity(alpha);
        return;
    }
    // No start value is set, so the fade begins from the opacity the tab has at that moment. The
    // animation deletes itself when it ends.
    auto *anim = new QPropertyAnimation(effect, "opacity", item);
    anim->setDuration(kAnimationMs);
    anim->setEndValue(alpha);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

double SRMenuView::alphaOf(const QWidget *item) { return item->property("zvAlpha").toDouble(); }

void SRMenuView::setIndexOfSelected(unsigned index, bool animated)
{
    m_index = index == 0 ? 0 : 1;
    QWidget *chosen = m_index == 0 ? item01 : item02;
    QWidget *other = m_index == 0 ? item02 : item01;
    // Centres the indicator under the tab: a tab at x 55 and 48 wide with the 24 wide indicator
    // gives 55 + 24 - 12 = 67.
    const QPoint target(qRound(chosen->x() + chosen->width() / 2.0 - indicatorView->width() / 2.0),
                        indicatorView->y());
    if (animated) {
        auto *anim = new QPropertyAnimation(indicatorView, "pos", indicatorView);
        anim->setDuration(kAnimationMs);
        anim->setEndValue(target);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        indicatorView->move(target);
    }
    setAlpha(chosen, 1.0, animated);
    setAlpha(other, 0.5, animated);
}

void SRMenuView::itemAction(QPushButton *sender)
{
    const unsigned index = sender == itemBtn02 ? 1 : 0;
    // The selection changes before the callback runs, so a handler that reads indexOfSelected gets
    // the new tab.
    setIndexOfSelected(index, true);
    if (menuHander)
        menuHander(index);
}

} // namespace zv
