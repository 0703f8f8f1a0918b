// The move of a finished recording to its date-pattern name.
#include "app/FinalName.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;

namespace {

// ASSERT_TRUE inside this helper returns only from the helper: a failed write is recorded as a
// fatal failure, but the calling test runs on.
void write(const QString &path, const QByteArray &bytes) { ASSERT_TRUE(test::writeBytes(path, bytes)); }

} // namespace

TEST(FinalName, DatePatternAndOwnFolderAndExtension)
{
    // Date, time and milliseconds are joined with leading zeros: 20260304, then 050607, then 089,
    // which makes 17 digits.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    EXPECT_EQ(finalBaseName(when), QStringLiteral("20260304050607089"));
    // Only the base name is replaced. The folder and the extension are taken from the raw path, so
    // .m4a stays .m4a.
    EXPECT_EQ(finalPath(QStringLiteral("/v/raw-1.mp4"), QStringLiteral("B")), QStringLiteral("/v/B.mp4"));
    EXPECT_EQ(finalPath(QStringLiteral("/a/raw.m4a"), QStringLiteral("B")), QStringLiteral("/a/B.m4a"));
}

TEST(FinalName, MovesAndNeverReplacesAnotherFile)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("raw-1.mp4"));
    const QString taken = dir.filePath(QStringLiteral("B.mp4"));
    write(raw, "second recording");
    write(taken, "first recording");

    // raw-1.mp4 would become B.mp4 in the same folder, and that name is already taken.
    const FinalMove clash = moveToFinalName(raw, QStringLiteral("B"));
    EXPECT_TRUE(clash.error.has_value());
    EXPECT_EQ(clash.path, raw);                       // kept under its raw name, where it was
    EXPECT_EQ(test::fileBytes(raw), QByteArray("second recording"));
    EXPECT_EQ(test::fileBytes(taken), QByteArray("first recording")); // the other file is untouched

    const FinalMove moved = moveToFinalName(raw, QStringLiteral("C"));
    EXPECT_FALSE(moved.error.has_value());
    EXPECT_EQ(moved.path, dir.filePath(QStringLiteral("C.mp4")));
    EXPECT_EQ(test::fileBytes(moved.path), QByteArray("second recording"));
    EXPECT_FALSE(QFileInfo::exists(raw));
}

TEST(FinalName, FailedMoveLeavesTheFileInPlace)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("raw.mp4"));
    write(raw, "frames");
    // The folders missing/sub do not exist, so the move has to fail instead of creating them.
    const MaybeError err = moveFileNoReplace(raw, dir.filePath(QStringLiteral("missing/sub/x.mp4")));
    ASSERT_TRUE(err.has_value());
    EXPECT_FALSE(err->message.isEmpty());
    EXPECT_EQ(test::fileBytes(raw), QByteArray("frames"));
}

TEST(FinalName, MovesAcrossFileSystems)
{
    // /dev/shm is a tmpfs on Linux; the temporary folder is normally on another file system.
    QTemporaryDir shm(QStringLiteral("/dev/shm/zv-move-XXXXXX"));
    QTemporaryDir dir;
    if (!shm.isValid() || !dir.isValid())
        GTEST_SKIP() << "no second file system to move across";
    // The source lies in shared memory and the target in the temporary folder. A plain rename
    // cannot cross file systems, so the bytes have to be copied.
    const QString raw = shm.filePath(QStringLiteral("raw.mp4"));
    // The single odd byte at 12345 makes the comparison notice shifted content, which a run of
    // equal bytes would hide.
    QByteArray bytes(300000, 'x');
    bytes[12345] = 'y';
    write(raw, bytes);
    const QString target = dir.filePath(QStringLiteral("final.mp4"));
    const MaybeError err = moveFileNoReplace(raw, target);
    ASSERT_FALSE(err.has_value()) << err->message.toStdString();
    EXPECT_EQ(test::fileBytes(target), bytes);
    EXPECT_FALSE(QFileInfo::exists(raw));
    // Hidden files are counted too, since a leftover temporary file could have a name starting
    // with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left

    // Across file systems a taken name is refused too.
    write(raw, "again");
    // The first move took the raw file away, so the write above creates it anew while the target
    // still holds the first content.
    EXPECT_TRUE(moveFileNoReplace(raw, target).has_value());
    EXPECT_EQ(test::fileBytes(target), bytes);
    EXPECT_EQ(test::fileBytes(raw), QByteArray("again"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
