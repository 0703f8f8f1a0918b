#include "platform/core/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace zv {

namespace {
std::mutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;
} // namespace

namespace {
std::unique_ptr<QSettings> openStore(const QString &path)
{
    return path.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("Zorvane"), QStringLiteral("Zorvane"))
                          : std::make_unique<QSettings>(path, QSettings::IniFormat);
}
} // namespace

UserDefaults::UserDefaults(const QString &path) : m_settings(openStore(path))
{
    // QSettings reads the file on the first access; its status keeps the first error for good, so a store
    // that could not be read reopens on an empty file once the unreadable one is out of the way.
    const QString file = m_settings->fileName();
    m_settings->allKeys();
    if (m_settings->status() != QSettings::NoError && QFileInfo::exists(file)) {
        const QString aside = asideName();
        if (QFile::rename(file, aside)) {
            m_unreadableCopy = aside;
            m_settings = openStore(path);
        }
    }
}

QString UserDefaults::asideName() const
{
    return m_settings->fileName() + QStringLiteral(".unreadable-") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString UserDefaults::unreadableCopy() const
{
    std::lock_guard lock(m_mutex);
    return m_unreadableCopy;
}

QString UserDefaults::keepCopyAside()
{
    std::lock_guard lock(m_mutex);
    const QString aside = asideName();
    QFile::remove(aside);
    return QFile::copy(m_settings->fileName(), aside) ? aside : QString();
}

UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::standard()
{
    std::lock_guard lock(g_standardMutex);
    if (!g_standard)
        g_standard = std::make_unique<UserDefaults>();
    return *g_standard;
}

void UserDefaults::useFileForTesting(const QString &path)
{
    std::lock_guard lock(g_standardMutex);
    g_standard = std::make_unique<UserDefaults>(path);
}

QVariant UserDefaults::object(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = object(key);
    return v.isValid() && v.toBool();
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    if (value.isValid())
        m_settings->setValue(key, value);
    else
        m_settings->remove(key);
}

void UserDefaults::remove(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_settings->remove(key);
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
    // A failed write is an access error; a format error is about what was read, not what was written.
    return m_settings->status() != QSettings::AccessError;
}

QString UserDefaults::fileName() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

} // namespace zv
