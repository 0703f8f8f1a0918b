// A disk that is full when a complete recording is rewritten into the ordinary layout: the recording is
// whole in its fragmented layout, so it stays as it is and finishing is no failure; nothing else is left
// in the folder. Writing it while the disk fills, and closing writers as their files stand at exit.
#include "platform/media/FileWriter.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MovieWriter.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

constexpr const char *kChildVariable = "ZV_FULL_DISK_CHILD";

// Child mode of this test binary, run on a small file system of its own: records frames of grain until
// the file fills a little over half of it, then finishes (the rewrite needs as much again) and reports
// what it finds. Runs before main(), so no test framework or application is involved.
[[maybe_unused]] const int childMode = [] {
    const char *folder = std::getenv(kChildVariable);
    if (!folder)
        return 0;
    const QString path = QDir(QString::fromUtf8(folder)).filePath("rec.mp4");
    zv::MovieWriterOptions options;
    options.video = {320, 240, 30, 2000000, 15};
    auto writer = zv::MovieWriter::create(path, options);
    if (!writer)
        std::_Exit(2);
    struct statvfs fs = {};
    statvfs(folder, &fs);
    const double capacity = double(fs.f_blocks) * double(fs.f_frsize);
    QImage grain(320, 240, QImage::Format_RGB32);
    int frames = 0;
    for (struct stat st = {}; frames < 3000; ++frames) {
        if (stat(path.toUtf8().constData(), &st) == 0 && double(st.st_size) > 0.55 * capacity && frames % 15 == 0)
            break;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                grain.setPixel(x, y, qRgb((x * y + frames * 7919) % 251, (x + frames) % 256, (y * 31) % 256));
        if (writer->appendImage(grain, frames / 30.0))
            std::_Exit(3);
    }
    const zv::MaybeError finished = writer->finish();
    writer.reset();
    const auto info = zv::probeMedia(path);
    std::printf("finish %s\n", finished ? qPrintable(finished->toString()) : "ok");
    std::printf("frames %d %d\n", frames, int(zv::test::decodeFrameIndices(path).size()));
    std::printf("files %s\n", qPrintable(QDir(QString::fromUtf8(folder)).entryList(QDir::Files | QDir::Hidden).join(',')));
    std::printf("duration %.2f\n", info ? info->duration : -1.0);
    std::fflush(stdout);
    std::_Exit(0);
}();

} // namespace

TEST(FullDisk, ACompleteRecordingStaysWhenItsRewriteFindsTheDiskFull)
{
    // A file system of 2 MB of our own, in a mount namespace of our own (no privileges needed).
    QProcess probe;
    probe.start("unshare", {"-rm", "true"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        GTEST_SKIP() << "this machine lets no process make a mount namespace of its own";
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start("unshare", {"-rm", "sh", "-c", "mount -t tmpfs -o size=2m zvfull \"$1\" && exec \"$2\"", "sh",
                            dir.path(), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(child.exitCode(), 0) << lines.join(" | ").toStdString();
    ASSERT_EQ(lines.size(), 4) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines[0], "finish ok");
    const QStringList frames = lines[1].split(' ');
    ASSERT_EQ(frames.size(), 3);
    EXPECT_GT(frames[1].toInt(), 30);
    EXPECT_EQ(frames[2], frames[1]) << "every frame appended is in the file";
    EXPECT_EQ(lines[2], "files rec.mp4") << "the rewrite's half file is gone";
    EXPECT_NEAR(lines[3].section(' ', 1).toDouble(), frames[1].toInt() / 30.0, 0.1);
}

TEST(FullDisk, WritersStillOpenAtExitAreClosedWithEveryFrameAppended)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("open.mp4");
    zv::MovieWriterOptions options;
    options.video = {320, 240, 30, 1000000, 30};
    auto writer = zv::MovieWriter::create(path, options);
    ASSERT_TRUE(writer);
    for (int i = 0; i < 100; ++i)
        ASSERT_FALSE(writer->appendImage(zv::test::indexImage(i, {320, 240}), i / 30.0));
    zv::media::FileWriter::closeUnfinished();
    // Closed as it stood: every frame in, including those after the last key frame, and nothing later.
    EXPECT_TRUE(writer->appendImage(zv::test::indexImage(100, {320, 240}), 100 / 30.0));
    const auto frames = zv::test::decodeFrameIndices(path);
    ASSERT_EQ(frames.size(), 100u);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].index, int(i));
    writer.reset();
    EXPECT_EQ(zv::test::decodeFrameIndices(path).size(), 100u);
}
