#pragma once
// The recent-recordings list (the settings model's lastEditFilePathArr, newest last) as the Open Recent
// submenu shows it, and what choosing an entry does. Entries carry their full path: two recordings with
// the same file name in different folders are two entries that each open their own file.
#include <QList>
#include <QString>
#include <QStringList>

namespace zv {

struct RecentMenuEntry {
    QString title; // the file name
    QString path;  // the entry itself
};

// Newest first.
QList<RecentMenuEntry> recentMenuEntries(const QStringList &list);

struct ReopenPlan {
    enum class Action { AskToDrop, Reveal, Play };
    Action action = Action::AskToDrop;
    QString path;
    QString soundPath;     // Play: a sound file beside the video (".m4a", else ".wav"), or empty
    QString question;      // AskToDrop: the informative text of the alert
};
// What choosing the entry path does: a missing file asks whether to drop it, a sound-only recording
// (".m4a") is revealed in the file manager, a video opens in the player with a sound file beside it.
ReopenPlan planReopen(const QString &path);

// The list without every entry equal to path.
QStringList withoutEntry(QStringList list, const QString &path);

// The list in the settings model; every change is stored at once.
QStringList recentList();
void setRecentList(const QStringList &list);
void appendRecent(const QString &path);

} // namespace zv
