/*
 * Builds the settings window at fixed pixel positions and passes the user's choices between its
 * widgets and the settings model. The constructor makes the widgets once. loadGeneralSettingViews
 * then fills them from the model, and runs again after a new folder is chosen, because the field
 * text and the folder menus are derived from the stored paths. A click on a folder button opens a
 * menu, whose pick either opens the stored folder or starts a dialog that writes to the model and
 * reloads. Pane changes, shows and hides go through setType, which also ends a running shortcut
 * edit.
 */
#include "services/settings/GeneralSettingWindow.h"

#include "services/settings/FolderDisplayText.h"
#include "services/settings/GeneralSettingMenu.h"
#include "services/status/OTStatusBar.h"
#include "engine/GeneralSettings.h"
#include "platform/core/Strings.h"
#include "ui/NSColor+HexString.h"
#include "ui/base/WindowPlacement.h"
#include "ui/menus/PopMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace zv {

namespace {

constexpr int kWidth = 560;
constexpr int kMenuHeight = 80;
constexpr int kGeneralHeight = 290;

// Style sheet text for a hex colour: "#1A1A1A" with alpha 0.87 becomes "rgba(26,26,26,0.87)".
QString css(const char *hex, double alpha = 1.0)
{
    const QColor c = colorWithHexString(QString::fromLatin1(hex));
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QLabel *label(QWidget *parent, const char *text = nullptr)
{
    auto *l = new QLabel(parent);
    // Folder names are shown through these labels, so a name that contains markup characters must
    // appear literally.
    l->setTextFormat(Qt::PlainText);
    // The transparent background is needed because a plate's style has no selector and so reaches
    // its children too.
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.87); background: transparent;"));
    if (text)
        l->setText(localized(text));
    return l;
}

QWidget *plate(QWidget *parent, const QString &style)
{
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(style);
    return w;
}

} // namespace

// Reuses the opacity effect if the widget already has one, so repeated calls only change its
// value. Otherwise it installs a new one, which the widget owns and which replaces an effect of
// another kind.
void setViewAlpha(QWidget *w, double alpha)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

double viewAlpha(const QWidget *w)
{
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(w->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

namespace {

} // namespace

GeneralSettingWindow *GeneralSettingWindow::window() { return window(AppContext::program()); }

GeneralSettingWindow *GeneralSettingWindow::window(const AppContext &context)
{
    // Lives until the process ends, like the settings model it edits; the first context makes it.
    static GeneralSettingWindow *shared = [&context] {
        // The callback below keeps a reference to the context, not a copy, so the context must
        // live as long as this window.
        auto *w = new GeneralSettingWindow(context.settings);
        // The status item holds the hot keys of a running screen recording only while the switch is on.
        w->m_shortcuts.switchChanged = [&context] { context.statusItem().updateShortCuts(); };
        return w;
    }();
    return shared;
}

// Keeps a reference to the settings model, which must outlive the window. The order in the body
// matters: the menu and both panes have to exist before the load calls fill them, and setType then
// touches all of them and sizes the window from the chosen pane.
GeneralSettingWindow::GeneralSettingWindow(GeneralSettings &settings)
    : QWidget(nullptr, Qt::Window), m_settings(settings), m_shortcuts(settings)
{
    setObjectName(QStringLiteral("GeneralSettingWindow"));
    // A subclass of QWidget does not paint a style sheet background without this attribute. The
    // style uses the object name as its selector, so it stays off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#GeneralSettingWindow { background: %1; }").arg(css("#3D3D3D")));
    // The default port does not block: open() returns at once and the chosen folder arrives later
    // through fileSelected. On cancel that signal is not sent, so the callback does not run, and
    // the dialog deletes itself either way.
    chooseFolder = [](QWidget *parent, const QString &start, std::function<void(const QString &)> chosen) {
        auto *dialog = new QFileDialog(parent, QString(), start);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &dir) { chosen(dir); });
        dialog->open();
    };
    openFolder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

    titleLbl = label(this);
    titleLbl->setAlignment(Qt::AlignCenter);
    menuView = plate(this, QStringLiteral("background: %1;").arg(css("#3D3D3D")));
    menuView->setGeometry(0, 0, kWidth, kMenuHeight);
    settingMenu = new GeneralSettingMenu(menuView);
    settingMenu->move(16, 8);
    titleLbl->setGeometry(80, 1, kWidth - 160, 20);
    // The title was created before menuView, which covers the same area, so it would be hidden
    // beneath it without this.
    titleLbl->raise();
    settingContentView = plate(this, QStringLiteral("background: %1;").arg(css("#2D2D2D")));
    buildGeneralPane();
    buildShortcutsPane();
    loadGeneralSettingViews();
    loadShortCutsSettingViews();
    setType(General);
    QPointer<GeneralSettingWindow> self(this);
    // The menu's index is used as the pane number unchanged, so the menu's order has to match the
    // Pane values, 0 for General and 1 for Shortcuts.
    settingMenu->hander = [self](GeneralSettingMenu *, int index) {
        if (self)
            self->setType(index, true);
    };
    qApp->installEventFilter(this);
}

GeneralSettingWindow::~GeneralSettingWindow()
{
    // qApp is null once the application object has been destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Creates the General pane's widgets and wires their signals. The description label and the check
// box get no geometry here, since their sizes depend on the localized text;
// loadGeneralSettingViews places them.
void GeneralSettingWindow::buildGeneralPane()
{
    generalSettingView = new QWidget(settingContentView);
    generalSettingView->setGeometry(0, 0, kWidth, kGeneralHeight);
    recodeTitlelbl = label(generalSettingView, "Record");
    recodeTitlelbl->setGeometry(24, 16, 200, 20);
    auto *recodeSepline = plate(generalSettingView, QStringLiteral("background: %1;").arg(css("#4C4A47")));
    recodeSepline->setGeometry(24, 42, kWidth - 48, 1);
    recodeDeslbl = label(generalSettingView, "Recording Setting");
    recodeDeslbl->setWordWrap(true);
    showTimerEnabledBtn = new QCheckBox(generalSettingView);
    showTimerEnabledBtn->setStyleSheet(QStringLiteral("QCheckBox { color: rgba(255,255,255,0.87); font: 12px 'Helvetica'; }"));
    // The new value is the opposite of the model's, not the state the click gave the box; the
    // setter then makes the box follow the model.
    connect(showTimerEnabledBtn, &QCheckBox::clicked, this, [this] { setShowTimerAnimated(!showTimerAnimated()); });
    fileTitleLbl = label(generalSettingView, "File");
    fileTitleLbl->setGeometry(24, 110, 200, 20);
    auto *fileSepline = plate(generalSettingView, QStringLiteral("background: %1;").arg(css("#4C4A47")));
    fileSepline->setGeometry(24, 136, kWidth - 48, 1);
    videoSaveTitleLbl = label(generalSettingView, "Save Video To");
    audioSaveTitleLbl = label(generalSettingView, "Save Audio To");
    const QString box = QStringLiteral("background: %1; border: 0.5px solid %2; border-radius: 4px;")
                            .arg(css("#1A1A1A"), css("#1A1A1A", 0.87));
    // The video row starts at 156 and the audio row at 204. Each box is 32 high, which leaves a
    // gap of 16 between them and ends the second at 236, inside the pane's 290.
    int y = 156;
    for (int which : {Video, Audio}) {
        QLabel *title = which == Video ? videoSaveTitleLbl : audioSaveTitleLbl;
        title->setGeometry(24, y + 6, 130, 20);
        QWidget *view = plate(generalSettingView, box);
        // The box is 376 wide and ends at 536, which keeps the 24 margin on the right. Inside it
        // the text spans 10 to 336 and the button 340 to 372, so a long path does not run under
        // the button.
        view->setGeometry(160, y, kWidth - 184, 32);
        auto *field = label(view);
        field->setGeometry(10, 0, view->width() - 50, 32);
        auto *btn = new QPushButton(QStringLiteral("▾"), view);
        btn->setGeometry(view->width() - 36, 2, 32, 28);
        btn->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"));
        connect(btn, &QPushButton::clicked, this, [this, which] { folderButtonAction(which); });
        (which == Video ? videoSavedView : audioSavedView) = view;
        (which == Video ? videoSavedField : audioSavedField) = field;
        (which == Video ? videoSavedBtn : audioSavedBtn) = btn;
        y += 48;
    }
}

// Refreshes the pane from the model and replaces both folder menus. It can be called repeatedly,
// but only after buildGeneralPane.
void GeneralSettingWindow::loadGeneralSettingViews()
{
    // The description and the check box form one row, 16 apart, centred in the pane.
    showTimerEnabledBtn->setText(localized("Countdown for 3 secs before recording"));
    const QSize fit = showTimerEnabledBtn->sizeHint().boundedTo(QSize(250, 42));
    const QRect desc = recodeDeslbl->fontMetrics().boundingRect(QRect(0, 0, 180, 1000), Qt::TextWordWrap,
                                                                  recodeDeslbl->text());
    // With a description 120 wide and a check box hint of 250, the row starts at (560 - 386) / 2 =
    // 87 and the box at 87 + 120 + 16 = 223. The extra 20 given to the box's width below is not
    // counted in the centring.
    const int rowX = (kWidth - (desc.width() + 16 + fit.width())) / 2;
    recodeDeslbl->setGeometry(rowX, 60, desc.width(), std::max(desc.height(), 20));
    // QRect::right() is left + width - 1, hence the + 1 before the gap.
    showTimerEnabledBtn->setGeometry(recodeDeslbl->geometry().right() + 1 + 16, 58, fit.width() + 20, fit.height() + 5);
    // The setter is used to update the check box; it also writes the same value back to the model.
    setShowTimerAnimated(m_settings.showTimerAnimated());

    QPointer<GeneralSettingWindow> self(this);
    for (int which : {Video, Audio}) {
        const QString folder = which == Video ? m_settings.defaultVideoPath() : m_settings.defaultAudioPath();
        const QString shown = folderDisplayText(folder, QDir::homePath());
        (which == Video ? videoSavedField : audioSavedField)->setText(shown);
        auto &menu = which == Video ? videoSavedPathPopMenu : audioSavedPathPopMenu;
        // Deletion is deferred because this can run inside the old menu's own callback, when a
        // chooseFolder port answers at once. Destroying the menu there would destroy the function
        // being executed.
        if (menu)
            menu.release()->deleteLater(); // an open menu closes by itself on the next outside click
        menu = PopMenu::menu();
        menu->setItems({itemForTitle(shown, true), itemForTitle(localized("Other..."), false)});
        menu->complention = [self, which](PopMenu *, std::int64_t, const QString &title) {
            if (self)
                self->folderMenuPicked(which, title);
        };
        // Undoes what folderButtonAction did to the row when it opened the menu.
        menu->hiddenHander = [self, which](PopMenu *) {
            if (!self)
                return;
            (which == Video ? self->videoSavedBtn : self->audioSavedBtn)->setEnabled(true);
            setViewAlpha(which == Video ? self->videoSavedView : self->audioSavedView, 1.0);
        };
    }
}

bool GeneralSettingWindow::showTimerAnimated() const { return m_settings.showTimerAnimated(); }

// Stores the value first, then updates the box. setChecked does not emit clicked, so this does not
// call itself again through the connection.
void GeneralSettingWindow::setShowTimerAnimated(bool on)
{
    m_settings.setShowTimerAnimated(on);
    showTimerEnabledBtn->setChecked(on);
}

// Toggles the row's folder menu. While it is open the button is disabled and the box drawn at half
// opacity; both are restored by the menu's hiddenHander or by the branch for a visible menu. Since
// a disabled button sends no clicks, that branch serves direct calls such as
// videoSavedPathSelected. The menus must already have been made by loadGeneralSettingViews.
void GeneralSettingWindow::folderButtonAction(int which)
{
    PopMenu *menu = (which == Video ? videoSavedPathPopMenu : audioSavedPathPopMenu).get();
    QPushButton *btn = which == Video ? videoSavedBtn : audioSavedBtn;
    QWidget *view = which == Video ? videoSavedView : audioSavedView;
    if (menu->isVisible()) {
        menu->setIsVisible(false);
        btn->setEnabled(true);
        setViewAlpha(view, 1.0);
        return;
    }
    menu->setEditEnable(true);
    menu->setNeedCover(false);
    menu->showInView(view);
    btn->setEnabled(false);
    setViewAlpha(view, 0.5);
}

void GeneralSettingWindow::folderMenuPicked(int which, const QString &title)
{
    PopMenu *menu = (which == Video ? videoSavedPathPopMenu : audioSavedPathPopMenu).get();
    if (menu)
        menu->hidden();
    // The path is read from the model because the row's title is text prepared for display by
    // folderDisplayText and need not be a usable path.
    const QString current = which == Video ? m_settings.defaultVideoPath() : m_settings.defaultAudioPath();
    if (title == localized("Other...")) {
        // The answer may come long after this call returns, when the window could already be gone.
        QPointer<GeneralSettingWindow> self(this);
        chooseFolder(this, current, [self, which](const QString &chosen) {
            if (!self)
                return;
            if (which == Video)
                self->m_settings.setDefaultVideoPath(chosen);
            else
                self->m_settings.setDefaultAudioPath(chosen);
            self->loadGeneralSettingViews();
        });
        return;
    }
    // A stored folder that no longer exists is not opened, and the pick then has no further
    // effect.
    if (QDir(current).exists())
        openFolder(current);
}

// Switches the pane. m_type must be set before applyPaneHeight, which reads it to choose the
// height. The last two calls end a shortcut edit, so a capture does not go on after its pane is
// left.
void GeneralSettingWindow::setType(int pane, bool animated)
{
    m_type = pane;
    settingMenu->setType(pane);
    titleLbl->setText(settingMenu->titles().value(pane));
    generalSettingView->setVisible(pane == General);
    shortCutSettingView->setVisible(pane == Shortcuts);
    applyPaneHeight(animated);
    setIsModifyStopShortCut(false);
    setIsModifyPausingShortCut(false);
}

void GeneralSettingWindow::applyPaneHeight(bool)
{
    // The top edge stays where it is: a widget's geometry is anchored at its top-left corner.
    const QWidget *pane = m_type == Shortcuts ? shortCutSettingView : generalSettingView;
    // For the General pane the window becomes 80 + 290 = 370 high. The fixed size set below also
    // stops the user from resizing it.
    const int paneHeight = pane ? pane->height() : kGeneralHeight;
    settingContentView->setGeometry(0, kMenuHeight, kWidth, paneHeight);
    setFixedSize(kWidth, kMenuHeight + paneHeight);
}

void GeneralSettingWindow::setVisible(bool visible)
{
    // Done before the window is shown, so that it is placed and appears with the General pane's
    // size. On a hide it ends a running key capture.
    setType(General);
    // The first time, in the middle of the screen the user works on (else the window manager's corner).
    if (visible)
        kit::placeNewWindow(this, QCursor::pos());
    QWidget::setVisible(visible);
}

void GeneralSettingWindow::orderFront()
{
    raise();
    activateWindow();
}

void GeneralSettingWindow::setLevel(int level)
{
    m_level = level;
    // Changing a window flag hides the window, so its visibility is read first and restored
    // afterwards. Restoring it goes through setVisible, which returns the window to the General
    // pane.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, level == 24);
    if (wasVisible)
        show();
}

// The owner is only watched, not owned. A null owner clears the handler, even if one was passed.
void GeneralSettingWindow::setDisapperHander(const QObject *owner, DisapperHander hander)
{
    m_owner = owner;
    m_disapperHander = owner ? std::move(hander) : DisapperHander();
}

void GeneralSettingWindow::closeEvent(QCloseEvent *event)
{
    // Refusing the event keeps Qt from closing the window itself; it is hidden through setVisible
    // instead and can be shown again.
    event->ignore();
    setIsVisible(false);
    if (!m_owner)
        m_disapperHander = nullptr; // its owner is gone
    // Runs a copy, since the handler may call setDisapperHander and replace the stored function
    // while it is executing. The stored one is kept for the next close.
    if (DisapperHander run = m_disapperHander)
        run(this);
}

} // namespace zv
