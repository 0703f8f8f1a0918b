#include "services/settings/ShortcutsPaneModel.h"

#include "services/settings/ShortcutCapture.h"
#include "engine/GeneralSettings.h"
#include "platform/core/Strings.h"

namespace zv {

void ShortcutsPaneModel::setIsModify(Action a, bool on)
{
    m_editing[a] = on;
    if (on) {
        m_editing[1 - a] = false;
        m_original[a] = cuts(a);
    }
}

void ShortcutsPaneModel::toggleModify(Action a) { setIsModify(a, !m_editing[a]); }

void ShortcutsPaneModel::endEdits()
{
    setIsModify(Stop, false);
    setIsModify(Pause, false);
}

std::optional<ShortcutsPaneModel::Action> ShortcutsPaneModel::editedAction() const
{
    if (m_editing[Pause])
        return Pause;
    if (m_editing[Stop])
        return Stop;
    return std::nullopt;
}

QStringList ShortcutsPaneModel::cuts(Action a) const
{
    return a == Pause ? m_settings.pausingCuts() : m_settings.stopCuts();
}

void ShortcutsPaneModel::setCuts(Action a, const std::optional<QStringList> &cuts)
{
    if (a == Pause)
        m_settings.setPausingCuts(cuts);
    else
        m_settings.setStopCuts(cuts);
}

bool ShortcutsPaneModel::capture(const QStringList &captured)
{
    const std::optional<Action> a = editedAction();
    if (!a || captured.isEmpty())
        return false;
    if (captured == cuts(Action(1 - *a)))
        return false;
    setCuts(*a, captured);
    return true;
}

QString ShortcutsPaneModel::refusalText(const QStringList &captured) const
{
    const std::optional<Action> a = editedAction();
    if (!a || captured.isEmpty() || captured != cuts(Action(1 - *a)))
        return {};
    const char *text = *a == Pause ? "%1 already stops the recording. Choose another shortcut."
                                   : "%1 already pauses and resumes the recording. Choose another shortcut.";
    return localized(text).arg(stringWithShortCuts(captured));
}

void ShortcutsPaneModel::back(Action a)
{
    if (m_original[a].isEmpty())
        setCuts(a, std::nullopt);
    else
        setCuts(a, m_original[a]);
}

void ShortcutsPaneModel::del(Action a) { setCuts(a, std::nullopt); }

void ShortcutsPaneModel::reset()
{
    endEdits();
    m_settings.resetShortCuts();
    // The switch's setter stores the whole dictionary, the reset shortcuts with it.
    m_settings.setEnabledRecordShortCut(m_settings.enabledRecordShortCut());
    setCuts(Pause, m_settings.pausingCuts());
    setCuts(Stop, m_settings.stopCuts());
    if (switchChanged)
        switchChanged();
}

bool ShortcutsPaneModel::enabled() const { return m_settings.enabledRecordShortCut(); }

void ShortcutsPaneModel::setEnabled(bool on)
{
    m_settings.setEnabledRecordShortCut(on);
    if (switchChanged)
        switchChanged();
}

ShortcutsPaneModel::FieldLook ShortcutsPaneModel::look(Action a) const
{
    FieldLook look;
    look.editing = m_editing[a];
    const QString s = stringWithShortCuts(cuts(a));
    const QString o = stringWithShortCuts(m_original[a]);
    look.undoShown = look.editing && s != o;
    look.deleteShown = s == o ? !s.isEmpty() : (!look.editing && !s.isEmpty());
    if (!s.isEmpty())
        look.text = s;
    else
        look.text = localized(look.editing ? "Enter the new shortcuts" : "Click to change shortcuts");
    return look;
}

} // namespace zv
