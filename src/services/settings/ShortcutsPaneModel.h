#pragma once
// The rules of the Shortcuts pane, without a display: which shortcut is being edited, what a captured
// press does, undo and delete, the reset, and what each field and its buttons show. Every change goes
// straight into the settings model, which re-registers the hot keys while they are in force.
//
// At most one edit is on. A capture during an edit replaces that shortcut at once; the edit stays on,
// so a later press replaces it again. A capture equal to the other action's shortcut is refused: two
// equal shortcuts would leave the second action unreachable. Main thread only.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv {

class GeneralSettings;

class ShortcutsPaneModel {
public:
    enum Action { Pause = 0, Stop = 1 };

    // What one field shows.
    struct FieldLook {
        QString text;      // the shortcut's text, or the prompt when there is none
        bool editing = false;
        bool undoShown = false;
        bool deleteShown = false;
    };

    explicit ShortcutsPaneModel(GeneralSettings &settings) : m_settings(settings) {}

    // Runs after the stored shortcut switch was set (by its toggle or the reset), so that whoever holds
    // the hot keys during a recording takes or lets them go to match.
    std::function<void()> switchChanged;

    bool isModify(Action a) const { return m_editing[a]; }
    // Starts (remembering the shortcut at the start) or ends the edit of one action.
    void setIsModify(Action a, bool on);
    // The field's click: starts its edit (ending the other), or ends it when it is on.
    void toggleModify(Action a);
    void endEdits();
    // The action being edited, if any.
    std::optional<Action> editedAction() const;

    QStringList cuts(Action a) const;
    // Stores a shortcut (nullopt deletes it).
    void setCuts(Action a, const std::optional<QStringList> &cuts);
    // A captured shortcut for the edit that is on. False (nothing stored) without an edit, or when it
    // equals the other action's shortcut.
    bool capture(const QStringList &cuts);
    // Why a capture is refused, in words for the user ("Ctrl+2 already stops the recording. ..."); empty
    // when it would be taken.
    QString refusalText(const QStringList &cuts) const;
    // Undo: the shortcut from the start of the edit comes back.
    void back(Action a);
    // Delete: the shortcut is removed.
    void del(Action a);
    // Both edits end; the defaults are put in and stored together with the switch (on).
    void reset();

    bool enabled() const;
    // Stores the switch (the whole settings dictionary is written).
    void setEnabled(bool on);

    FieldLook look(Action a) const;

private:
    GeneralSettings &m_settings;
    bool m_editing[2] = {false, false};
    QStringList m_original[2]; // oPausingCuts, oStopCuts
};

} // namespace zv
