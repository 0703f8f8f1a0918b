#include "platform/core/UserDefaults.h"

#include <QSettings>

namespace zv {

namespace {
std::mutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;
} // namespace

UserDefaults::UserDefaults(const QString &path)
    : m_settings(path.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("Zorvane"), QStringLiteral("Zorvane"))
                                : std::make_unique<QSettings>(path, QSettings::IniFormat))
{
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
    return m_settings->status() == QSettings::NoError;
}

QString UserDefaults::fileName() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

} // namespace zv
