/*
 * Builds the prompt's labels and buttons once, then stacks them from the top down and takes the
 * height from the wrapped text, again for each new message. Showing it as a sheet freezes the
 * parent's size and puts an event filter on it. Both buttons and the link end in answer(), which
 * undoes that and runs the two callbacks, so setClickHandle has to come before the user can
 * answer.
 */
#include "player/PromptAlertWindow.h"

#include "platform/core/Strings.h"
#include "ui/NSColor+HexString.h"
#include "ui/base/KitImages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace zv {

namespace {
constexpr int kMargin = 18;
constexpr int kTextX = 84;
constexpr int kTitleTop = 18;
} // namespace

int PromptAlertWindow::heightForDescriptionBottom(int descBottom)
{
    return std::max(kMinHeight, descBottom + 50);
}

PromptAlertWindow *PromptAlertWindow::window()
{
    // The caller does not own the result: answer() frees it through deleteLater, and closing it
    // frees it too.
    return new PromptAlertWindow();
}

PromptAlertWindow::PromptAlertWindow()
{
    setWindowFlags(Qt::Sheet | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("zv--PromptAlertWindow { background: #2B2B2B; border-radius: 4px; }"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    m_iconIV = new QLabel(this);
    m_iconIV->setGeometry(kMargin, kTitleTop, 48, 48);
    QIcon icon = QApplication::windowIcon();
    m_iconIV->setPixmap(icon.isNull() ? kit::kitPixmap(QStringLiteral("app_icon"), QSize(48, 48), devicePixelRatioF())
                                      : icon.pixmap(48, 48));

    m_alertLbl = new QLabel(this);
    m_alertLbl->setWordWrap(true);
    m_descLbl = new QLabel(this);
    m_descLbl->setWordWrap(true);
    m_descLbl->setTextFormat(Qt::RichText);
    connect(m_descLbl, &QLabel::linkActivated, this, [this] { goPreferences(); });

    m_cancelBtn = new QPushButton(this);
    m_noPromptBtn = new QPushButton(this);
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { cancelAction(); });
    connect(m_noPromptBtn, &QPushButton::clicked, this, [this] { noPromptAction(); });
    resize(kWidth, kMinHeight);
    layoutContents();
}

void PromptAlertWindow::setMessageText(const QString &text)
{
    m_alertLbl->setText(text);
    layoutContents();
}

void PromptAlertWindow::layoutContents()
{
    // At the fixed width this is 420 - 84 - 18 = 318, the wrapping width of both labels.
    const int available = width() - kTextX - kMargin;
    QFont titleFont = font();
    titleFont.setPointSize(17);
    m_alertLbl->setFont(titleFont);
    // An empty message falls back to the default one, so the constructor can lay out before
    // setMessageText is called.
    if (m_alertLbl->text().isEmpty())
        m_alertLbl->setText(localized("The video has been saved to the default folder location"));
    m_alertLbl->setGeometry(kTextX, kTitleTop, available, m_alertLbl->heightForWidth(available));

    // The link word is looked up on its own, so a translation keeps it underlined wherever it falls.
    const QString description = localized("Go preferences to check and modify the default storage folder location");
    const QString word = localized("preferences");
    QString html = description.toHtmlEscaped();
    // The position counts characters of the unescaped text, so the three pieces are cut first and
    // escaped one by one. If a translation lacks the word, the position is -1 and the description
    // is shown without a link.
    const qsizetype at = description.indexOf(word);
    if (at >= 0) {
        const QString link = QStringLiteral("<a href=\"preferences\" style=\"color:%1; text-decoration:underline;\">%2</a>")
                                 .arg(colorWithHexString(QStringLiteral("#3B99FC")).name(), word.toHtmlEscaped());
        html = description.left(at).toHtmlEscaped() + link + description.mid(at + word.size()).toHtmlEscaped();
    }
    m_descLbl->setText(html);
    // QRect's bottom() is the last row inside, so 1 is added to reach the edge before the gap of
    // 10.
    const int descTop = m_alertLbl->geometry().bottom() + 1 + 10;
    m_descLbl->setGeometry(kTextX, descTop, available, m_descLbl->heightForWidth(available));

    // The bottom passed in already includes 36 of space: text ending at 100 gives 136, and the
    // height becomes 186. Text ending at 40 gives 126, which the minimum raises to 140.
    const int height = heightForDescriptionBottom(m_descLbl->geometry().bottom() + 1 + 36);
    resize(width(), height);

    m_cancelBtn->setText(localized("Show in File Manager"));
    m_cancelBtn->adjustSize();
    m_noPromptBtn->setText(localized("No prompt any more"));
    m_noPromptBtn->adjustSize();
    const int buttonsY = height - 12 - m_cancelBtn->height();
    m_cancelBtn->move(width() - kMargin - m_cancelBtn->width(), buttonsY);
    m_noPromptBtn->move(m_cancelBtn->x() - 5 - m_noPromptBtn->width(), buttonsY);
}

void PromptAlertWindow::placeOnParent()
{
    if (!m_sheetWindow)
        return;
    const QRect parent = m_sheetWindow->geometry();
    move(parent.center().x() - width() / 2, parent.top());
}

void PromptAlertWindow::beginSheetModalForWindow(QWidget *parent, std::function<void(int)> completionHandler)
{
    m_sheetWindow = parent;
    m_completion = std::move(completionHandler);
    if (parent) {
        // The flags are passed again because setParent without them would turn the prompt into a
        // plain child widget. Reparenting also hides it, so show() has to come later.
        setParent(parent, windowFlags());
        // Both limits are read before setFixedSize overwrites them; answer() puts them back.
        m_parentMin = parent->minimumSize();
        m_parentMax = parent->maximumSize();
        parent->setFixedSize(parent->size());
        parent->installEventFilter(this);
    }
    setWindowModality(Qt::WindowModal);
    placeOnParent();
    show();
    raise();
}

bool PromptAlertWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sheetWindow && !m_answered) {
        switch (event->type()) {
        case QEvent::Close:
            // Returning true keeps the event from the parent's own closeEvent, and ignoring it
            // tells Qt that the close was refused.
            event->ignore();
            return true;
        case QEvent::WindowStateChange:
            if (m_sheetWindow->isMinimized())
                m_sheetWindow->setWindowState(m_sheetWindow->windowState() & ~Qt::WindowMinimized);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            placeOnParent();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PromptAlertWindow::answer(int code)
{
    // A second click before the deferred deletion is dropped, so the callbacks run at most once.
    if (m_answered)
        return;
    m_answered = true;
    // The parent may be gone by now; the QPointer is then null and there is nothing to restore.
    if (m_sheetWindow) {
        m_sheetWindow->removeEventFilter(this);
        m_sheetWindow->setMinimumSize(m_parentMin);
        m_sheetWindow->setMaximumSize(m_parentMax);
    }
    hide();
    if (m_completion)
        m_completion(code);
    // The handler is moved to a local, so its call does not rely on the prompt still being there.
    // It runs after the completion handler, with the parent already resizable again.
    auto handle = std::move(m_clickHandle);
    deleteLater();
    if (handle)
        handle(code);
}

} // namespace zv
