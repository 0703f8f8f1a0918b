/*
 * Works out what the Open Recent menu lists and what a pick should lead to, and reads and writes
 * the stored list. planReopen only looks at the disk and returns a plan; carrying it out is the
 * caller's part.
 */
#include "app/RecentRecordings.h"

#include "engine/GeneralSettings.h"
#include "services/contracts/AppContext.h"
#include "platform/core/Strings.h"

#include <QDir>
#include <QFileInfo>

namespace zv {

QList<RecentMenuEntry> recentMenuEntries(const QStringList &list)
{
    QList<RecentMenuEntry> entries;
    // New paths are appended at the end, so walking backwards puts the newest first: a.mp4, b.mp4
    // is listed as b.mp4, a.mp4.
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        entries.append({QFileInfo(*it).fileName(), *it});
    return entries;
}

ReopenPlan planReopen(const QString &path)
{
    ReopenPlan plan;
    plan.path = path;
    const QFileInfo info(path);
    // Taken from the path's text, so it also picks the right question when the file is gone.
    const bool sound = info.suffix() == QLatin1String("m4a");
    if (!info.exists()) {
        plan.action = ReopenPlan::Action::AskToDrop;
        plan.question = localized(sound ? "Audio file lost, delete this file?" : "Video file lost, delete this file?");
        return plan;
    }
    if (sound) {
        plan.action = ReopenPlan::Action::Reveal;
        return plan;
    }
    plan.action = ReopenPlan::Action::Play;
    // Only the last extension is dropped: "x.y.mp4" looks for "x.y.m4a", then "x.y.wav". The first
    // found wins; with neither, soundPath stays empty.
    const QString stem = info.dir().filePath(info.completeBaseName());
    for (const char *ext : {".m4a", ".wav"}) {
        const QString candidate = stem + QLatin1String(ext);
        if (QFileInfo::exists(candidate)) {
            plan.soundPath = candidate;
            break;
        }
    }
    return plan;
}

QStringList withoutEntry(QStringList list, const QString &path)
{
    // Removes every entry with exactly this text, duplicates included.
    list.removeAll(path);
    return list;
}

// The list is the program's: the recovery of left recordings, the sound tab and the Open Recent menu
// all append to the one the running program keeps.
QStringList recentList() { return AppContext::program().settings.lastEditFilePathArr(); }

void setRecentList(const QStringList &list) { AppContext::program().settings.setLastEditFilePathArr(list); }

void appendRecent(const QString &path)
{
    // Adds without looking for duplicates, so a path appended twice is listed twice.
    QStringList list = recentList();
    list.append(path);
    setRecentList(list);
}

} // namespace zv
