// Key capture in the Shortcuts pane: key events sent to any window of the program become stored
// shortcuts (or are refused), presses are consumed while an edit is on, and the edit rules.
#include "SettingsFixture.h"

#include "services/settings/ShortcutCapture.h"
#include "ui/alerts/AlertWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <X11/keysym.h>

using namespace zv;
using zv::test::SettingsFixture;

namespace {

using A = ShortcutsPaneModel::Action;

// One row is one key press: which edit is on, the event sent, and both shortcuts afterwards. A
// refused press is written as the defaults, since each row starts from them.
struct CaptureCase {
    const char *name;
    // Kept as an int so that -1 can stand beside the action values; it matches neither branch in
    // the loop and no edit is started.
    int edit; // -1 none, else the action
    int key;
    Qt::KeyboardModifiers mods;
    // The X key symbol, sent as the event's native virtual key. With 0 the capture has only the Qt
    // key to go by.
    std::uint32_t sym;
    // Both shortcuts are compared in each row, so a press that changed the wrong one is noticed.
    QStringList wantPause; // stored pause shortcut afterwards
    QStringList wantStop;
    // Null means that no bubble may appear; the loop compares it as an empty string.
    const char *said = nullptr; // the bubble a refusal shows under the field
};

// A shortcut is a list of modifier glyphs followed by the key. "⌘" stands for Ctrl here, so this
// is Ctrl+1.
const QStringList kDefaultPause{QStringLiteral("⌘"), QStringLiteral("1")};
const QStringList kDefaultStop{QStringLiteral("⌘"), QStringLiteral("2")};

// Sends a press without text and with sym as its native virtual key. Delivery is synchronous, so
// callers can check the outcome on the next line.
void press(QWidget *target, int key, Qt::KeyboardModifiers mods, std::uint32_t sym)
{
    QKeyEvent event(QEvent::KeyPress, key, mods, 0, sym, 0);
    QCoreApplication::sendEvent(target, &event);
}

class ShortcutCaptureTest : public SettingsFixture {};

} // namespace

TEST_F(ShortcutCaptureTest, KeyEventsBecomeStoredShortcuts)
{
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Modifiers are stored in the order ⌃ ⌥ ⇧ ⌘, for Meta, Alt, Shift and Ctrl, whatever order the
    // flags are written in. Shift+9 arrives as a left parenthesis and must be stored as "9", with
    // or without a key symbol, giving {"⇧", "⌘", "9"}. Letters are stored in lower case, and a
    // keypad 5 equals a plain 5.
    const CaptureCase cases[] = {
        {"shift-command-9 as the X server names it", A::Pause, Qt::Key_ParenLeft, ctrlShift, XK_parenleft,
         {"⇧", "⌘", "9"}, kDefaultStop},
        {"shift-command-9 without a key symbol", A::Pause, Qt::Key_ParenLeft, ctrlShift, 0, {"⇧", "⌘", "9"}, kDefaultStop},
        {"all four modifiers in glyph order", A::Stop, Qt::Key_A,
         Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier, XK_A, kDefaultPause,
         {"⌃", "⌥", "⇧", "⌘", "a"}},
        {"keypad digit", A::Stop, Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier, XK_KP_5, kDefaultPause, {"⌘", "5"}},
        {"function key", A::Pause, Qt::Key_F5, Qt::AltModifier, XK_F5, {"⌥", "F5"}, kDefaultStop},
        {"no modifier", A::Pause, Qt::Key_9, Qt::NoModifier, XK_9, kDefaultPause, kDefaultStop},
        {"a modifier key on its own", A::Pause, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, XK_Shift_L,
         kDefaultPause, kDefaultStop},
        {"a key without a name", A::Pause, Qt::Key_Print, Qt::ControlModifier, XK_Print, kDefaultPause, kDefaultStop},
        {"equal to the other shortcut", A::Pause, Qt::Key_2, Qt::ControlModifier, XK_2, kDefaultPause, kDefaultStop,
         "Ctrl+2 already stops the recording. Choose another shortcut."},
        {"equal to the other shortcut, from stop", A::Stop, Qt::Key_1, Qt::ControlModifier, XK_1, kDefaultPause,
         kDefaultStop, "Ctrl+1 already pauses and resumes the recording. Choose another shortcut."},
        {"no edit on", -1, Qt::Key_7, Qt::ControlModifier, XK_7, kDefaultPause, kDefaultStop},
    };
    QWidget otherWindow; // capture watches every window of the program
    otherWindow.show();
    for (const CaptureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts both defaults back and ends the previous row's edit. Without that, the last row's
        // Ctrl+7 would be stored in the stop shortcut, whose edit the row before it had turned on.
        window->resetShortCutAction();
        if (c.edit == A::Pause)
            window->setIsModifyPausingShortCut(true);
        else if (c.edit == A::Stop)
            window->setIsModifyStopShortCut(true);
        press(&otherWindow, c.key, c.mods, c.sym);
        // No bubble is the normal outcome, so the pointer may be null here.
        AlertWindow *bubble = AlertWindow::current();
        EXPECT_EQ(bubble ? bubble->alertString() : QString(), QString::fromUtf8(c.said ? c.said : ""));
        // Taken down at once, so that the next row does not find this row's message.
        if (bubble)
            bubble->hidden();
        EXPECT_EQ(settings->pausingCuts(), c.wantPause);
        EXPECT_EQ(settings->stopCuts(), c.wantStop);
        // Read again from the file, so the model and what is stored are held to the same result.
        const QVariantMap info = stored();
        EXPECT_EQ(info.value(QString::fromLatin1(kGeneralSettingsRecordPauseCutsKey)).toStringList(), c.wantPause);
        EXPECT_EQ(info.value(QString::fromLatin1(kGeneralSettingsRecordStopCutsKey)).toStringList(), c.wantStop);
    }
    window->resetShortCutAction();
    window->setIsModifyPausingShortCut(true);
    press(&otherWindow, Qt::Key_ParenLeft, ctrlShift, XK_parenleft);
    // The field uses Qt's modifier order, not the stored one: {"⇧", "⌘", "9"} is shown as
    // Ctrl+Shift+9.
    EXPECT_EQ(window->pauseBtn->text(), QStringLiteral("Ctrl+Shift+9"));
    press(&otherWindow, Qt::Key_B, Qt::AltModifier, XK_b); // the edit stays on: a later press replaces it
    EXPECT_EQ(settings->pausingCuts(), (QStringList{"⌥", "b"}));
    EXPECT_EQ(window->pauseBtn->text(), QStringLiteral("Alt+B"));
}

// The fields write shortcuts with the key names Qt uses on this desktop; no Mac glyph is shown.
TEST(ShortcutText, KeyNamesAsQtWritesThem)
{
    // Stored key names are not always the shown ones: "DELETE" becomes Backspace, "⌫" becomes Del
    // and "?" becomes Ins. A name without a mapping is kept but upper-cased, as in UNKNOWN KEY,
    // and an empty list gives an empty text, with no stray "+". Four modifiers come out as Meta,
    // Ctrl, Alt, Shift.
    const struct { QStringList cuts; const char *text; } cases[] = {
        {{"⌘", "1"}, "Ctrl+1"},
        {{"⌘", "2"}, "Ctrl+2"},
        {{"⇧", "⌘", "9"}, "Ctrl+Shift+9"},
        {{"⌃", "⌥", "⇧", "⌘", "a"}, "Meta+Ctrl+Alt+Shift+A"},
        {{"⌥", "F5"}, "Alt+F5"},
        {{"⌘", "␣"}, "Ctrl+Space"},
        {{"⌘", "⏎"}, "Ctrl+Return"},
        {{"⌘", "DELETE"}, "Ctrl+Backspace"},
        {{"⌘", "⌫"}, "Ctrl+Del"},
        {{"⇧", "PGDN"}, "Shift+PgDown"},
        {{"⌘", "←"}, "Ctrl+Left"},
        {{"⌘", "?"}, "Ctrl+Ins"},
        {{"⌘", "§"}, "Ctrl+§"},
        {{"⌘", "Unknown key"}, "Ctrl+UNKNOWN KEY"},
        {{}, ""},
    };
    for (const auto &c : cases) {
        const QString text = stringWithShortCuts(c.cuts);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.cuts.join(' ').toStdString();
        for (const char *glyph : {"⌘", "⌥", "⌃", "⇧"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(glyph))) << text.toStdString();
    }
}

TEST_F(ShortcutCaptureTest, PressesAreConsumedOnlyWhileAnEditIsOn)
{
    QWidget other;
    auto *field = new QLineEdit(&other);
    // A menu action on Ctrl+Q competes with the capture for the same keys; the counter shows
    // whether it ever fired.
    auto *quit = new QAction(&other);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    other.addAction(quit);
    int triggered = 0;
    QObject::connect(quit, &QAction::triggered, [&] { ++triggered; });
    other.show();
    field->setFocus();

    window->setIsModifyStopShortCut(true);
    // Qt sends ShortcutOverride ahead of the press. Accepting it makes Qt deliver the key as an
    // ordinary press instead of firing a matching shortcut, which is how Ctrl+Q can be recorded
    // without quitting.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier, 0, XK_q, 0);
    QCoreApplication::sendEvent(field, &override);
    EXPECT_TRUE(override.isAccepted()) << "the shortcut map must not fire the menu action";
    // X has no modifier, so it is refused and the stop shortcut stays at its default. The refusal
    // leaves the edit on for the Ctrl+Q that follows.
    press(field, Qt::Key_X, Qt::NoModifier, XK_x);
    EXPECT_TRUE(field->text().isEmpty()) << "a press during the edit does not reach the focused widget";
    EXPECT_EQ(settings->stopCuts(), kDefaultStop);
    press(field, Qt::Key_Q, Qt::ControlModifier, XK_q);
    EXPECT_EQ(settings->stopCuts(), (QStringList{"⌘", "q"}));

    window->setIsModifyStopShortCut(false);
    // Built by hand because a line edit inserts the event's text, which press() does not supply.
    QKeyEvent text(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, 0, XK_x, 0, QStringLiteral("x"));
    QCoreApplication::sendEvent(field, &text);
    EXPECT_EQ(field->text(), QStringLiteral("x"));
    EXPECT_EQ(triggered, 0);
}

TEST_F(ShortcutCaptureTest, UndoDeleteAndTheFieldLook)
{
    // Never shown: the capture also sees events sent to a hidden window.
    QWidget other;
    // The pane comes first, for two reasons: a pane change ends a running edit, and the buttons
    // cannot count as visible while their pane is hidden.
    window->setType(GeneralSettingWindow::Shortcuts);
    window->setIsModifyPausingShortCut(true);
    EXPECT_FALSE(window->pauseBacBtn->isVisibleTo(window.get()));
    // Two changes in one edit, Ctrl+3 and then Ctrl+4. One undo must go back to Ctrl+1, the value
    // from before the edit, and not to Ctrl+3.
    press(&other, Qt::Key_3, Qt::ControlModifier, XK_3);
    press(&other, Qt::Key_4, Qt::ControlModifier, XK_4);
    EXPECT_TRUE(window->pauseBacBtn->isVisibleTo(window.get()));
    // Undo and delete take turns: undo shows while there is a change to take back, delete once
    // there is none.
    EXPECT_FALSE(window->pauseDelBtn->isVisibleTo(window.get()));
    window->pauseBacBtn->click();
    EXPECT_EQ(settings->pausingCuts(), kDefaultPause);
    EXPECT_FALSE(window->pauseBacBtn->isVisibleTo(window.get()));
    EXPECT_TRUE(window->pauseDelBtn->isVisibleTo(window.get()));

    window->stopBtn->click(); // starts the stop edit, ends the pause edit
    EXPECT_TRUE(window->shortcuts().isModify(A::Stop));
    EXPECT_FALSE(window->shortcuts().isModify(A::Pause));
    // Deleting does not end the edit, so the empty field asks for new keys; only after the edit
    // ends does it ask for a click.
    window->stopDelBtn->click();
    EXPECT_EQ(window->stopBtn->text(), QStringLiteral("Enter the new shortcuts"));
    window->setIsModifyStopShortCut(false);
    EXPECT_EQ(window->stopBtn->text(), QStringLiteral("Click to change shortcuts"));
    EXPECT_FALSE(window->stopDelBtn->isVisibleTo(window.get()));
    // A deleted shortcut is a missing key in the file, and the model must read it as empty instead
    // of falling back to Ctrl+2.
    EXPECT_FALSE(stored().contains(QString::fromLatin1(kGeneralSettingsRecordStopCutsKey)));
    EXPECT_TRUE(settings->stopCuts().isEmpty());
}

TEST_F(ShortcutCaptureTest, TheStoredSwitchSurvivesOpeningAndResetTurnsItOn)
{
    window->setEnabledRecordShortCut(false);
    open(); // the next run of the program opens the settings window
    // Lets anything queued while the window was being built run first, so a late change to the
    // switch would show in the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings->enabledRecordShortCut());
    EXPECT_FALSE(window->shortCutSwitch->isChecked());
    EXPECT_FALSE(window->shortCutSettingViewCV->isVisibleTo(window.get()));
    EXPECT_FALSE(stored().value(QString::fromLatin1(kGeneralSettingsEnabledRecordShortCutKey)).toBool());

    // A pause shortcut other than the default gives the reset something to undo.
    settings->setPausingCuts(QStringList{"⌥", "p"});
    window->setType(GeneralSettingWindow::Shortcuts);
    window->resetShortCutAction();
    EXPECT_TRUE(window->shortCutSwitch->isChecked());
    EXPECT_TRUE(window->shortCutSettingViewCV->isVisibleTo(window.get()));
    const QVariantMap info = stored();
    EXPECT_TRUE(info.value(QString::fromLatin1(kGeneralSettingsEnabledRecordShortCutKey)).toBool());
    EXPECT_EQ(info.value(QString::fromLatin1(kGeneralSettingsRecordPauseCutsKey)).toStringList(), kDefaultPause);
    EXPECT_EQ(info.value(QString::fromLatin1(kGeneralSettingsRecordStopCutsKey)).toStringList(), kDefaultStop);
}

TEST_F(ShortcutCaptureTest, TheSwitchTellsTheHotKeysHolderAfterItWasStored)
{
    std::vector<bool> told; // the stored switch each time the holder is told
    // Reads the model inside the callback, which exposes the order: if the holder were told before
    // the value was stored, the first entry would be true.
    window->shortcuts().switchChanged = [&] { told.push_back(settings->enabledRecordShortCut()); };
    window->setType(GeneralSettingWindow::Shortcuts);
    window->show();
    ASSERT_TRUE(window->shortCutSwitch->isChecked());
    window->shortCutSwitch->click();
    window->shortCutSwitch->click();
    // The switch is already on, yet the reset tells the holder again, as the shortcuts themselves
    // may have changed. That is the third entry.
    window->resetShortCutAction();
    EXPECT_EQ(told, (std::vector<bool>{false, true, true}));
    // The program's one settings window tells the status item.
    EXPECT_TRUE(bool(GeneralSettingWindow::window()->shortcuts().switchChanged));
}

TEST_F(ShortcutCaptureTest, AClickOutsideBothFieldsEndsTheEdit)
{
    window->show(); // every show returns to the General pane
    window->setType(GeneralSettingWindow::Shortcuts);
    window->setIsModifyPausingShortCut(true);
    // A mouse event carries both a local and a global position, and the two must name the same
    // spot: (5, 5) inside the pause field.
    const QPoint inField = window->pauseItemView->mapToGlobal(QPoint(5, 5));
    QMouseEvent inside(QEvent::MouseButtonPress, window->pauseItemView->mapFromGlobal(inField), inField,
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->pauseItemView, &inside);
    EXPECT_TRUE(window->shortcuts().isModify(A::Pause));
    // The window's top left corner lies outside both fields, so this press must end the edit that
    // the one inside left on.
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(2, 2), window->mapToGlobal(QPoint(2, 2)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &outside);
    EXPECT_FALSE(window->shortcuts().isModify(A::Pause));
}
