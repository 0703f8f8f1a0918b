/*
 * Keeps the list of unfinished recording files as one value under a single user-defaults key. A
 * change reads the whole list with load(), edits it and writes it back with store(). g_mutex is
 * held across those steps so that two threads cannot overwrite each other's change; load() and
 * store() do not lock, so their callers must. anotherRunWrites() uses neither store nor lock and
 * asks the system about the entry's process.
 */
#include "platform/core/RecordingJournal.h"

#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariantList>

#include <cerrno>
#include <mutex>
#include <signal.h>

namespace zv {

namespace {

const QString kKey = QStringLiteral("kRecordingsInProgressKey");
// More than any run writes at once; a damaged store cannot make the list grow without bound.
constexpr int kMaxEntries = 64;
std::mutex g_mutex;

QVariantMap toVariant(const RecordingJournal::Entry &e)
{
    return {{QStringLiteral("path"), e.path},
            {QStringLiteral("kind"), e.kind == RecordingJournal::Kind::Sound ? QStringLiteral("sound") : QStringLiteral("movie")},
            {QStringLiteral("group"), e.group},
            {QStringLiteral("started"), e.started.toMSecsSinceEpoch()},
            {QStringLiteral("pid"), e.pid}};
}

QList<RecordingJournal::Entry> load()
{
    QList<RecordingJournal::Entry> out;
    for (const QVariant &v : UserDefaults::standard().object(kKey).toList().mid(0, kMaxEntries)) {
        const QVariantMap m = v.toMap();
        RecordingJournal::Entry e;
        e.path = m.value(QStringLiteral("path")).toString();
        // The path identifies an entry, so a stored item without one, or one that is not a map, is
        // skipped.
        if (e.path.isEmpty())
            continue;
        // A kind other than "sound", or a missing one, reads as Movie.
        e.kind = m.value(QStringLiteral("kind")).toString() == QLatin1String("sound") ? RecordingJournal::Kind::Sound
                                                                                     : RecordingJournal::Kind::Movie;
        e.group = m.value(QStringLiteral("group")).toString();
        e.started = QDateTime::fromMSecsSinceEpoch(m.value(QStringLiteral("started")).toLongLong());
        e.pid = m.value(QStringLiteral("pid")).toLongLong();
        out.append(e);
    }
    return out;
}

void store(const QList<RecordingJournal::Entry> &entries)
{
    QVariantList list;
    for (const auto &e : entries)
        list.append(toVariant(e));
    if (list.isEmpty())
        UserDefaults::standard().remove(kKey);
    else
        UserDefaults::standard().setObject(kKey, list);
    UserDefaults::standard().synchronize();
}

} // namespace

void RecordingJournal::begin(const QString &path, Kind kind, const QString &group)
{
    std::lock_guard lock(g_mutex);
    QList<Entry> entries = load();
    // A path has at most one entry: beginning it again drops the old one and appends a new one, so
    // the front of the list is the entry begun longest ago.
    entries.removeIf([&](const Entry &e) { return e.path == path; });
    // load() returns at most 64 entries, so removing one is enough: 64 become 63, and the append
    // makes 64 again.
    if (entries.size() >= kMaxEntries)
        entries.removeFirst();
    // A file without a group gets its own path as group and so stands alone.
    entries.append({path, kind, group.isEmpty() ? path : group, QDateTime::currentDateTime(),
                    QCoreApplication::applicationPid()});
    store(entries);
}

void RecordingJournal::end(const QString &path)
{
    if (path.isEmpty())
        return;
    std::lock_guard lock(g_mutex);
    QList<Entry> entries = load();
    // The disk is written only when an entry was removed; an unknown path changes nothing.
    if (entries.removeIf([&](const Entry &e) { return e.path == path; }) > 0)
        store(entries);
}

QList<RecordingJournal::Entry> RecordingJournal::entries()
{
    std::lock_guard lock(g_mutex);
    return load();
}

bool RecordingJournal::anotherRunWrites(const Entry &entry)
{
    // An entry of this process's own number is a stale one of an earlier boot.
    if (entry.pid <= 0 || entry.pid == QCoreApplication::applicationPid())
        return false;
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
    // exists but may not be signalled, so the check goes on.
    if (::kill(pid_t(entry.pid), 0) != 0 && errno != EPERM)
        return false;
    // A process of that number runs; it is this program only when it runs the same executable.
    const QString mine = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString theirs = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry.pid)).canonicalFilePath();
    // canonicalFilePath() is empty when the link cannot be resolved, for instance when the process
    // has just ended. The first test keeps two unresolved paths from counting as equal.
    return !theirs.isEmpty() && theirs == mine;
}

} // namespace zv
