#pragma once
// Recordings that a run left behind (it was killed, or lost its display, before it had given them their
// final names) are found at the next start through the RecordingJournal: each is given the final name of
// the moment it started, in its own folder (a sound-only recording in the audio folder), entered in the
// recent list in the order they were made (so the newest is listed first), and the user is told in one
// notice. Nothing of them is deleted: a file that cannot be moved stays and is listed where it lies, and
// a file that holds nothing playable stays where it is, unlisted.
#include "platform/core/RecordingJournal.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zv {

struct RecoveredRecordings {
    QStringList listed; // entered in the recent list, oldest first
    QString notice;     // what the user is told; empty when nothing was found
};

// Handles the entries (the journal's, less those another running copy still writes) and ends them in the
// journal.
RecoveredRecordings recoverLeftRecordings(const QList<RecordingJournal::Entry> &entries, const QString &audioFolder);
// The same for what the journal holds now.
RecoveredRecordings recoverLeftRecordings(const QString &audioFolder);

} // namespace zv
