#pragma once
// The program's one settings model.
//
// Every stored setting lives in one dictionary in memory (settingsInfo) that is written whole to the
// user defaults under "kGeneralSettingsInfoKey" by every storing setter. Getters answer from memory at
// once. Two switches are never stored: whether the global pause/stop hot keys are registered now
// (registShortCuts) and whether the display is kept awake (disableSystemSleep). What they do outside the
// program is the work of the model's watcher (SettingsEffects, made beside the model by its owner), which
// the model tells of every change; a model without a watcher only remembers.
//
// Values read from the store are checked: an entry of the wrong type is replaced by that key's default
// (or dropped when the key has none), and a store entry that is not a dictionary at all counts as no
// settings, so the defaults are written again.
//
// The model is used from the main thread only. The program's one model is its context's (AppContext).
#include "engine/SettingsEffects.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace zv {

class UserDefaults;

inline constexpr char kGeneralSettingsInfoKey[] = "kGeneralSettingsInfoKey";
inline constexpr char kGeneralSettingsVersionKey[] = "kGeneralSettingsVersionKey";
inline constexpr char kGeneralSettingsShowTimerAnimatedKey[] = "kGeneralSettingsShowTimerAnimatedKey";
inline constexpr char kGeneralSettingsCaptureMouseClickKey[] = "kGeneralSettingsCaptureMouseClickKey";
inline constexpr char kGeneralSettingsEnabledRecordShortCutKey[] = "kGeneralSettingsEnabledRecordShortCutKey";
inline constexpr char kGeneralSettingsRecordPauseCutsKey[] = "kGeneralSettingsRecordPauseCutsKey";
inline constexpr char kGeneralSettingsRecordStopCutsKey[] = "kGeneralSettingsRecordStopCutsKey";
inline constexpr char kGeneralSettingsRecordAudioTypeKey[] = "kGeneralSettingsRecordAudioTypeKey";
inline constexpr char kGeneralSettingsScreenStartTimerKey[] = "kGeneralSettingsScreenStartTimerKey";
inline constexpr char kGeneralSettingsScreenRecordDurationKey[] = "kGeneralSettingsScreenRecordDurationKey";
inline constexpr char kGeneralSettingsAudioRecordDurationKey[] = "kGeneralSettingsAudioRecordDurationKey";
inline constexpr char kGeneralSettingsDefaultVideoPathKey[] = "kGeneralSettingsDefaultVideoPathKey";
inline constexpr char kGeneralSettingsDefaultAudioPathKey[] = "kGeneralSettingsDefaultAudioPathKey";
inline constexpr char kGeneralSettingsDefaultGifPathKey[] = "kGeneralSettingsDefaultGifPathKey";
inline constexpr char kGeneralSettingsLastEditFilePathKey[] = "kGeneralSettingsLastEditFilePathKey";

// Sound source of a screen recording, stored as a plain number; the screen-recording window gives it
// its meaning.
enum RecordAudioType : std::uint64_t {
    RecordAudioTypeNone = 0,
    RecordAudioTypeMicrophone = 1,
    RecordAudioTypeSystem = 2,
    RecordAudioTypeSystemAndMicrophone = 3,
    RecordAudioTypeDevice = 4,
};

class GeneralSettings {
public:
    // The base folder of recordings: the user's videos folder + "/Zorvane".
    static QString baseFolderPath();
    // The id of the display-sleep inhibition held by the program, 0 while none is held.
    static std::uint32_t assertionID() { return SettingsEffects::assertionID(); }

    // A model on a store and base folder; loads at once.
    GeneralSettings(UserDefaults &store, const QString &baseFolder);
    ~GeneralSettings();
    GeneralSettings(const GeneralSettings &) = delete;
    GeneralSettings &operator=(const GeneralSettings &) = delete;

    // Reads the store (see the header comment), writes the defaults when nothing usable is stored,
    // creates the default folders and puts an empty recent list in when there is none (storing it).
    void loadSettings();
    // Makes the dictionary the seven defaults and stores it.
    void loadDefaultSettings();
    // Writes the whole dictionary and flushes the store; a failed write is logged.
    void saveSettings();
    const QVariantMap &settingsInfo() const { return m_settingsInfo; }
    void setSettingsInfo(const QVariantMap &info) { m_settingsInfo = info; }
    // What the user is to be told after loading: the stored settings could not be read and the defaults
    // took their place; names where the old file was kept. Empty when they were read (or never stored).
    const QString &loadProblem() const { return m_loadProblem; }

    bool showTimerAnimated() const;
    void setShowTimerAnimated(bool on);
    bool captureMouseClick() const;
    void setCaptureMouseClick(bool on);

    // Shortcuts: modifier glyphs ("⌃" "⌥" "⇧" "⌘") then one key name. A deleted shortcut is absent and
    // reads as an empty list.
    bool enabledRecordShortCut() const;
    void setEnabledRecordShortCut(bool on); // does not re-register the hot keys
    QStringList pausingCuts() const;
    void setPausingCuts(const std::optional<QStringList> &cuts); // nullopt deletes; re-registers pause
    QStringList stopCuts() const;
    void setStopCuts(const std::optional<QStringList> &cuts); // nullopt deletes; re-registers stop
    // Puts the default shortcuts in (switch on, "⌘ 1", "⌘ 2") without storing, then re-registers pause
    // and stop. The next storing setter stores them.
    void resetShortCuts();
    // The hot-key switch: YES registers the stop and the pause hot keys, NO removes every hot key.
    bool registShortCuts() const { return m_registShortCuts; }
    void setRegistShortCuts(bool on);
    // The hot keys registered for each shortcut (held by the watcher; all empty without one).
    const HotKeySlots &pausingHotKeyRef() const { return hotKeys(SettingsEffects::Shortcut::Pause); }
    const HotKeySlots &stopHotKeyRef() const { return hotKeys(SettingsEffects::Shortcut::Stop); }

    // Stored as its number.
    RecordAudioType recordAudioType() const;
    void setRecordAudioType(RecordAudioType type);
    // Seconds since local midnight of the scheduled start; the current time of day when none is stored.
    std::int64_t screenStartTimer() const;
    void setScreenStartTimer(std::int64_t seconds);
    std::int64_t screenRecordDuration() const;
    void setScreenRecordDuration(std::int64_t seconds);
    std::int64_t audioRecordDuration() const;
    void setAudioRecordDuration(std::int64_t seconds);

    // Folders: the stored folder when it is (or can be made) an existing, writable folder, else the
    // default one (base + "/Video", base + "/Audio"), created when missing. Never empty; never stores.
    QString defaultVideoPath() const;
    void setDefaultVideoPath(const QString &path); // empty deletes
    QString defaultAudioPath() const;
    void setDefaultAudioPath(const QString &path); // empty deletes
    QString defaultGIFPath() const;                // as stored (nothing reads it)
    void setDefaultGIFPath(const QString &path);   // empty deletes
    QString defaultVideoFolder() const { return m_baseFolder + QStringLiteral("/Video"); }
    QString defaultAudioFolder() const { return m_baseFolder + QStringLiteral("/Audio"); }

    // The recent recordings, absolute paths, oldest first.
    QStringList lastEditFilePathArr() const;
    void setLastEditFilePathArr(const std::optional<QStringList> &paths); // nullopt deletes

    // Keeps the display awake while on (one inhibition however often YES comes); released by NO.
    bool disableSystemSleep() const { return m_disableSystemSleep; }
    void setDisableSystemSleep(bool on);

private:
    friend class SettingsEffects; // attaches itself while it lives
    const HotKeySlots &hotKeys(SettingsEffects::Shortcut which) const;
    void setStored(const char *key, const QVariant &value); // invalid removes; then saveSettings
    QString usableFolder(const char *key, const QString &fallback) const;

    UserDefaults &m_store;
    QString m_baseFolder;
    QString m_loadProblem;
    QVariantMap m_settingsInfo;
    bool m_registShortCuts = false;
    bool m_disableSystemSleep = false;
    SettingsEffects *m_effects = nullptr; // the watcher, while one is attached
};

// Seconds since midnight of a local time: hour * 3600 + minute * 60 + second.
std::int64_t secondsOfDay(const QDateTime &localTime);

} // namespace zv
