// The Open Recent list and what choosing one of its entries does.
#include "app/RecentRecordings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;

namespace {
void touch(const QString &path)
{
    QFile f(path);
    // A fatal assertion returns only from this helper, so after a failed open the calling test
    // goes on with the failure recorded and the file missing.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
} // namespace

TEST(RecentRecordings, NewestFirstAndEachEntryKeepsItsOwnPath)
{
    EXPECT_TRUE(recentMenuEntries({}).isEmpty());
    // The list runs from oldest to newest and the menu reverses it: index 2, "/c/A.mp4", comes out
    // as entry 0 and index 0 as entry 2.
    const QStringList list{QStringLiteral("/a/A.mp4"), QStringLiteral("/b/B.mp4"), QStringLiteral("/c/A.mp4")};
    const auto entries = recentMenuEntries(list);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].title, QStringLiteral("A.mp4"));
    EXPECT_EQ(entries[0].path, QStringLiteral("/c/A.mp4"));
    EXPECT_EQ(entries[1].path, QStringLiteral("/b/B.mp4"));
    // Same file name in another folder: its own entry, opening its own file.
    EXPECT_EQ(entries[2].title, QStringLiteral("A.mp4"));
    EXPECT_EQ(entries[2].path, QStringLiteral("/a/A.mp4"));
}

TEST(RecentRecordings, ReopenPlans)
{
    QTemporaryDir dir;
    const QString both = dir.filePath(QStringLiteral("both.mp4"));
    const QString wavOnly = dir.filePath(QStringLiteral("wav.mp4"));
    const QString alone = dir.filePath(QStringLiteral("alone.mp4"));
    const QString sound = dir.filePath(QStringLiteral("sound.m4a"));
    // The plan depends on what lies on disk beside the chosen file. "both" gets two sounds, so its
    // row proves that the .m4a wins over the .wav; "gone" is deliberately not created.
    for (const QString &p : {both, dir.filePath(QStringLiteral("both.m4a")), dir.filePath(QStringLiteral("both.wav")),
                             wavOnly, dir.filePath(QStringLiteral("wav.wav")), alone, sound})
        touch(p);

    struct Row {
        QString path;
        ReopenPlan::Action action;
        QString soundPath;
    };
    const Row rows[] = {
        {both, ReopenPlan::Action::Play, dir.filePath(QStringLiteral("both.m4a"))},
        {wavOnly, ReopenPlan::Action::Play, dir.filePath(QStringLiteral("wav.wav"))},
        {alone, ReopenPlan::Action::Play, QString()},
        {sound, ReopenPlan::Action::Reveal, QString()},
        {dir.filePath(QStringLiteral("gone.mp4")), ReopenPlan::Action::AskToDrop, QString()},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        const ReopenPlan plan = planReopen(r.path);
        EXPECT_EQ(plan.action, r.action);
        EXPECT_EQ(plan.soundPath, r.soundPath);
    }
    // The wording follows the extension of the missing path, as there is no file left to look
    // into.
    EXPECT_EQ(planReopen(dir.filePath(QStringLiteral("gone.mp4"))).question,
              QStringLiteral("Video file lost, delete this file?"));
    EXPECT_EQ(planReopen(dir.filePath(QStringLiteral("gone.m4a"))).question,
              QStringLiteral("Audio file lost, delete this file?"));
}

TEST(RecentRecordings, DroppingAnEntryRemovesEveryCopyAndIsStored)
{
    // The copies of "/x.mp4" are not adjacent, so removing just the first match, or just
    // neighbouring duplicates, would leave one behind.
    setRecentList({QStringLiteral("/x.mp4"), QStringLiteral("/y.mp4"), QStringLiteral("/x.mp4")});
    setRecentList(withoutEntry(recentList(), QStringLiteral("/x.mp4")));
    EXPECT_EQ(recentList(), QStringList{QStringLiteral("/y.mp4")});
    // Appending puts the new path at the end, which is the newest place in the stored order.
    appendRecent(QStringLiteral("/z.mp4"));
    EXPECT_EQ(recentList(), (QStringList{QStringLiteral("/y.mp4"), QStringLiteral("/z.mp4")}));
    // The list outlives the test, so it is emptied to keep these paths out of tests that run
    // later.
    setRecentList({});
}
