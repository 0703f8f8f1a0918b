/*
 * Counts seconds down in a dark panel centred in the view and runs a stored block at the end.
 * startTimer() records the start time, and each tick asks for the count left at the current clock
 * time instead of decrementing a number. The end is spread over event-loop turns: the view leaves
 * its parent, then the block runs. m_finishing tells that departure from a removal by others,
 * which cancels the countdown.
 */
#include "ui/alerts/TimerView.h"

#include "ui/base/RoundedPanel.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/base/PlainLabel.h"
#include "ui/base/TextMeasurer.h"

namespace zv {

namespace {

kit::PlainLabel *whiteLabel(QWidget *parent, int pixelSize, bool bold)
{
    auto *label = new kit::PlainLabel(parent);
    QFont font = kit::kitFont(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

TimerView *TimerView::view() { return new TimerView; }

TimerView::TimerView()
{
    m_contentView = new QWidget(this);
    m_contentView->resize(kPanelSize);
    // Created before the labels, because siblings stack in order of creation and the background
    // has to lie beneath the text.
    m_contentBGView = new kit::RoundedPanel(QColor(0, 0, 0, 153), 16, m_contentView); // black at alpha 0.6
    m_contentBGView->setGeometry(QRect(QPoint(0, 0), kPanelSize));
    m_timeLbl = whiteLabel(m_contentView, 96, true);
    m_timeLbl->setGeometry(0, 10, kPanelSize.width(), 120);
    m_alertLbl = whiteLabel(m_contentView, 14, false);
    m_alertLbl->setWordWrap(true);
    m_alertLbl->setGeometry(12, 132, kPanelSize.width() - 24, 38);
    resize(kPanelSize);
}

void TimerView::setAlertString(const QString &text)
{
    m_alertString = text;
    m_alertLbl->setText(text);
}

void TimerView::resizeEvent(QResizeEvent *event)
{
    centrePanel();
    QWidget::resizeEvent(event);
}

// Also run directly: a widget that is not shown yet gets its resize event only when it is shown.
void TimerView::centrePanel()
{
    // In a view of 640 by 480 the 240 by 180 panel lands at (200, 150).
    m_contentView->move((width() - kPanelSize.width()) / 2, (height() - kPanelSize.height()) / 2);
}

void TimerView::place(const QRectF &frame, const QRectF &container)
{
    setGeometry(kit::countdownFrame(frame, QSizeF(kPanelSize), container).toRect());
    centrePanel();
}

void TimerView::showInView(QWidget *view, const QRectF &frame)
{
    if (!view)
        return;
    place(frame, QRectF(view->rect()));
    // Reparenting hides a widget, so show() has to come after it.
    if (parentWidget() != view)
        setParent(view);
    show();
    raise();
}

void TimerView::updateFrame(const QRectF &frame)
{
    QRectF container;
    if (QWidget *parent = parentWidget())
        container = QRectF(parent->rect());
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        container = QRectF(screen->availableGeometry());
    place(frame, container);
}

void TimerView::startTimer()
{
    m_finishing = false;
    m_countdown.start(mainClock().now());
    // This first tick may already finish the count, and the repeating timer must not be started
    // after that.
    tick();
    if (m_finishing)
        return;
    m_timer.start(1.0, [this] { tick(); });
}

void TimerView::tick()
{
    const double now = mainClock().now();
    m_timeLbl->setText(QString::number(m_countdown.remaining(now)));
    if (!m_countdown.finished(now))
        return;
    // Stopped before the finish is queued, so that no later tick can queue it again.
    m_timer.stop();
    // Must be set before the view leaves its parent; event() would otherwise take the departure
    // for a cancellation and drop the block.
    m_finishing = true;
    Dispatch::after(0, this, [this] {
        // Out of the parent first; the block runs in a further turn, once the view is gone.
        setParent(nullptr);
        Dispatch::after(0, this, [this] {
            // The local copy keeps the block alive while it runs, even if the view is freed
            // meanwhile. A moved-from std::function has an unspecified value, hence the explicit
            // reset.
            const Hander hander = std::move(m_hander);
            m_hander = nullptr;
            deleteLater();
            if (hander)
                hander();
        });
    });
}

void TimerView::cancel()
{
    m_timer.stop();
    // The block is gone for good: another countdown on this view needs setHander() again.
    m_hander = nullptr;
}

void TimerView::removeFromSuperview()
{
    if (!m_finishing)
        cancel();
    setParent(nullptr);
    hide();
    deleteLater();
}

// Qt sends ParentChange once the new parent is in place, so parentWidget() already gives the new
// state here.
bool TimerView::event(QEvent *event)
{
    // Taken out of its parent by anyone before the count reached zero: the recording it counted down to
    // must not start.
    if (event->type() == QEvent::ParentChange && !parentWidget() && !m_finishing)
        cancel();
    return QWidget::event(event);
}

} // namespace zv
