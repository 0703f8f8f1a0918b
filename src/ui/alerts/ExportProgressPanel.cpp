/*
 * Shows a title and a progress bar in a fixed-size panel, which can float on its own or be laid
 * over another window as a sheet. A sheet is made of three parts: a veil child that swallows
 * input, the panel raised above it, and an event filter on the window that refuses closing and
 * repeats the placement when the window changes. m_sheetParent marks this state and is set and
 * cleared together with the veil and the filter.
 */
#include "ui/alerts/ExportProgressPanel.h"

#include <QCloseEvent>
#include <QPainter>
#include <QProgressBar>

#include "ui/alerts/ProgressTitle.h"
#include "ui/base/KitPalette.h"
#include "ui/base/PlainLabel.h"
#include "ui/base/TextMeasurer.h"

#include <cmath>

namespace zv {

namespace {

// Dims the window under a sheet and keeps its clicks and keys from it: a plain widget would pass what it
// ignores on to its parent, the window.
class SheetVeil final : public QWidget {
public:
    explicit SheetVeil(QWidget *window) : QWidget(window)
    {
        // Lets the veil hold the keyboard focus, so that keys end in its handlers below instead of
        // in a control of the window.
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 90)); }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent *event) override { event->accept(); }
};

} // namespace

ExportProgressPanel *ExportProgressPanel::panel() { return new ExportProgressPanel; }

ExportProgressPanel::ExportProgressPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setFixedSize(360, 92);
    m_titleLbl = new kit::PlainLabel(this);
    m_titleLbl->setFont(kit::kitFont(14));
    m_titleLbl->setGeometry(20, 16, width() - 40, 24);
    QPalette palette = m_titleLbl->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_titleLbl->setPalette(palette);

    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setGeometry(20, 52, width() - 40, 8);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setRange(0, kBarSteps);
    m_progressIndicator->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: rgba(255, 255, 255, 51); border: none; border-radius: 4px; }"
                       "QProgressBar::chunk { background-color: %1; border-radius: 4px; }")
            .arg(kit::kitColor(kit::kKitAccent).name()));
    // Needs both child widgets, since it writes the bar and the title; the title reads "(0%)"
    // until a text is set.
    setProgress(0);
    m_progressIndicator->setValue(0);
}

void ExportProgressPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kit::kitColor(kit::kKitPanelBackground));
}

void ExportProgressPanel::beginSheetModalForWindow(QWidget *window)
{
    // An earlier sheet ends first, so there is one veil and one filter at a time. A null window
    // therefore just ends the current sheet.
    endSheet();
    if (!window)
        return;
    m_sheetParent = window;
    m_veil = new SheetVeil(window);
    // Qt::Widget drops the tool-window flags and makes the panel a plain child, placed in the
    // window's coordinates. Reparenting also hides it, hence the show() below.
    setParent(window, Qt::Widget);
    window->installEventFilter(this);
    placeOnSheetParent();
    m_veil->show();
    show();
    raise();
    m_veil->setFocus(Qt::OtherFocusReason);
}

void ExportProgressPanel::endSheet()
{
    if (!m_sheetParent)
        return;
    // The panel itself stays a hidden child of the window; just the veil is deleted.
    m_sheetParent->removeEventFilter(this);
    delete m_veil;
    m_veil = nullptr;
    m_sheetParent = nullptr;
    hide();
}

void ExportProgressPanel::placeOnSheetParent()
{
    m_veil->setGeometry(m_sheetParent->rect());
    // In a window 1000 wide the 360 wide panel starts at x = 320.
    move((m_sheetParent->width() - width()) / 2, 0);
    // The veil is raised first and the panel second, which leaves the panel on top of both the
    // veil and the window's other children.
    m_veil->raise();
    raise();
}

bool ExportProgressPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sheetParent) {
        if (event->type() == QEvent::Close) {
            // The work behind the sheet goes on: the window stays until the sheet ends.
            event->ignore();
            // Returning true keeps the event from the window's own closeEvent(), and the ignored
            // event makes close() fail.
            return true;
        }
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            placeOnSheetParent();
    }
    return QWidget::eventFilter(watched, event);
}

void ExportProgressPanel::setTitleString(const QString &title)
{
    m_titleString = title;
    showTitle();
}

void ExportProgressPanel::setProgress(float progress)
{
    m_progress = kit::clampProgress(progress);
    // The bar is finer than the title: 0.4237 gives step 424 of 1000, while the title says 42%.
    m_progressIndicator->setValue(int(std::lround(double(m_progress) * kBarSteps)));
    showTitle();
}

void ExportProgressPanel::showTitle() { m_titleLbl->setText(kit::progressTitle(m_titleString, m_progress)); }

} // namespace zv
