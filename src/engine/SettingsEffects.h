#pragma once
// What two switches of the settings mean outside the program: the global pause and stop hot keys, and
// the display kept awake. The settings model only remembers the switches and the shortcuts and tells
// its watcher of every change; this watcher registers and releases the hot keys and holds and releases
// the display inhibition. Its owner (the application context) makes it beside the model; it attaches
// itself to the model, catches up with the switches the model has on, and releases everything it holds
// when either goes. Main thread only.
#include "engine/HotKey.h"

#include <QStringList>

#include <array>
#include <cstdint>

namespace zv {

class GeneralSettings;

// One action's hot keys: slot i holds the hot key of the i-th key code of its key name; 0 is empty.
using HotKeySlots = std::array<HotKeyRef, 10>;

class SettingsEffects {
public:
    enum class Shortcut { Pause, Stop };

    explicit SettingsEffects(GeneralSettings &settings);
    ~SettingsEffects();
    SettingsEffects(const SettingsEffects &) = delete;
    SettingsEffects &operator=(const SettingsEffects &) = delete;

    // The id of the display-sleep inhibition held by the program, 0 while none is held.
    static std::uint32_t assertionID();

    // A shortcut changed (cuts: its new glyphs): its hot keys are replaced at once.
    void shortcutChanged(Shortcut which, const QStringList &cuts);
    // The hot-key switch changed: the stop and then the pause shortcut are registered again (or only
    // released, with the switch off).
    void registrationChanged();
    // The display is kept awake while on (one inhibition however often on comes); released by off.
    void sleepChanged(bool keepAwake);
    void preventSystemSleep();
    void stopPreventSystemSleep();

    // Removes every hot key of the slots, then, while the switch is on, registers one hot key per key code
    // of the shortcut's key name with the mask of its glyphs.
    void registerHotKeyForShortInfo(const QStringList &shortInfo, HotKeySlots &hotKeyRef);
    const HotKeySlots &hotKeys(Shortcut which) const { return which == Shortcut::Pause ? m_pausing : m_stop; }

private:
    friend class GeneralSettings;
    // The model is being destroyed: everything held is released and nothing more is asked of it.
    void modelGone();
    void releaseAll();

    GeneralSettings *m_settings;
    HotKeySlots m_pausing{};
    HotKeySlots m_stop{};
    bool m_keepAwake = false;
};

} // namespace zv
