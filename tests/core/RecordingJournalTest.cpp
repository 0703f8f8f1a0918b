// The journal of recordings being written survives the process that writes it, and tells a file of a
// run that still goes on from one a finished run left.
#include "platform/core/RecordingJournal.h"
#include "platform/core/UserDefaults.h"
#include "support/SleeperChild.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

using zv::RecordingJournal;

namespace {

struct JournalTest : ::testing::Test {
    void SetUp() override
    {
        for (const auto &e : RecordingJournal::entries())
            RecordingJournal::end(e.path);
    }
};

} // namespace

TEST_F(JournalTest, EntriesAreOnDiskAtOnceAndEndOneByOne)
{
    const QDateTime before = QDateTime::currentDateTime();
    RecordingJournal::begin("/v/A-1.mp4", RecordingJournal::Kind::Movie, "A-1");
    RecordingJournal::begin("/v/A-1.m4a", RecordingJournal::Kind::Movie, "A-1");
    RecordingJournal::begin("/tmp/B.m4a", RecordingJournal::Kind::Sound);
    RecordingJournal::begin("/v/A-1.mp4", RecordingJournal::Kind::Movie, "A-1"); // again: still one entry

    // What another process reads from the store file, with nothing more written by this one.
    QSettings onDisk(zv::UserDefaults::standard().fileName(), QSettings::IniFormat);
    ASSERT_EQ(onDisk.value("kRecordingsInProgressKey").toList().size(), 3);

    const auto entries = RecordingJournal::entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].path, "/v/A-1.m4a");
    EXPECT_EQ(entries[0].group, "A-1");
    EXPECT_EQ(entries[1].kind, RecordingJournal::Kind::Sound);
    EXPECT_EQ(entries[1].group, "/tmp/B.m4a"); // a file alone is its own group
    EXPECT_EQ(entries[2].path, "/v/A-1.mp4");
    for (const auto &e : entries) {
        EXPECT_EQ(e.pid, QCoreApplication::applicationPid());
        EXPECT_GE(e.started.toMSecsSinceEpoch(), before.toMSecsSinceEpoch());
    }

    RecordingJournal::end("/v/A-1.mp4");
    RecordingJournal::end("/not/there.mp4");
    RecordingJournal::end({});
    ASSERT_EQ(RecordingJournal::entries().size(), 2);
    RecordingJournal::end("/v/A-1.m4a");
    RecordingJournal::end("/tmp/B.m4a");
    EXPECT_TRUE(RecordingJournal::entries().isEmpty());
    EXPECT_FALSE(zv::UserDefaults::standard().contains("kRecordingsInProgressKey"));
}

TEST_F(JournalTest, OnlyAnotherRunningCopyOfTheProgramStillWritesItsEntries)
{
    // A process of another program under a number, and one that has ended.
    QProcess other;
    other.start("sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    // Another copy of this program: the same executable.
    QProcess copy;
    ASSERT_TRUE(zv::test::startSleeper(copy));

    struct Row {
        const char *what;
        qint64 pid;
        bool writes;
    };
    for (const Row &r : {Row{"this process (a stale entry of an earlier boot)", QCoreApplication::applicationPid(), false},
                         Row{"a process that ended", endedPid, false},
                         Row{"another program under that number", other.processId(), false},
                         Row{"another copy of the program", copy.processId(), true},
                         Row{"no number", 0, false}}) {
        SCOPED_TRACE(r.what);
        RecordingJournal::Entry e;
        e.path = "/v/x.mp4";
        e.pid = r.pid;
        EXPECT_EQ(RecordingJournal::anotherRunWrites(e), r.writes);
    }
    other.kill();
    copy.kill();
    other.waitForFinished();
    copy.waitForFinished();
}
