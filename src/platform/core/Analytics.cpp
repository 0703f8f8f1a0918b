/*
 * Appends events as JSON lines to a local file, through one shared instance. start() sets the path
 * and opens the gate, stop() closes it, and event() checks it under the same mutex that guards the
 * path and the writing.
 */
#include "platform/core/Analytics.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace zv {

Analytics &Analytics::shared()
{
    static Analytics *analytics = new Analytics; // used from shutdown paths too
    return *analytics;
}

void Analytics::start(const QString &logPath)
{
    QString path = logPath;
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/analytics.log");
    // Creates the folder, since opening the file for appending would not.
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::lock_guard lock(m_mutex);
    m_path = path;
    m_started = true;
}

void Analytics::stop()
{
    // The path is kept, so logPath() still answers after a stop.
    std::lock_guard lock(m_mutex);
    m_started = false;
}

bool Analytics::isStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

QString Analytics::logPath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

bool Analytics::event(const QString &name, const QVariantMap &properties)
{
    QJsonObject line{{QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                     {QStringLiteral("event"), name},
                     {QStringLiteral("properties"), QJsonObject::fromVariantMap(properties)}};
    // Compact JSON escapes line breaks inside strings, so each event stays on one line.
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::lock_guard lock(m_mutex);
    if (!m_started)
        return false;
    // Opened anew for each event, so a log the user deleted is created again by the next one.
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return file.write(bytes) == bytes.size();
}

} // namespace zv
