// QNMoveView: the move rule in the y-up frame, and dragging through the application's mouse events.
#include "services/status/QNMoveView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace zv;

TEST(QNMoveView, MovesAsFarAsItsBoundsAllowAndAnswersTheRest)
{
    struct Case {
        QRectF frame;
        QPointF offset;
        QRectF moved;
        QPointF rest;
    };
    const QRectF bounds(0, 0, 100, 100);
    const Case cases[] = {
        {{90, 10, 20, 20}, {5, -20}, {80, 0, 20, 20}, {15, -10}}, // starts outside on the right
        {{10, 10, 20, 20}, {30, 40}, {40, 50, 20, 20}, {0, 0}},   // inside: all of it
        {{0, 80, 20, 20}, {-7, 9}, {0, 80, 20, 20}, {-7, 9}},     // in the corner: none of it
    };
    for (const Case &c : cases) {
        const auto [moved, rest] = QNMoveView::movedFrame(c.frame, c.offset, bounds);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(rest, c.rest);
    }

    QWidget parent;
    parent.resize(100, 100);
    QNMoveView view(&parent);
    view.setFrame({90, 10, 20, 20});
    EXPECT_EQ(view.geometry(), QRect(90, 70, 20, 20)); // y-up bottom 10 is y-down top 70
    view.setVisableRect(bounds);
    QRectF reported;
    view.moveHander = [&](QNMoveView *, const QRectF &frame) { reported = frame; };
    EXPECT_EQ(view.move({5, -20}), QPointF(15, -10));
    EXPECT_EQ(view.frame(), QRectF(80, 0, 20, 20));
    EXPECT_EQ(reported, QRectF(80, 0, 20, 20));
}

namespace {

void send(QWidget *target, QEvent::Type type, QPoint local, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(QNMoveView, DragsOnlyWhileMovingIsOnAndThenKeepsTheClicksToItself)
{
    QWidget parent;
    parent.resize(200, 200);
    QNMoveView view(&parent);
    view.setFrame({20, 20, 60, 40});
    view.setVisableRect({0, 0, 200, 200});
    auto *button = new QPushButton(&view);
    button->setGeometry(10, 10, 40, 20);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    parent.show();

    // Off (as in the status item): the button gets its click and the view stays.
    send(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    send(button, QEvent::MouseMove, {25, 15}, Qt::LeftButton);
    send(button, QEvent::MouseButtonRelease, {25, 15}, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(view.frame(), QRectF(20, 20, 60, 40));

    // On: the drag moves the view by the pointer's travel (right 20, down 10 = y-up -10).
    view.setMoveEnable(true);
    send(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    send(button, QEvent::MouseMove, {25, 15}, Qt::LeftButton);
    EXPECT_EQ(view.frame(), QRectF(40, 10, 60, 40));
    send(button, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton); // the button moved with the view
    EXPECT_EQ(view.frame(), QRectF(40, 10, 60, 40));
    EXPECT_EQ(clicks, 1);
}
