/*
 * Keeps global hot keys and one display inhibition in step with the settings model. The model
 * reports changes, and each change of a shortcut or of the hot-key switch goes through
 * registerHotKeyForShortInfo, which empties the slots before filling them. The inhibition sits in
 * a file-level variable shared by all instances, while the hot keys belong to the instance. Either
 * side may be destroyed first: each path releases what is held and cuts the link to the other.
 */
#include "engine/SettingsEffects.h"

#include "engine/GeneralSettings.h"
#include "engine/NSObject+Tools.h"
#include "platform/core/Error.h"
#include "platform/desktop/ScreenSaverInhibitor.h"

#include <optional>

namespace zv {

namespace {

// An optional, so that holding a cookie of 0 still differs from holding none.
std::optional<std::uint32_t> g_assertion; // the display inhibition held by the program

void clearSlots(HotKeySlots &hotKeys)
{
    for (HotKeyRef &ref : hotKeys) {
        HotKey::unregistHotKey(ref);
        ref = 0;
    }
}

} // namespace

SettingsEffects::SettingsEffects(GeneralSettings &settings) : m_settings(&settings)
{
    // One watcher a model: a second one would hold hot keys the first never hears of.
    Q_ASSERT(!settings.m_effects);
    settings.m_effects = this;
    if (settings.registShortCuts())
        registrationChanged();
    if (settings.disableSystemSleep())
        sleepChanged(true);
}

SettingsEffects::~SettingsEffects()
{
    if (m_settings)
        m_settings->m_effects = nullptr;
    releaseAll();
}

void SettingsEffects::modelGone()
{
    // Releases again in the destructor find empty slots and a cleared m_keepAwake; the null
    // pointer keeps that destructor from writing to a dead model.
    releaseAll();
    m_settings = nullptr;
}

void SettingsEffects::releaseAll()
{
    clearSlots(m_pausing);
    clearSlots(m_stop);
    if (m_keepAwake)
        stopPreventSystemSleep();
    m_keepAwake = false;
}

std::uint32_t SettingsEffects::assertionID() { return g_assertion.value_or(0); }

void SettingsEffects::shortcutChanged(Shortcut which, const QStringList &cuts)
{
    registerHotKeyForShortInfo(cuts, which == Shortcut::Pause ? m_pausing : m_stop);
}

void SettingsEffects::registrationChanged()
{
    if (!m_settings)
        return;
    registerHotKeyForShortInfo(m_settings->stopCuts(), m_stop);
    registerHotKeyForShortInfo(m_settings->pausingCuts(), m_pausing);
}

void SettingsEffects::registerHotKeyForShortInfo(const QStringList &shortInfo, HotKeySlots &hotKeyRef)
{
    std::uint32_t mask = 0;
    QString keyName;
    bool haveKey = false;
    for (const QString &part : shortInfo) {
        // Modifier glyphs may stand anywhere. The first part without a mask bit becomes the key
        // name and later ones are ignored: two modifiers, then A and B, give both bits and A.
        if (const std::uint32_t bit = modifierMaskOfGlyph(part))
            mask |= bit;
        else if (!haveKey) {
            keyName = part;
            haveKey = true;
        }
    }
    // Cleared before the checks, so a switched-off or keyless shortcut leaves no old hot key
    // behind.
    clearSlots(hotKeyRef);
    if (!m_settings || !m_settings->registShortCuts() || !haveKey)
        return;
    const QList<std::uint16_t> codes = keyCodesFormKeyString(keyName);
    // Codes beyond the slots are dropped: of 12 codes the first 10 are registered.
    for (qsizetype i = 0; i < codes.size() && i < qsizetype(hotKeyRef.size()); ++i)
        hotKeyRef[size_t(i)] = HotKey::registGobleHotKey(codes[i], mask);
}

void SettingsEffects::sleepChanged(bool keepAwake)
{
    m_keepAwake = keepAwake;
    if (keepAwake)
        preventSystemSleep();
    else
        stopPreventSystemSleep();
}

void SettingsEffects::preventSystemSleep()
{
    if (g_assertion)
        return;
    std::uint32_t cookie = 0;
    if (MaybeError error = ScreenSaverInhibitor::inhibit(QStringLiteral("Zorvane"), QStringLiteral("Record Video"), &cookie)) {
        logFailure(*error); // nothing held, so the next YES tries again
        return;
    }
    g_assertion = cookie;
}

void SettingsEffects::stopPreventSystemSleep()
{
    if (!g_assertion)
        return;
    const std::uint32_t cookie = *g_assertion;
    // Forgotten before the call, so even after a failed release the next request inhibits afresh.
    g_assertion.reset();
    if (MaybeError error = ScreenSaverInhibitor::uninhibit(cookie))
        logFailure(*error);
}

} // namespace zv
