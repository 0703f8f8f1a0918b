#include "services/status/HotKeyMatch.h"

#include "services/contracts/RecordKind.h"
#include "engine/HotKey.h"
#include "engine/NSObject+Tools.h"

namespace zv {

QStringList pressedShortcut(std::uint32_t modifiers, std::uint32_t hotKeyID)
{
    QStringList pressed;
    if (modifiers & kHotKeyControlMask)
        pressed << QStringLiteral("⌃");
    if (modifiers & kHotKeyOptionMask)
        pressed << QStringLiteral("⌥");
    if (modifiers & kHotKeyShiftMask)
        pressed << QStringLiteral("⇧");
    if (modifiers & kHotKeyCommandMask)
        pressed << QStringLiteral("⌘");
    pressed << keyStringFormKeyCode(std::uint16_t(hotKeyID & 0xFFFF));
    return pressed;
}

bool shortcutMatches(const QStringList &pressed, const QStringList &shortcut)
{
    if (pressed.size() != shortcut.size())
        return false;
    QStringList rest = pressed;
    for (const QString &part : shortcut)
        rest.removeAll(part);
    return rest.isEmpty();
}

int hotKeyAction(const QStringList &pressed, const QStringList &pausingCuts, const QStringList &stopCuts)
{
    if (shortcutMatches(pressed, pausingCuts))
        return kStatusActionPause;
    if (shortcutMatches(pressed, stopCuts))
        return kStatusActionStop;
    return -1;
}

} // namespace zv
