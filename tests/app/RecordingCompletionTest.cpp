// The road of a finished recording: join, move to the date-pattern name, recent list, player, window end.
#include "app/RecordingCompletion.h"

#include "services/contracts/RecordKind.h"
#include "platform/core/Dispatch.h"
#include "support/EventLoop.h"
#include "support/FileBytes.h"
#include "TestWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;
using zv::test::TestPlayer;
using zv::test::TestRecorder;

namespace {

// The assertion leaves only this helper: a failed write is recorded, but the calling test still
// runs on.
void write(const QString &path, const QByteArray &bytes) { ASSERT_TRUE(test::writeBytes(path, bytes)); }

enum class Join { Joins, Fails };

// Plays the rest of the application around one RecordingCompletion: the hooks answer its requests
// and record them in these fields, while the files are real ones in a temporary folder. Timed
// steps run on the virtual clock, so delays can be checked exactly without waiting for them.
struct Road {
    QTemporaryDir dir;
    VirtualMainClock clock;
    RecordingCompletion *completion = nullptr;
    Join join = Join::Joins;
    int joins = 0;
    QStringList recent;
    std::shared_ptr<TestPlayer> player;
    bool hasPlayer = true;
    // Starts with all four low bits set, so clearing a kind shows as a missing bit and clearing a
    // wrong one is noticed too.
    int mask = 0xF;
    int restores = 0;
    QStringList messages;

    Road()
    {
        // Installed before the completion exists, so that its delays are counted on this clock
        // from the start.
        setMainClock(&clock);
        RecordingCompletion::Hooks hooks;
        hooks.combine = [this](const QString &video, const QString &sound, RecordingCompletion::JoinDone done) {
            // Without a sound file there is nothing to join: the answer is an empty path with no
            // error, and the attempt is not counted in joins.
            if (sound.isEmpty() || !QFileInfo::exists(sound)) {
                Dispatch::main([done] { done({}, std::nullopt); });
                return;
            }
            ++joins;
            const QString out = QFileInfo(video).dir().filePath(QFileInfo(video).completeBaseName() + "-final.mp4");
            // A failing join still leaves a "-final.mp4" behind and reports its path together with
            // the error, so the tests can check that the leftover is removed. For raw-1.mp4 the
            // output is raw-1-final.mp4.
            write(out, join == Join::Joins ? test::fileBytes(video) + test::fileBytes(sound) : QByteArray("partial"));
            const MaybeError err = join == Join::Joins ? MaybeError() : Error("Combiner", 5, "export failed");
            // The answer is queued rather than given inside the call, so complete() returns before
            // the join is reported and the tests must call settle() before looking at results.
            Dispatch::main([done, out, err] { done(out, err); });
        };
        hooks.playWindowWithFile = [this](const QString &file) -> std::shared_ptr<Player> {
            if (!hasPlayer)
                return nullptr;
            player = std::make_shared<TestPlayer>();
            player->file = file;
            return player;
        };
        hooks.appendRecent = [this](const QString &p) { recent << p; };
        hooks.restoreMainWindow = [this] { ++restores; };
        hooks.clearKind = [this](int kind) { mask &= ~kind; };
        hooks.showMessage = [this](const QString &t) { messages << t; };
        completion = new RecordingCompletion(hooks);
    }
    ~Road()
    {
        // The completion goes first, while the clock its delayed work may use is still installed;
        // the clock is then uninstalled before the member itself is destroyed.
        delete completion;
        setMainClock(nullptr);
    }
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    // Lets queued main-queue work run, then moves virtual time on.
    void settle(double seconds = 0)
    {
        // The order matters: the first spin lets a queued join answer start its follow-up delays,
        // the advance makes them due, and the second spin runs what they queued in turn. The spins
        // take real time and do not move the virtual clock.
        zv::test::spin(0.05);
        clock.advance(seconds);
        zv::test::spin(0.05);
    }
};

// Seventeen digits are a date and time down to the millisecond, yyyyMMddHHmmsszzz: 4 + 2 + 2 + 2 +
// 2 + 2 + 3.
const QRegularExpression kFinal(QStringLiteral("^\\d{17}\\.(mp4|m4a)$"));

} // namespace

TEST(RecordingCompletion, ScreenRecordingWithSeparateSoundIsJoinedMovedListedAndOpened)
{
    Road road;
    auto window = std::make_shared<TestRecorder>();
    // A value unlikely to be a default, so finding it in the player proves that it was carried
    // over from the recorder window.
    window->framesPerSecond = 12.5f;
    write(road.file("raw-1.mp4"), "VIDEO");
    write(road.file("raw-1.m4a"), "SOUND");

    road.completion->complete(kRecordKindScreen, false, window, road.file("raw-1.mp4"), road.file("raw-1.m4a"), {});
    road.settle();
    EXPECT_EQ(road.joins, 1);
    const QStringList files = road.files();
    ASSERT_EQ(files.size(), 1) << files.join(",").toStdString(); // raw video, raw sound and "-final" are gone
    EXPECT_TRUE(kFinal.match(files[0]).hasMatch()) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(".mp4"));
    const QString final = road.file(files[0].toLatin1().constData());
    // The fake join appends the sound's bytes to the video's, so this content shows that the
    // joined file was kept and not the raw video.
    EXPECT_EQ(test::fileBytes(final), QByteArray("VIDEOSOUND"));
    EXPECT_EQ(road.recent, QStringList{final});
    ASSERT_TRUE(road.player);
    EXPECT_EQ(road.player->file, final);
    EXPECT_TRUE(road.player->audio.isEmpty()); // the joined movie holds its sound
    EXPECT_FLOAT_EQ(road.player->fps, 12.5f);
    EXPECT_TRUE(road.player->presented);
    EXPECT_EQ(road.mask, 0xF & ~kRecordKindScreen);
    // The window is hidden at once but closed only after a delay; with no virtual time passed yet,
    // "close" must not appear.
    EXPECT_EQ(window->calls, QStringList{"hide"});
    road.settle(0.1);
    EXPECT_EQ(window->calls, (QStringList{"hide", "close"}));
    EXPECT_TRUE(road.messages.isEmpty());

    // Closing the player brings the main window back 0.3 s later and lets the player go.
    EXPECT_EQ(road.completion->openPlayers(), 1u);
    road.player->closed();
    // The two steps bracket the 0.3 s delay: at 0.29 s nothing has been restored, at 0.31 s it
    // has.
    road.settle(0.29);
    EXPECT_EQ(road.restores, 0);
    road.settle(0.02);
    EXPECT_EQ(road.restores, 1);
    EXPECT_EQ(road.completion->openPlayers(), 0u);
}

TEST(RecordingCompletion, FilesKeepTheirSoundWhenNothingIsJoined)
{
    struct Row {
        const char *what;
        int kind;
        bool withSound;
        Join join;
        int expectedFiles;
        bool playerGetsSound;
    };
    // A successful join would leave one file. Where the sound stays separate, because the join
    // failed or the kind is not joined, two files remain and the player must be given both.
    const Row rows[] = {
        {"screen, sound inside the video", kRecordKindScreen, false, Join::Joins, 1, false},
        {"screen, the join fails", kRecordKindScreen, true, Join::Fails, 2, true},
        {"camera with a separate sound", kRecordKindCamera, true, Join::Joins, 2, true},
        {"cabled device", kRecordKindIOSDevice, false, Join::Joins, 1, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Road road;
        road.join = r.join;
        auto window = std::make_shared<TestRecorder>();
        write(road.file("raw.mp4"), "VIDEO");
        if (r.withSound)
            write(road.file("raw.m4a"), "SOUND");
        road.completion->complete(r.kind, false, window, road.file("raw.mp4"),
                                  r.withSound ? road.file("raw.m4a") : QString(), {});
        road.settle();
        const QStringList files = road.files();
        ASSERT_EQ(files.size(), r.expectedFiles) << files.join(",").toStdString(); // no "-final" left over
        for (const QString &f : files)
            EXPECT_TRUE(kFinal.match(f).hasMatch()) << f.toStdString();
        // The player is handed both paths, but the shared base name is also what lets a later
        // reopening find the sound beside its video.
        if (files.size() == 2) { // one base name, each file its own extension
            EXPECT_EQ(QFileInfo(files[0]).completeBaseName(), QFileInfo(files[1]).completeBaseName());
        }
        ASSERT_TRUE(road.player);
        // Even after a failed join the player shows the untouched raw video, not the "partial"
        // output.
        EXPECT_EQ(test::fileBytes(road.player->file), QByteArray("VIDEO"));
        EXPECT_EQ(!road.player->audio.isEmpty(), r.playerGetsSound);
        if (r.playerGetsSound) {
            EXPECT_EQ(test::fileBytes(road.player->audio), QByteArray("SOUND"));
        }
        // The camera row has a sound file on disk, so a count of 0 there shows that no join was
        // asked for with it. The failing screen join still counts as 1.
        EXPECT_EQ(road.joins, r.kind == kRecordKindScreen && r.withSound ? 1 : 0);
        EXPECT_EQ(road.mask & r.kind, 0);
    }
}

TEST(RecordingCompletion, ATakenFinalNameKeepsTheRawNameTheOtherFileAndTellsTheUser)
{
    Road road;
    auto window = std::make_shared<TestRecorder>();
    write(road.file("raw.mp4"), "SECOND");
    // Every name the clock could give in the next seconds is taken by an earlier recording.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    // One file per millisecond for three seconds from now. The completion has to choose its name
    // within that span, otherwise it would find a free one and the test would fail. The date
    // pattern must match the one used for final names.
    for (int ms = 0; ms < 3000; ++ms) {
        const QString name = now.addMSecs(ms).toString("yyyyMMddHHmmsszzz") + ".mp4";
        write(road.file(name.toLatin1().constData()), "FIRST");
        taken << name;
    }
    road.completion->complete(kRecordKindCamera, false, window, road.file("raw.mp4"), {}, {});
    road.settle();
    ASSERT_TRUE(road.player);
    EXPECT_EQ(road.player->file, road.file("raw.mp4"));
    EXPECT_EQ(test::fileBytes(road.file("raw.mp4")), QByteArray("SECOND"));
    // Asserts instead of expecting, so that one overwriting bug stops at the first damaged file
    // rather than printing thousands of failures.
    for (const QString &name : taken)
        ASSERT_EQ(test::fileBytes(road.file(name.toLatin1().constData())), QByteArray("FIRST")) << name.toStdString();
    // The list must hold the path where the file really lies, or the entry would lead nowhere.
    EXPECT_EQ(road.recent, QStringList{road.file("raw.mp4")});
    ASSERT_EQ(road.messages.size(), 1);
    // The file by its name, with what happened in plain words; the system's own text stays in the log.
    EXPECT_TRUE(road.messages[0].contains("raw.mp4"));
    EXPECT_FALSE(road.messages[0].contains("renameat") || road.messages[0].contains("File exists"))
        << road.messages[0].toStdString();
}

TEST(RecordingCompletion, AWindowFinishedBeforeItRecordedOnlyGoesAway)
{
    for (bool air : {false, true}) {
        SCOPED_TRACE(air ? "mirrored-device window" : "screen window");
        Road road;
        auto window = std::make_shared<TestRecorder>();
        const int kind = air ? kRecordKindIOSDevice : kRecordKindScreen;
        // Empty video and sound paths are how a window says that it finished without having
        // recorded anything.
        road.completion->complete(kind, air, window, {}, {}, {});
        road.settle();
        EXPECT_EQ(road.joins, 0);
        EXPECT_TRUE(road.recent.isEmpty());
        EXPECT_FALSE(road.player);
        road.settle(0.1);
        EXPECT_EQ(road.mask & kind, 0);
        // The mirrored-device window closes itself; the others are hidden and closed by the shell.
        EXPECT_EQ(window->calls, air ? QStringList{} : (QStringList{"hide", "close"}));
        // At 0.1 s the window has already been dealt with but the main window is still waiting;
        // the next 0.3 s take the clock to 0.4 s, past its delay.
        EXPECT_EQ(road.restores, 0);
        road.settle(0.3);
        EXPECT_EQ(road.restores, 1);
    }
}

TEST(RecordingCompletion, ARecordingThatEndedOnAnErrorIsKeptAndReported)
{
    Road road;
    auto window = std::make_shared<TestRecorder>();
    write(road.file("raw.mp4"), "PARTIAL");
    // The error carries two texts: a technical one with the device path and system call, and a
    // sentence for the user. Only the second may reach the message, while the partial file is
    // still moved, kept and opened like a complete one.
    road.completion->complete(kRecordKindCamera, false, window, road.file("raw.mp4"), {},
                              Error("Capture", 3, "/dev/video3: VIDIOC_DQBUF: No such device (19)",
                                    "The camera “Desk Camera” was disconnected."));
    road.settle();
    ASSERT_TRUE(road.player);
    EXPECT_EQ(test::fileBytes(road.player->file), QByteArray("PARTIAL"));
    ASSERT_EQ(road.messages.size(), 1);
    EXPECT_TRUE(road.messages[0].contains("The camera “Desk Camera” was disconnected."));
    EXPECT_FALSE(road.messages[0].contains("VIDIOC")) << road.messages[0].toStdString();
}

TEST(RecordingCompletion, WithoutAPlayerTheMainWindowComesBack)
{
    Road road;
    // Makes the player hook return null, so there is no player whose closing could bring the main
    // window back.
    road.hasPlayer = false;
    auto window = std::make_shared<TestRecorder>();
    write(road.file("raw.mp4"), "VIDEO");
    road.completion->complete(kRecordKindCamera, false, window, road.file("raw.mp4"), {}, {});
    // Just past the 0.3 s delay, which here has to start without a player being closed.
    road.settle(0.31);
    // The recording is listed even though it could not be opened, so the user can still reach it.
    EXPECT_EQ(road.recent.size(), 1);
    EXPECT_EQ(road.restores, 1);
}
