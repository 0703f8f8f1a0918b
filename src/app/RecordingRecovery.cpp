/*
 * Finishes recordings that an earlier run left in the journal. The entries are gathered into
 * groups, one per recording, and sorted by start time; then each playable file is moved to a name
 * made from that time, and one path per group enters the recent list. Files are probed and moved
 * one by one, so a bad one does not hold back the others of its group.
 */
#include "app/RecordingRecovery.h"

#include "app/FinalName.h"
#include "app/RecentRecordings.h"
#include "platform/core/Strings.h"
#include "platform/media/MediaInfo.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace zv {

namespace {

struct Group {
    QDateTime started;
    QList<RecordingJournal::Entry> files;
};

bool playable(const QString &path)
{
    Error error;
    const auto info = probeMedia(path, &error);
    // A file that opens but has no streams counts as unplayable too; there is no probe error to
    // log in that case.
    if (!info || info->streams.empty()) {
        qWarning().noquote() << "a left recording holds nothing playable and stays as it is:" << path
                             << (info ? QString() : error.toString());
        return false;
    }
    return true;
}

// Moves the file to the final name, in the folder: where it lies now when the move fails.
QString moveLeft(const QString &file, const QString &folder, const QString &base)
{
    QDir().mkpath(folder);
    // The file is named as if it already lay in the target folder, which is what takes a
    // sound-only recording to the audio folder.
    const QString target = finalPath(QDir(folder).filePath(QFileInfo(file).fileName()), base);
    if (auto error = moveFileNoReplace(file, target)) {
        logFailure(*error);
        return file;
    }
    return target;
}

QString noticeFor(const QStringList &listed)
{
    QStringList names;
    for (const QString &path : listed)
        names << QFileInfo(path).fileName();
    if (names.size() == 1)
        return localized("Zorvane ended while it was recording. The recording was saved as “%1” and is listed "
                         "first under Open Recent.")
            .arg(names.first());
    return localized("Zorvane ended while it was recording. These recordings were saved and are listed first "
                     "under Open Recent: %1")
        .arg(names.join(QStringLiteral(", ")));
}

} // namespace

RecoveredRecordings recoverLeftRecordings(const QList<RecordingJournal::Entry> &entries, const QString &audioFolder)
{
    std::map<QString, Group> groups;
    for (const RecordingJournal::Entry &e : entries) {
        // Skipped before anything is touched, so the other run's entry stays in the journal.
        if (RecordingJournal::anotherRunWrites(e))
            continue;
        // Ended before the file is looked at, so entries whose file is gone or unplayable do not
        // come up again at every start.
        RecordingJournal::end(e.path);
        if (!QFileInfo(e.path).isFile())
            continue; // handed over after all, or given up by the user
        Group &g = groups[e.group];
        // The group takes its earliest start: files begun at 10:00:05 and 10:00:04 are both named
        // for 10:00:04. A new group's time is invalid and takes the first entry's.
        if (!g.started.isValid() || e.started < g.started)
            g.started = e.started;
        g.files.append(e);
    }
    std::vector<Group> ordered;
    for (auto &[key, group] : groups)
        ordered.push_back(group);
    // The map is ordered by group key, not by time, and the recent list needs the newest appended
    // last.
    std::sort(ordered.begin(), ordered.end(), [](const Group &a, const Group &b) { return a.started < b.started; });

    RecoveredRecordings out;
    for (const Group &g : ordered) {
        const QString base = finalBaseName(g.started);
        QString movie, sound;
        for (const RecordingJournal::Entry &e : g.files) {
            if (!playable(e.path))
                continue;
            const QString folder =
                e.kind == RecordingJournal::Kind::Sound ? audioFolder : QFileInfo(e.path).absolutePath();
            const QString now = moveLeft(e.path, folder, base);
            qInfo().noquote() << "a recording left by an earlier run is kept as" << now;
            (QFileInfo(now).suffix() == QLatin1String("mp4") ? movie : sound) = now;
        }
        // A movie is listed; its separate sound lies beside it under the same name and plays with it.
        const QString listed = movie.isEmpty() ? sound : movie;
        // None of the group's files was playable, so there is nothing to list.
        if (listed.isEmpty())
            continue;
        appendRecent(listed);
        out.listed << listed;
    }
    if (!out.listed.isEmpty())
        out.notice = noticeFor(out.listed);
    return out;
}

RecoveredRecordings recoverLeftRecordings(const QString &audioFolder)
{
    return recoverLeftRecordings(RecordingJournal::entries(), audioFolder);
}

} // namespace zv
