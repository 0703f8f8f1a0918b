#include "ui/alerts/ErrorAlertView.h"

#include <algorithm>

#include <QFileInfo>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPushButton>

#include "platform/core/Strings.h"
#include "ui/base/KitPalette.h"
#include "ui/base/PlainLabel.h"
#include "ui/base/RoundedPanel.h"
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

constexpr QSize kButtonSize(160, 44);

} // namespace

ErrorAlertView *ErrorAlertView::view() { return new ErrorAlertView; }

ErrorAlertView::ErrorAlertView()
{
    QColor dim = kit::kitColor(kit::kKitPanelBackground);
    dim.setAlphaF(0.87f);
    m_bgView = new kit::RoundedPanel(dim, 0, this);
    m_contentCV = new kit::RoundedPanel(kit::kitColor("#1F1F1F"), 10, this);
    m_contentCV->resize(kCardSize);

    m_alertTitleLbl = new kit::PlainLabel(m_contentCV);
    m_alertTitleLbl->setWordWrap(true);
    m_alertTitleLbl->setAlignment(Qt::AlignCenter);
    m_alertTitleLbl->setFont(kit::kitFont(16));
    QPalette palette = m_alertTitleLbl->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_alertTitleLbl->setPalette(palette);
    m_retryBtn = new QPushButton(localized("Record again"), m_contentCV);
    styleButton(m_retryBtn, "#737373");
    m_saveBtn = new QPushButton(m_contentCV);
    layoutCardContent();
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
    layoutCardContent();
}

// The message and the two buttons follow the card's width: a card narrowed by a narrow window (a phone's
// picture) keeps its text and both buttons inside it, centred.
void ErrorAlertView::layoutCardContent()
{
    const int w = m_contentCV->width(), h = m_contentCV->height();
    const int gap = 20, margin = 16;
    m_alertTitleLbl->setGeometry(24, 24, std::max(0, w - 48), std::max(0, h - 48 - kButtonSize.height() - 16));
    const int buttonWidth = std::max(0, std::min(kButtonSize.width(), (w - 2 * margin - gap) / 2));
    const int left = (w - 2 * buttonWidth - gap) / 2;
    const int top = h - 24 - kButtonSize.height();
    m_retryBtn->setGeometry(left, top, buttonWidth, kButtonSize.height());
    m_saveBtn->setGeometry(left + buttonWidth + gap, top, buttonWidth, kButtonSize.height());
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
