/*
 * Holds the program's preferences in one variant map, read from the store at construction and
 * written back whole by each setter that goes through setStored. Loading checks the types of known
 * entries and puts defaults in place of wrong ones; a stored value that is no map at all gives way
 * to the full defaults, with a log line and a message kept in m_loadProblem. Getters convert
 * straight from the map, so an absent entry reads as false, zero or empty unless the getter has
 * its own fallback. Shortcut, registration and sleep changes are also passed to m_effects, and
 * skipped when there is none.
 */
#include "engine/GeneralSettings.h"

#include "engine/NSDate+Extend.h"
#include "engine/NSObject+Tools.h"
#include "platform/core/Error.h"
#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zv {

namespace {

enum class Kind { Bool, Integer, String, StringList };

// Ties a settings key to the type its getter relies on; sanitized() walks a table of these.
struct KeyKind {
    const char *key;
    Kind kind;
};

// A stored entry whose key has no row here passes through sanitized() unchecked, so a new setting
// needs its row as well as its getter and setter.
constexpr KeyKind kKeyKinds[] = {
    {kGeneralSettingsVersionKey, Kind::Integer},
    {kGeneralSettingsShowTimerAnimatedKey, Kind::Bool},
    {kGeneralSettingsCaptureMouseClickKey, Kind::Bool},
    {kGeneralSettingsEnabledRecordShortCutKey, Kind::Bool},
    {kGeneralSettingsRecordPauseCutsKey, Kind::StringList},
    {kGeneralSettingsRecordStopCutsKey, Kind::StringList},
    {kGeneralSettingsRecordAudioTypeKey, Kind::Integer},
    {kGeneralSettingsScreenStartTimerKey, Kind::Integer},
    {kGeneralSettingsScreenRecordDurationKey, Kind::Integer},
    {kGeneralSettingsAudioRecordDurationKey, Kind::Integer},
    {kGeneralSettingsDefaultVideoPathKey, Kind::String},
    {kGeneralSettingsDefaultAudioPathKey, Kind::String},
    {kGeneralSettingsDefaultGifPathKey, Kind::String},
    {kGeneralSettingsLastEditFilePathKey, Kind::StringList},
};

// Shared by defaultSettings() and resetShortCuts(), so a fresh start and a reset give the same
// keys.
QStringList defaultPauseCuts() { return {QStringLiteral("⌘"), QStringLiteral("1")}; }
QStringList defaultStopCuts() { return {QStringLiteral("⌘"), QStringLiteral("2")}; }

// Timers, durations, folders and the list of edited files have no default here: their getters cope
// with a missing entry, and sanitized() drops a wrongly typed one instead of replacing it.
QVariantMap defaultSettings()
{
    return {
        {kGeneralSettingsVersionKey, 0},
        {kGeneralSettingsShowTimerAnimatedKey, true},
        {kGeneralSettingsCaptureMouseClickKey, true},
        {kGeneralSettingsEnabledRecordShortCutKey, true},
        {kGeneralSettingsRecordPauseCutsKey, defaultPauseCuts()},
        {kGeneralSettingsRecordStopCutsKey, defaultStopCuts()},
        {kGeneralSettingsRecordAudioTypeKey, QVariant::fromValue<qulonglong>(RecordAudioTypeSystemAndMicrophone)},
    };
}

// Goes by the type actually held, not by what QVariant could convert: the string "1" and the
// number 1.0 are both refused, although toInt() would accept them.
bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The value in the form the getters expect, or nothing when it is of the wrong type.
std::optional<QVariant> checked(const QVariant &v, Kind kind)
{
    switch (kind) {
    // Bool and Integer accept the same types, so a switch stored as the number 1 passes and
    // toBool() later reads it as true.
    case Kind::Bool:
    case Kind::Integer:
        return isIntegral(v) ? std::optional(v) : std::nullopt;
    case Kind::String:
        return v.typeId() == QMetaType::QString ? std::optional(v) : std::nullopt;
    case Kind::StringList:
        if (v.typeId() == QMetaType::QStringList)
            return v;
        // A generic list is accepted when each item is a string and is rebuilt as a QStringList.
        // One item of another type refuses the whole list, while an empty list passes.
        if (v.typeId() == QMetaType::QVariantList) {
            QStringList list;
            for (const QVariant &item : v.toList()) {
                if (item.typeId() != QMetaType::QString)
                    return std::nullopt;
                list.append(item.toString());
            }
            return QVariant(list);
        }
        return std::nullopt;
    }
    // Each Kind returns inside the switch; this line only gives the function a result for a value
    // outside the enum.
    return std::nullopt;
}

// Replaces stored values of the wrong type by the key's default, or drops them when the key has none.
QVariantMap sanitized(QVariantMap info)
{
    const QVariantMap defaults = defaultSettings();
    for (const KeyKind &k : kKeyKinds) {
        auto it = info.find(k.key);
        // A missing key stays missing; defaults are not filled in for it.
        if (it == info.end())
            continue;
        if (auto good = checked(it.value(), k.kind)) {
            it.value() = *good;
            continue;
        }
        qWarning().noquote() << "GeneralSettings: the stored" << k.key << "has the wrong type"
                             << it.value().metaType().name() << "- using its default";
        // Erasing is harmless to the loop, which runs over the key table and looks up a fresh
        // iterator for each row.
        if (defaults.contains(k.key))
            it.value() = defaults.value(k.key);
        else
            info.erase(it);
    }
    return info;
}

} // namespace

// Seconds since local midnight, for example 13:05:09 gives 46800 + 300 + 9 = 47109.
std::int64_t secondsOfDay(const QDateTime &localTime)
{
    return std::int64_t(hour(localTime)) * 3600 + minute(localTime) * 60 + second(localTime);
}

QString GeneralSettings::baseFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/Zorvane");
}

// Loads at once, so the getters have a filled map from the start; this can already write to the
// store.
GeneralSettings::GeneralSettings(UserDefaults &store, const QString &baseFolder)
    : m_store(store), m_baseFolder(baseFolder)
{
    loadSettings();
}

// A watcher still attached would keep a dangling model: it is told to let go first.
GeneralSettings::~GeneralSettings()
{
    if (m_effects)
        m_effects->modelGone();
}

const HotKeySlots &GeneralSettings::hotKeys(SettingsEffects::Shortcut which) const
{
    // Static because the function returns a reference, which must outlive the call when there are
    // no effects to ask.
    static const HotKeySlots none{};
    return m_effects ? m_effects->hotKeys(which) : none;
}

// Ends with a usable map whatever the store held. Repairs made by sanitized() stay in memory until
// the next save.
void GeneralSettings::loadSettings()
{
    const QVariant stored = m_store.object(kGeneralSettingsInfoKey);
    m_loadProblem.clear();
    if (stored.typeId() == QMetaType::QVariantMap) {
        m_settingsInfo = sanitized(stored.toMap());
    } else {
        // Garbled settings are replaced by the defaults, but never silently and never without a copy.
        QString kept = m_store.unreadableCopy();
        // A value that can be read but is not a map has no copy yet. It must be made here, before
        // loadDefaultSettings() overwrites the stored value.
        if (kept.isEmpty() && stored.isValid())
            kept = m_store.keepCopyAside();
        // With nothing stored and no copy kept there is nothing to report, so the defaults are
        // taken silently and m_loadProblem stays empty.
        if (!kept.isEmpty() || stored.isValid()) {
            logFailure("loadSettings", 0, QStringLiteral("the stored settings cannot be read; using the defaults (the old file: %1)")
                                              .arg(kept.isEmpty() ? QStringLiteral("not kept") : kept));
            m_loadProblem = kept.isEmpty()
                                ? localized("The settings could not be read, so the defaults are used.")
                                : localized("The settings could not be read, so the defaults are used. The old settings file was kept as %1.").arg(kept);
        }
        loadDefaultSettings();
    }
    // The hot-key switch is off at this point, so this only empties the slots.
    if (enabledRecordShortCut() && m_effects) {
        m_effects->shortcutChanged(SettingsEffects::Shortcut::Pause, pausingCuts());
        m_effects->shortcutChanged(SettingsEffects::Shortcut::Stop, stopCuts());
    }
    QDir().mkpath(defaultVideoFolder());
    QDir().mkpath(defaultAudioFolder());
    // Creates the entry as an empty list, which also saves the whole map.
    if (!m_settingsInfo.contains(kGeneralSettingsLastEditFilePathKey))
        setLastEditFilePathArr(QStringList());
}

void GeneralSettings::loadDefaultSettings()
{
    m_settingsInfo = defaultSettings();
    saveSettings();
}

// A failed write is only logged; the values in memory stay in force, and the next save tries the
// whole map again.
void GeneralSettings::saveSettings()
{
    m_store.setObject(kGeneralSettingsInfoKey, m_settingsInfo);
    if (!m_store.synchronize())
        logFailure("saveSettings", 0, QStringLiteral("the settings could not be written to %1").arg(m_store.fileName()));
}

// An invalid variant means "unset" and removes the key. An empty list or string inside a valid
// variant is stored as a value.
void GeneralSettings::setStored(const char *key, const QVariant &value)
{
    if (value.isValid())
        m_settingsInfo.insert(key, value);
    else
        m_settingsInfo.remove(key);
    saveSettings();
}

// Reads as false when the entry is missing, although the default set has it true.
bool GeneralSettings::showTimerAnimated() const { return m_settingsInfo.value(kGeneralSettingsShowTimerAnimatedKey).toBool(); }
void GeneralSettings::setShowTimerAnimated(bool on) { setStored(kGeneralSettingsShowTimerAnimatedKey, on); }
bool GeneralSettings::captureMouseClick() const { return m_settingsInfo.value(kGeneralSettingsCaptureMouseClickKey).toBool(); }
void GeneralSettings::setCaptureMouseClick(bool on) { setStored(kGeneralSettingsCaptureMouseClickKey, on); }

bool GeneralSettings::enabledRecordShortCut() const
{
    return m_settingsInfo.value(kGeneralSettingsEnabledRecordShortCutKey).toBool();
}
void GeneralSettings::setEnabledRecordShortCut(bool on) { setStored(kGeneralSettingsEnabledRecordShortCutKey, on); }

QStringList GeneralSettings::pausingCuts() const { return m_settingsInfo.value(kGeneralSettingsRecordPauseCutsKey).toStringList(); }
// The effects hear of the new keys before the map changes, so pausingCuts() still returns the old
// ones during that call. Nothing given reaches them as an empty list and removes the entry.
void GeneralSettings::setPausingCuts(const std::optional<QStringList> &cuts)
{
    if (m_effects)
        m_effects->shortcutChanged(SettingsEffects::Shortcut::Pause, cuts.value_or(QStringList()));
    setStored(kGeneralSettingsRecordPauseCutsKey, cuts ? QVariant(*cuts) : QVariant());
}

QStringList GeneralSettings::stopCuts() const { return m_settingsInfo.value(kGeneralSettingsRecordStopCutsKey).toStringList(); }
void GeneralSettings::setStopCuts(const std::optional<QStringList> &cuts)
{
    if (m_effects)
        m_effects->shortcutChanged(SettingsEffects::Shortcut::Stop, cuts.value_or(QStringList()));
    setStored(kGeneralSettingsRecordStopCutsKey, cuts ? QVariant(*cuts) : QVariant());
}

// Fills in all three entries before telling the effects, because the calls below read the new keys
// back through the getters.
void GeneralSettings::resetShortCuts()
{
    m_settingsInfo.insert(kGeneralSettingsEnabledRecordShortCutKey, true);
    m_settingsInfo.insert(kGeneralSettingsRecordPauseCutsKey, defaultPauseCuts());
    m_settingsInfo.insert(kGeneralSettingsRecordStopCutsKey, defaultStopCuts());
    if (!m_effects)
        return;
    m_effects->shortcutChanged(SettingsEffects::Shortcut::Pause, pausingCuts());
    m_effects->shortcutChanged(SettingsEffects::Shortcut::Stop, stopCuts());
}

// Held in a field and not in the settings map, so it is not saved; the field is set before the
// effects are told.
void GeneralSettings::setRegistShortCuts(bool on)
{
    m_registShortCuts = on;
    if (m_effects)
        m_effects->registrationChanged();
}

RecordAudioType GeneralSettings::recordAudioType() const
{
    return RecordAudioType(m_settingsInfo.value(kGeneralSettingsRecordAudioTypeKey).toULongLong());
}
void GeneralSettings::setRecordAudioType(RecordAudioType type)
{
    // Saved as a plain unsigned number, a type that isIntegral() accepts on the next load.
    setStored(kGeneralSettingsRecordAudioTypeKey, QVariant::fromValue<qulonglong>(type));
}

std::int64_t GeneralSettings::screenStartTimer() const
{
    const QVariant v = m_settingsInfo.value(kGeneralSettingsScreenStartTimerKey);
    // Without a stored start time the answer is the present time of day, so it moves on from call
    // to call.
    return v.isValid() ? v.toLongLong() : secondsOfDay(QDateTime::currentDateTime());
}
void GeneralSettings::setScreenStartTimer(std::int64_t seconds)
{
    setStored(kGeneralSettingsScreenStartTimerKey, QVariant::fromValue<qlonglong>(seconds));
}

std::int64_t GeneralSettings::screenRecordDuration() const
{
    return m_settingsInfo.value(kGeneralSettingsScreenRecordDurationKey).toLongLong();
}
void GeneralSettings::setScreenRecordDuration(std::int64_t seconds)
{
    setStored(kGeneralSettingsScreenRecordDurationKey, QVariant::fromValue<qlonglong>(seconds));
}

std::int64_t GeneralSettings::audioRecordDuration() const
{
    return m_settingsInfo.value(kGeneralSettingsAudioRecordDurationKey).toLongLong();
}
void GeneralSettings::setAudioRecordDuration(std::int64_t seconds)
{
    setStored(kGeneralSettingsAudioRecordDurationKey, QVariant::fromValue<qlonglong>(seconds));
}

// Tests the folder on each call and leaves the stored path untouched, so a folder that is unusable
// now is used again once it can be written to.
QString GeneralSettings::usableFolder(const char *key, const QString &fallback) const
{
    const QString stored = m_settingsInfo.value(key).toString();
    QDir().mkpath(fallback);
    // A relative path would depend on the working directory, so it counts as unset.
    if (stored.isEmpty() || !QDir::isAbsolutePath(stored))
        return fallback;
    // A missing folder is created first; if that fails, the isDir() test below leads to the
    // fallback.
    if (!QFileInfo::exists(stored))
        QDir().mkpath(stored);
    // A path that names a file, or a folder this user cannot write into, would make every recording fail.
    const QFileInfo info(stored);
    return info.isDir() && info.isWritable() ? stored : fallback;
}

QString GeneralSettings::defaultVideoPath() const { return usableFolder(kGeneralSettingsDefaultVideoPathKey, defaultVideoFolder()); }
void GeneralSettings::setDefaultVideoPath(const QString &path)
{
    // An empty path removes the entry, which brings the getter back to the default folder.
    setStored(kGeneralSettingsDefaultVideoPathKey, path.isEmpty() ? QVariant() : QVariant(path));
}

QString GeneralSettings::defaultAudioPath() const { return usableFolder(kGeneralSettingsDefaultAudioPathKey, defaultAudioFolder()); }
void GeneralSettings::setDefaultAudioPath(const QString &path)
{
    setStored(kGeneralSettingsDefaultAudioPathKey, path.isEmpty() ? QVariant() : QVariant(path));
}

// Returned as stored, without the folder test of the video and audio paths; empty when unset.
QString GeneralSettings::defaultGIFPath() const { return m_settingsInfo.value(kGeneralSettingsDefaultGifPathKey).toString(); }
void GeneralSettings::setDefaultGIFPath(const QString &path)
{
    setStored(kGeneralSettingsDefaultGifPathKey, path.isEmpty() ? QVariant() : QVariant(path));
}

QStringList GeneralSettings::lastEditFilePathArr() const
{
    return m_settingsInfo.value(kGeneralSettingsLastEditFilePathKey).toStringList();
}
void GeneralSettings::setLastEditFilePathArr(const std::optional<QStringList> &paths)
{
    setStored(kGeneralSettingsLastEditFilePathKey, paths ? QVariant(*paths) : QVariant());
}

// Lasts only as long as this object, since it never enters the settings map.
void GeneralSettings::setDisableSystemSleep(bool on)
{
    m_disableSystemSleep = on;
    if (m_effects)
        m_effects->sleepChanged(on);
}

} // namespace zv
