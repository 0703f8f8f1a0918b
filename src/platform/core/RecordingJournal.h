#pragma once
// The recordings being written, kept in the user defaults (and written to disk at every change), so that
// a run that ends before it has handed a recording over (killed, crashed, the machine lost its power)
// leaves the files for the next start to find. Recording files are written in fragments, so what such a
// file holds up to its last fragment plays.
//
// The layer that creates a recording file notes it with begin(); whoever has given the file its final
// place notes that with end(). Entries of a process that still runs are another run's, not left ones.
// Thread-safe.
#include <QDateTime>
#include <QList>
#include <QString>

namespace zv {

class RecordingJournal {
public:
    enum class Kind {
        Movie, // a screen or camera recording: finished in its own folder
        Sound, // a sound-only recording: written to the temporary folder, finished in the audio folder
    };
    struct Entry {
        QString path;
        Kind kind = Kind::Movie;
        QString group;      // the files of one recording (a movie and its separate sound) share it
        QDateTime started;  // when the file was made
        qint64 pid = 0;     // the process that writes it
        bool operator==(const Entry &) const = default;
    };

    static void begin(const QString &path, Kind kind, const QString &group = {});
    static void end(const QString &path);
    static QList<Entry> entries();
    // Whether another process of this program that still runs writes the entry's file.
    static bool anotherRunWrites(const Entry &entry);
};

} // namespace zv
