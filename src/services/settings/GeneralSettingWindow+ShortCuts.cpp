// The Shortcuts pane of the settings window: its views, the shortcut switch, the two fields with their
// undo and delete buttons, the reset, and the key capture.
#include "services/settings/GeneralSettingWindow.h"

#include "services/settings/ShortcutCapture.h"
#include "engine/GeneralSettings.h"
#include "platform/core/Strings.h"
#include "ui/NSColor+HexString.h"
#include "ui/alerts/AlertWindow.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace zv {

namespace {

constexpr int kWidth = 560;
constexpr int kHeadingHeight = 56;
constexpr int kContentHeight = 180;

QLabel *label(QWidget *parent, const char *text)
{
    auto *l = new QLabel(localized(text), parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.87); background: transparent;"));
    return l;
}

QPushButton *smallButton(QWidget *parent, const QString &glyph)
{
    auto *b = new QPushButton(glyph, parent);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,0.87); background: transparent; border: none; }"));
    return b;
}

} // namespace

// Creates the pane's widgets and connects them. The rows get their positions and contents in
// loadShortCutsSettingViews(), which reads these widgets and so has to run afterwards.
void GeneralSettingWindow::buildShortcutsPane()
{
    using A = ShortcutsPaneModel::Action;
    shortCutSettingView = new QWidget(settingContentView);
    shortCutSettingView->setGeometry(0, 0, kWidth, kHeadingHeight + kContentHeight);
    noteLbl = label(shortCutSettingView, "Recording Shortcuts");
    noteLbl->setGeometry(24, 18, 220, 20);
    shortCutSwitch = new QCheckBox(localized("Enable shortcuts"), shortCutSettingView);
    shortCutSwitch->setStyleSheet(QStringLiteral("QCheckBox { color: rgba(255,255,255,0.87); }"));
    shortCutSwitch->setGeometry(kWidth - 200, 16, 180, 24);
    // setChecked() does not emit clicked, so the call in setEnabledRecordShortCut() cannot start
    // this handler again. Edits are ended first, so that no field goes on capturing keys once the
    // fields are hidden.
    connect(shortCutSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_shortcuts.endEdits();
        setEnabledRecordShortCut(on, true);
        showShortCuts();
    });
    sepLine = new QWidget(shortCutSettingView);
    sepLine->setAttribute(Qt::WA_StyledBackground);
    sepLine->setStyleSheet(QStringLiteral("background: #4C4A47;"));
    sepLine->setGeometry(24, kHeadingHeight - 6, kWidth - 48, 1);
    shortCutSettingViewCV = new QWidget(shortCutSettingView);
    shortCutSettingViewCV->setGeometry(0, kHeadingHeight, kWidth, kContentHeight);

    // Both rows are built alike. Each handler captures its action by value, and the widgets are
    // then stored in the members of that row.
    for (A a : {A::Pause, A::Stop}) {
        QLabel *title = label(shortCutSettingViewCV, a == A::Pause ? "Pause/Resume Recording:" : "Stop Recording:");
        auto *item = new QWidget(shortCutSettingViewCV);
        auto *field = new QPushButton(item);
        field->setFocusPolicy(Qt::NoFocus);
        // Made after the field, so both buttons lie over it and get their own clicks.
        QPushButton *del = smallButton(item, QStringLiteral("✕"));
        QPushButton *back = smallButton(item, QStringLiteral("↺"));
        connect(field, &QPushButton::clicked, this, [this, a] {
            if (a == A::Pause)
                setIsModifyPausingShortCut(!m_shortcuts.isModify(A::Pause));
            else
                setIsModifyStopShortCut(!m_shortcuts.isModify(A::Stop));
        });
        connect(del, &QPushButton::clicked, this, [this, a] {
            m_shortcuts.del(a);
            showShortCut(a);
        });
        connect(back, &QPushButton::clicked, this, [this, a] {
            m_shortcuts.back(a);
            showShortCut(a);
        });
        (a == A::Pause ? pauseTitleLbl : stopTitleLbl) = title;
        (a == A::Pause ? pauseItemView : stopItemView) = item;
        (a == A::Pause ? pauseBtn : stopBtn) = field;
        (a == A::Pause ? pauseDelBtn : stopDelBtn) = del;
        (a == A::Pause ? pauseBacBtn : stopBacBtn) = back;
    }
    resetDefaultBtn = new QPushButton(localized("Reset to default"), shortCutSettingViewCV);
    resetDefaultBtn->setFocusPolicy(Qt::NoFocus);
    resetDefaultBtn->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,0.87); background: rgba(255,255,255,0.25);"
                                                  " border-radius: 4px; font: 13px 'Helvetica'; padding: 0 5px; }"));
    connect(resetDefaultBtn, &QPushButton::clicked, this, [this] { resetShortCutAction(); });
}

void GeneralSettingWindow::loadShortCutsSettingViews()
{
    // Row layout: titles right-aligned to one width t, fields of width f (at least 160), centred.
    const int t = std::max(pauseTitleLbl->sizeHint().width(), stopTitleLbl->sizeHint().width());
    // Measured with the edit prompt, so the field has room for it when an edit starts.
    const int f = std::max(pauseBtn->fontMetrics().horizontalAdvance(localized("Enter the new shortcuts")) + 48, 160);
    // With t = 150 and f = 200 a row takes 366 of 560, so rowX is 97. The field then runs from 263
    // to 463, which leaves 97 on the right as well.
    const int rowX = (kWidth - (t + f + 16)) / 2;
    int y = 20;
    for (auto [title, item, field, del, back] :
         {std::tuple{pauseTitleLbl, pauseItemView, pauseBtn, pauseDelBtn, pauseBacBtn},
          std::tuple{stopTitleLbl, stopItemView, stopBtn, stopDelBtn, stopBacBtn}}) {
        title->setGeometry(rowX, y, t, 24);
        title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        item->setGeometry(rowX + t + 16, y, f, 24);
        field->setGeometry(0, 0, f, 24);
        // With f = 160 the delete button covers 136 to 160 and the undo button 114 to 136, side by
        // side at the field's right end.
        del->setGeometry(f - 24, 0, 24, 24);
        back->setGeometry(f - 46, 0, 22, 24);
        y += 44;
    }
    // Sized to its text first, because the width is read for centring. After two rows y is 108, so
    // the button spans 124 to 152 of the 180 available.
    resetDefaultBtn->adjustSize();
    resetDefaultBtn->setGeometry((kWidth - resetDefaultBtn->width() - 10) / 2, y + 16, resetDefaultBtn->width() + 10, 28);
    // The stored switch is shown as it is: opening the window never changes the user's choice.
    setEnabledRecordShortCut(m_shortcuts.enabled(), false);
    showShortCuts();
    m_shortcuts.endEdits();
    showShortCuts();
}

// Brings the model, the switch and the pane's height into line; a click on the switch, loading and
// the reset all come through here. The model is written only when its value differs, so passing
// the stored value writes nothing.
void GeneralSettingWindow::setEnabledRecordShortCut(bool on, bool animated)
{
    if (m_shortcuts.enabled() != on)
        m_shortcuts.setEnabled(on);
    shortCutSwitch->setChecked(on);
    shortCutSettingViewCV->setVisible(on);
    sepLine->setVisible(on);
    // The heading stays in either case: the pane is 236 high when on and 56 when off.
    shortCutSettingView->resize(kWidth, kHeadingHeight + (on ? kContentHeight : 0));
    if (m_type == Shortcuts)
        applyPaneHeight(animated);
}

// Both fields are redrawn, in case the model changed the other action's edit along with this one.
void GeneralSettingWindow::setIsModifyPausingShortCut(bool on)
{
    m_shortcuts.setIsModify(ShortcutsPaneModel::Pause, on);
    showShortCuts();
}

void GeneralSettingWindow::setIsModifyStopShortCut(bool on)
{
    m_shortcuts.setIsModify(ShortcutsPaneModel::Stop, on);
    showShortCuts();
}

void GeneralSettingWindow::showShortCuts()
{
    showShortCut(ShortcutsPaneModel::Pause);
    showShortCut(ShortcutsPaneModel::Stop);
}

// Draws one field from the model's look(), so callers change the model first and call this
// afterwards. Until the pane is built there is nothing to draw on and the call returns.
void GeneralSettingWindow::showShortCut(ShortcutsPaneModel::Action a)
{
    if (!pauseBtn)
        return;
    const ShortcutsPaneModel::FieldLook look = m_shortcuts.look(a);
    QPushButton *field = a == ShortcutsPaneModel::Pause ? pauseBtn : stopBtn;
    (a == ShortcutsPaneModel::Pause ? pauseBacBtn : stopBacBtn)->setVisible(look.undoShown);
    (a == ShortcutsPaneModel::Pause ? pauseDelBtn : stopDelBtn)->setVisible(look.deleteShown);
    field->setText(look.text);
    field->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,0.87); background: %1; border-radius: 12px;"
                                        " border: %2px solid #3B99FC; }")
                             .arg(look.editing ? QStringLiteral("rgba(59,153,252,0.3)") : QStringLiteral("#1A1A1A"))
                             .arg(look.editing ? 1 : 0));
}

void GeneralSettingWindow::resetShortCutAction()
{
    m_shortcuts.reset();
    // Read back from the model, as the reset may have changed the switch too.
    setEnabledRecordShortCut(m_shortcuts.enabled(), false);
    showShortCuts();
}

// Offers a key event to the field being edited and tells whether it was consumed. With no edit on
// it answers false and the event goes its usual way.
bool GeneralSettingWindow::keyPress(QKeyEvent *event)
{
    if (!m_shortcuts.editedAction())
        return false;
    const KeyPress press{event->key(), event->modifiers(), event->nativeVirtualKey()};
    // A ShortcutOverride and the KeyPress that follows it both arrive here; only the second may
    // capture, or one press would count twice. Repeats of a held key are not captured but are
    // still swallowed below.
    if (event->type() == QEvent::KeyPress && !event->isAutoRepeat()) {
        if (const auto cuts = shortcutForKeyPress(press)) {
            // The refusal and the edited action are read before capture(), which may end the edit,
            // so they describe the field the key was meant for.
            const QString refusal = m_shortcuts.refusalText(*cuts);
            const auto edited = m_shortcuts.editedAction();
            if (m_shortcuts.capture(*cuts)) {
                showShortCuts();
            } else if (!refusal.isEmpty()) {
                // Said where the user looks: under the field being edited.
                AlertWindow *bubble = AlertWindow::window();
                bubble->setAlertString(refusal);
                bubble->setHander([] {});
                bubble->showForView(edited == ShortcutsPaneModel::Pause ? pauseBtn : stopBtn);
            }
        }
    }
    // While an edit is on every key press belongs to the capture: it neither reaches the focused widget
    // nor triggers a menu shortcut of the program.
    event->accept();
    return true;
}

bool GeneralSettingWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // A QWindow receives a key event before Qt hands it to a widget, so both kinds of receiver
        // are accepted.
        if (watched->isWidgetType() || watched->isWindowType())
            return keyPress(static_cast<QKeyEvent *>(event));
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only presses on widgets count, so the same press seen earlier at its QWindow is not
        // handled as well.
        if (mouse->button() != Qt::LeftButton || !m_shortcuts.editedAction() || !watched->isWidgetType())
            break;
        const QPoint global = mouse->globalPosition().toPoint();
        const auto inside = [&](const QWidget *area) {
            return area->isVisible() && area->rect().contains(area->mapFromGlobal(global));
        };
        // A press inside either row is left to the buttons there. Ending the edit here would let
        // the field's click handler, which toggles, switch it straight back on.
        if (!inside(pauseItemView) && !inside(stopItemView)) {
            setIsModifyStopShortCut(false);
            setIsModifyPausingShortCut(false);
        }
        // The press is not consumed, so the widget under the mouse still gets it.
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
