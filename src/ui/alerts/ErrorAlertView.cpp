#include "ui/alerts/ErrorAlertView.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "platform/core/Strings.h"
#include "ui/base/KitPalette.h"
#include "ui/base/PlainLabel.h"
#include "ui/base/TextMeasurer.h"

namespace zv {

namespace {

// The buttons' face: "苹方-简 常规体" where installed, else the kit face, at 18.
QFont buttonFont()
{
    static const QString pingFang = QString::fromUtf8("苹方-简 常规体");
    if (QFontDatabase::hasFamily(pingFang)) {
        QFont font(pingFang);
        font.setPixelSize(18);
        return font;
    }
    return kit::kitFont(18);
}

void styleButton(QPushButton *button, const char *background)
{
    button->setFont(buttonFont());
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: #FFFFFF; border: none;"
                                         " border-radius: 10px; }"
                                         "QPushButton:pressed { background-color: %2; }")
                              .arg(kit::kitColor(background).name(), kit::kitColor(background).darker(120).name()));
}

// A plain view that fills itself with one colour, with an optional corner radius.
class Fill final : public QWidget {
public:
    Fill(QColor color, qreal radius, QWidget *parent) : QWidget(parent), m_color(color), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(path, m_color);
    }

private:
    QColor m_color;
    qreal m_radius;
};

constexpr QSize kButtonSize(160, 44);

} // namespace

ErrorAlertView *ErrorAlertView::view() { return new ErrorAlertView; }

ErrorAlertView::ErrorAlertView()
{
    QColor dim = kit::kitColor(kit::kKitPanelBackground);
    dim.setAlphaF(0.87f);
    m_bgView = new Fill(dim, 0, this);
    m_contentCV = new Fill(kit::kitColor("#1F1F1F"), 10, this);
    m_contentCV->resize(kCardSize);

    m_alertTitleLbl = new kit::PlainLabel(m_contentCV);
    m_alertTitleLbl->setWordWrap(true);
    m_alertTitleLbl->setAlignment(Qt::AlignCenter);
    m_alertTitleLbl->setFont(kit::kitFont(16));
    QPalette palette = m_alertTitleLbl->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_alertTitleLbl->setPalette(palette);
    m_alertTitleLbl->setGeometry(24, 24, kCardSize.width() - 48, kCardSize.height() - 48 - kButtonSize.height() - 16);

    const int gap = 20;
    const int left = (kCardSize.width() - 2 * kButtonSize.width() - gap) / 2;
    const int top = kCardSize.height() - 24 - kButtonSize.height();
    m_retryBtn = new QPushButton(localized("Record again"), m_contentCV);
    styleButton(m_retryBtn, "#737373");
    m_retryBtn->setGeometry(QRect(QPoint(left, top), kButtonSize));
    m_saveBtn = new QPushButton(m_contentCV);
    m_saveBtn->setGeometry(QRect(QPoint(left + kButtonSize.width() + gap, top), kButtonSize));
    connect(m_retryBtn, &QPushButton::clicked, this, &ErrorAlertView::retryAction);
    connect(m_saveBtn, &QPushButton::clicked, this, &ErrorAlertView::saveAction);

    m_initSize = QSizeF(m_contentCV->size());
    setSupportSave(false);
}

void ErrorAlertView::setAlertTitle(const QString &title)
{
    m_alertTitle = title;
    m_alertTitleLbl->setText(title);
}

void ErrorAlertView::setFileURL(const QUrl &url)
{
    m_fileURL = url;
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    setSupportSave(!path.isEmpty() && QFileInfo::exists(path));
}

void ErrorAlertView::setSupportSave(bool supportSave)
{
    m_supportSave = supportSave;
    m_saveBtn->setText(supportSave ? localized("Save") : localized("Done"));
    // A red deep enough for its white title to read (5.1:1).
    styleButton(m_saveBtn, "#CC3333");
}

void ErrorAlertView::showInView(QWidget *view)
{
    if (!view) {
        resize(0, 0);
        return;
    }
    if (m_container)
        m_container->removeEventFilter(this);
    m_container = view;
    setParent(view);
    setGeometry(view->rect());
    layoutCard();
    view->installEventFilter(this); // cover the view at every size it takes
    show();
    raise();
}

bool ErrorAlertView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_container && event->type() == QEvent::Resize && parentWidget() == m_container) {
        setGeometry(m_container->rect());
        layoutCard();
    }
    return QWidget::eventFilter(watched, event);
}

void ErrorAlertView::resizeEvent(QResizeEvent *event)
{
    layoutCard();
    QWidget::resizeEvent(event);
}

void ErrorAlertView::layoutCard()
{
    m_bgView->setGeometry(rect());
    m_contentCV->setGeometry(kit::errorCardFrame(QRectF(rect()), m_initSize).toRect());
}

void ErrorAlertView::retryAction() { press(ErrorAlertActionRetry); }

void ErrorAlertView::saveAction() { press(kit::errorSecondAction(m_supportSave)); }

void ErrorAlertView::press(ErrorAlertAction action)
{
    // One answer per overlay, even for a double click that lands before the overlay is gone.
    if (m_pressed)
        return;
    m_pressed = true;
    QPointer<ErrorAlertView> self(this);
    if (m_hander) {
        // A copy: the block may free the window and this overlay with it.
        const Hander hander = m_hander;
        hander(action);
    }
    if (self)
        self->hidden();
}

void ErrorAlertView::hidden()
{
    if (m_container)
        m_container->removeEventFilter(this);
    m_container = nullptr;
    hide();
    deleteLater();
}

// Clicks on the dimmed background or the card stop here, so that nothing underneath reacts.
void ErrorAlertView::mousePressEvent(QMouseEvent *event) { event->accept(); }
void ErrorAlertView::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void ErrorAlertView::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

} // namespace zv
