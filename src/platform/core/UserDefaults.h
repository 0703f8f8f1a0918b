#pragma once
// The user-defaults database: QSettings of the organisation "Zorvane", keys exactly as the program names
// them ("kGeneralSettingsInfoKey", "ShowMenuAlert", ...). Thread-safe: every call takes one lock.
// Values keep their types (maps, lists, strings, numbers) across processes.
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class QSettings;

namespace zv {

class UserDefaults {
public:
    // The program's store, in the user's configuration folder.
    static UserDefaults &standard();
    // Points standard() at a settings file of the caller's choice (tests), or back to the normal store
    // with an empty path.
    static void useFileForTesting(const QString &path);

    QVariant object(const QString &key) const;
    bool contains(const QString &key) const;
    bool boolForKey(const QString &key) const;
    void setObject(const QString &key, const QVariant &value);
    void setBool(const QString &key, bool value) { setObject(key, value); }
    void remove(const QString &key);
    // Writes pending changes to disk; false when the store could not be written.
    bool synchronize();
    QString fileName() const;

    // A store file that exists but cannot be read (garbled, or not readable) is moved aside when the
    // store opens, so that writing the store anew loses nothing of it: this answers where it went
    // ("<file>.unreadable-<date>"), empty when the file was read (or there was none).
    QString unreadableCopy() const;
    // Copies the store file aside the same way (a value in it the program cannot use is about to be
    // replaced) and answers the copy's path; empty when nothing could be copied.
    QString keepCopyAside();

    explicit UserDefaults(const QString &path = {});
    ~UserDefaults();

private:
    QString asideName() const;

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QString m_unreadableCopy;
};

} // namespace zv
