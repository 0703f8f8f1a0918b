// Recordings a killed run left are found at the next start: each gets the final name of its start in its
// own folder (a sound-only one in the audio folder), enters the recent list in the order they were made,
// and the user is told once; nothing is deleted, and a copy of the program that still records keeps its
// files.
#include "app/RecordingRecovery.h"

#include "app/RecentRecordings.h"
#include "app/RecordingCompletion.h"
#include "platform/core/Dispatch.h"
#include "support/EventLoop.h"
#include "support/FileBytes.h"
#include "support/MediaFixtures.h"
#include "support/SleeperChild.h"
#include "TestWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;
using Kind = RecordingJournal::Kind;

namespace {

const QDateTime kT0(QDate(2031, 5, 6), QTime(7, 8, 9, 123));

struct Left {
    const char *file;   // under the folder the case names: "v/" video, "t/" temporary
    const char *make;   // "movie", "tone", "junk" or "none"
    Kind kind;
    const char *group;
    int startedAfter;   // seconds after kT0
    bool anotherCopy;   // written by a copy of the program that still runs
};

struct Found {
    const char *file;   // where it lies afterwards, "a/" the audio folder
    const char *bytesOf; // the left file whose bytes it holds
};

} // namespace

TEST(RecordingRecovery, LeftRecordingsGetTheNamesOfTheirStartAndAreListedOnce)
{
    QTemporaryDir dir;
    for (const char *sub : {"v", "t", "a"})
        QDir(dir.path()).mkpath(sub);
    auto at = [&](const char *rel) { return dir.filePath(QString::fromLatin1(rel)); };
    QProcess copy;
    ASSERT_TRUE(test::startSleeper(copy));

    const Left left[] = {
        {"v/MOVIE-1.mp4", "movie", Kind::Movie, "MOVIE-1", 10, false},
        {"v/WIN-2.mp4", "movie", Kind::Movie, "WIN-2", 0, false},           // a window and its
        {"v/WIN-2.m4a", "tone", Kind::Movie, "WIN-2", 0, false},            // separate sound
        {"t/SOUND.m4a", "tone", Kind::Sound, "", 20, false},                 // sound only
        {"v/GONE-3.mp4", "none", Kind::Movie, "GONE-3", 5, false},          // handed over after all
        {"v/JUNK-4.mp4", "junk", Kind::Movie, "JUNK-4", 6, false},          // nothing playable in it
        {"v/BUSY-5.mp4", "movie", Kind::Movie, "BUSY-5", 7, true},          // still being recorded
        {"v/TAKEN-6.mp4", "movie", Kind::Movie, "TAKEN-6", 30, false},      // its final name is taken
    };
    QList<RecordingJournal::Entry> entries;
    for (const Left &l : left) {
        const QString path = at(l.file);
        const QByteArray make(l.make);
        if (make == "movie")
            ASSERT_FALSE(test::makeClip(path, {{160, 120}, 30, 45, 440, -1, true}));
        else if (make == "tone")
            ASSERT_FALSE(test::makeTone(path, 1.0, 660));
        else if (make == "junk")
            ASSERT_TRUE(test::writeBytes(path, "not a movie"));
        entries.append({path, l.kind, QString::fromLatin1(l.group), kT0.addSecs(l.startedAfter),
                        l.anotherCopy ? copy.processId() : 999999999, });
    }
    ASSERT_TRUE(test::writeBytes(at("v/20310506070839123.mp4"), "AN EARLIER RECORDING"));
    for (const auto &e : entries)
        RecordingJournal::begin(e.path, e.kind, e.group); // the journal as the killed run left it
    std::map<QString, QByteArray> bytes;
    for (const Left &l : left)
        bytes[QString::fromLatin1(l.file)] = test::fileBytes(at(l.file));
    setRecentList({"/elsewhere/old.mp4"});

    const RecoveredRecordings found = recoverLeftRecordings(entries, at("a"));

    // Each where its start names it; the window's sound beside its movie under the same name.
    const Found expected[] = {
        {"v/20310506070809123.mp4", "v/WIN-2.mp4"}, {"v/20310506070809123.m4a", "v/WIN-2.m4a"},
        {"v/20310506070819123.mp4", "v/MOVIE-1.mp4"}, {"a/20310506070829123.m4a", "t/SOUND.m4a"},
        {"v/TAKEN-6.mp4", "v/TAKEN-6.mp4"}, {"v/JUNK-4.mp4", "v/JUNK-4.mp4"}, {"v/BUSY-5.mp4", "v/BUSY-5.mp4"},
    };
    for (const Found &f : expected) {
        SCOPED_TRACE(f.file);
        EXPECT_EQ(test::fileBytes(at(f.file)), bytes[QString::fromLatin1(f.bytesOf)]);
    }
    EXPECT_EQ(test::fileBytes(at("v/20310506070839123.mp4")), QByteArray("AN EARLIER RECORDING"));
    EXPECT_EQ(QDir(at("v")).entryList(QDir::Files).size(), 7);
    EXPECT_EQ(QDir(at("t")).entryList(QDir::Files).size(), 0);

    // Listed oldest first after what was there, so that the newest shows first; the movie of a window
    // recording, not its sound; the unplayable and the busy ones not at all.
    const QStringList listed = {at("v/20310506070809123.mp4"), at("v/20310506070819123.mp4"),
                                at("a/20310506070829123.m4a"), at("v/TAKEN-6.mp4")};
    EXPECT_EQ(found.listed, listed);
    EXPECT_EQ(recentList(), QStringList{"/elsewhere/old.mp4"} + listed);
    for (const QString &path : listed)
        EXPECT_TRUE(found.notice.contains(QFileInfo(path).fileName())) << found.notice.toStdString();

    // Only the copy that still records keeps its entry, so a later start finds nothing more.
    ASSERT_EQ(RecordingJournal::entries().size(), 1);
    EXPECT_EQ(RecordingJournal::entries().first().path, at("v/BUSY-5.mp4"));
    RecordingJournal::end(at("v/BUSY-5.mp4"));
}

TEST(RecordingRecovery, AHandedOverRecordingIsNoLongerALeftOne)
{
    QTemporaryDir dir;
    VirtualMainClock clock;
    setMainClock(&clock);
    RecordingCompletion::Hooks hooks;
    hooks.combine = [](const QString &, const QString &, RecordingCompletion::JoinDone done) {
        Dispatch::main([done] { done({}, std::nullopt); });
    };
    hooks.appendRecent = [](const QString &) {};
    hooks.clearKind = [](int) {};
    RecordingCompletion completion(hooks);
    struct Row {
        const char *name;
        int kind;
        const char *video, *sound;
        bool written;
    };
    for (const Row &r : {Row{"screen", 1, "s.mp4", "", true}, Row{"camera with sound", 2, "c.mp4", "c.m4a", true},
                         Row{"a file that never came", 1, "n.mp4", "", false}}) {
        SCOPED_TRACE(r.name);
        const QString video = dir.filePath(r.video);
        const QString sound = *r.sound ? dir.filePath(r.sound) : QString();
        for (const QString &f : {video, sound})
            if (!f.isEmpty()) {
                if (r.written)
                    ASSERT_TRUE(test::writeBytes(f, "DATA"));
                RecordingJournal::begin(f, Kind::Movie, r.name);
            }
        completion.complete(r.kind, false, std::make_shared<test::TestRecorder>(), video, sound, std::nullopt);
        test::spin(0.05); // the join reports on the main queue
        clock.advance(1);
        EXPECT_TRUE(RecordingJournal::entries().isEmpty());
    }
    setMainClock(nullptr);
}
