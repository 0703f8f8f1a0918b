/*
 * Listens to the events of the whole application for its pop-up and funnels three triggers, an
 * outside click, Escape and loss of application focus, into fire(). Clicks pass a visibility test,
 * a duplicate test and a hit test in that order.
 */
#include "ui/base/OutsideClickWatcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace zv::kit {

OutsideClickWatcher::OutsideClickWatcher(QWidget *popup, std::function<void()> onOutside, QEvent::Type button)
    : QObject(popup), m_popup(popup), m_onOutside(std::move(onOutside)), m_button(button)
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            fire();
    });
}

OutsideClickWatcher::~OutsideClickWatcher()
{
    // The application object may already be gone when a late pop-up is destroyed at exit.
    if (qApp)
        qApp->removeEventFilter(this);
}

void OutsideClickWatcher::fire()
{
    // Visibility is tested again here because the focus trigger arrives without any test of its
    // own.
    if (m_popup->isVisible() && m_onOutside)
        m_onOutside();
}

bool OutsideClickWatcher::isInsidePopupOrIgnored(QObject *receiver, const QPointF &globalPos) const
{
    QWidget *target = nullptr;
    if (auto *window = qobject_cast<QWindow *>(receiver)) {
        // The window gets a click before its widgets do, so this first copy has to be judged by
        // window handle.
        if (window == m_popup->windowHandle())
            return true;
        // The window of a widget tree: the widget under the pointer decides.
        target = QApplication::widgetAt(globalPos.toPoint());
        if (!target)
            return false;
    } else {
        target = qobject_cast<QWidget *>(receiver);
        if (!target)
            return true; // not a click on any window of ours
    }
    if (target->window() == m_popup)
        return true;
    // The ignored widget's children count as part of it; once it is freed the pointer reads null
    // and nothing is ignored.
    return m_ignored && (target == m_ignored || m_ignored->isAncestorOf(target));
}

bool OutsideClickWatcher::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == m_button) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_popup->isVisible())
            return false;
        // A zero time stamp identifies no click, so such events are never treated as copies.
        if (type == m_lastType && mouse->timestamp() == m_lastTimestamp && m_lastTimestamp != 0)
            return false;
        m_lastType = type;
        m_lastTimestamp = mouse->timestamp();
        if (!isInsidePopupOrIgnored(watched, mouse->globalPosition()))
            fire();
        return false;
    }
    if (type == QEvent::KeyPress && m_escape && m_popup->isVisible()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && (watched->isWidgetType() || qobject_cast<QWindow *>(watched))) {
            fire();
            return true;
        }
    }
    return false;
}

} // namespace zv::kit
