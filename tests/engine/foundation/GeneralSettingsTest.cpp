/*
 * Exercises the settings model against a real store file in a temporary folder, and the watcher
 * that turns its shortcuts into global hot keys against a fake back end. Most store tests change
 * the model or the file, then read the file through a second reader, so a value that merely sits
 * in memory does not pass. The hot key tests follow the path from a shortcut to the keys held, and
 * from a simulated press to the notification. Settings are read when the model is built, so file
 * content has to be in place before that.
 */
#include "engine/GeneralSettings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include "engine/foundation/FakeHotKeys.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using namespace zv;

namespace {

// Each test gets a new fixture, and with it an empty folder and a store without a file. The base
// folder lies inside the temporary one, so the folders the model makes vanish with it.
class Settings : public ::testing::Test {
protected:
    QString storePath() const { return dir.filePath("defaults.ini"); }
    QString base() const { return dir.filePath("Movies/Zorvane"); }
    // What a fresh reader of the store finds under the settings key.
    QVariantMap storedOnDisk() const { return UserDefaults(storePath()).object(kGeneralSettingsInfoKey).toMap(); }
    // Puts any value under the settings key, including ones the model would not write itself. It
    // must be synchronized to disk before a model is built on it. A failing ASSERT here leaves
    // this helper but not the calling test.
    void storeRaw(const QVariant &info)
    {
        UserDefaults d(storePath());
        d.setObject(kGeneralSettingsInfoKey, info);
        ASSERT_TRUE(d.synchronize());
    }

    QTemporaryDir dir;
    // Declared after the folder because its path comes from there; members are built in this order
    // and destroyed in reverse, so the store closes before the folder is removed.
    std::unique_ptr<UserDefaults> store = std::make_unique<UserDefaults>(storePath());
};

// The default shortcuts, which also serve as the sign that defaults are in force.
const QStringList kPause{"⌘", "1"}, kStop{"⌘", "2"};

} // namespace

TEST_F(Settings, FirstStartStoresTheDefaultsAndMakesTheFolders)
{
    GeneralSettings s(*store, base());
    const QVariantMap expected{
        {kGeneralSettingsVersionKey, 0},
        {kGeneralSettingsShowTimerAnimatedKey, true},
        {kGeneralSettingsCaptureMouseClickKey, true},
        {kGeneralSettingsEnabledRecordShortCutKey, true},
        {kGeneralSettingsRecordPauseCutsKey, kPause},
        {kGeneralSettingsRecordStopCutsKey, kStop},
        {kGeneralSettingsRecordAudioTypeKey, 3},
        {kGeneralSettingsLastEditFilePathKey, QStringList()},
    };
    const QVariantMap onDisk = storedOnDisk();
    // Comparing the key lists catches an extra entry on disk, which the loop over the expected
    // ones would miss.
    EXPECT_EQ(onDisk.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(onDisk.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    // A list of two entries turns into an empty string in the text comparison above, so the
    // shortcut lists need a check of their own.
    EXPECT_EQ(onDisk.value(kGeneralSettingsRecordPauseCutsKey).toStringList(), kPause);
    EXPECT_EQ(onDisk.value(kGeneralSettingsRecordStopCutsKey).toStringList(), kStop);
    // The text "true" would have passed the comparison above as well; the stored value has to come
    // back as a real bool.
    EXPECT_EQ(onDisk.value(kGeneralSettingsShowTimerAnimatedKey).typeId(), QMetaType::Bool);

    EXPECT_TRUE(s.showTimerAnimated());
    EXPECT_TRUE(s.captureMouseClick());
    EXPECT_TRUE(s.enabledRecordShortCut());
    EXPECT_EQ(s.pausingCuts(), kPause);
    EXPECT_EQ(s.stopCuts(), kStop);
    EXPECT_EQ(s.recordAudioType(), 3u);
    // The durations are not among the stored defaults, and a missing number reads as 0.
    EXPECT_EQ(s.screenRecordDuration(), 0);
    EXPECT_EQ(s.audioRecordDuration(), 0);
    EXPECT_TRUE(s.defaultGIFPath().isEmpty());
    EXPECT_TRUE(s.lastEditFilePathArr().isEmpty());
    EXPECT_FALSE(s.registShortCuts());
    EXPECT_FALSE(s.disableSystemSleep());
    // Looked at before the path getters are called, since those create a missing default folder
    // themselves and would hide that it was not there.
    EXPECT_TRUE(QFileInfo(base() + "/Video").isDir());
    EXPECT_TRUE(QFileInfo(base() + "/Audio").isDir());
    EXPECT_EQ(s.defaultVideoPath(), base() + "/Video");
    EXPECT_EQ(s.defaultAudioPath(), base() + "/Audio");
}

TEST(SettingsFolders, BaseFolderIsInTheUsersVideosFolder)
{
    EXPECT_EQ(GeneralSettings::baseFolderPath(),
              QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Zorvane");
}

TEST_F(Settings, EveryStoringSetterWritesTheWholeDictionary)
{
    GeneralSettings s(*store, base());
    const QString video = dir.filePath("v");
    // The steps run in order on one model, so each also shows that the values set before it are
    // still on disk. The video path and the recent list come twice: first stored, then cleared,
    // which must remove the key and not leave an empty value.
    struct Step {
        const char *key;
        std::function<void()> set;
        QVariant expected; // invalid: the key is gone
    } steps[] = {
        {kGeneralSettingsShowTimerAnimatedKey, [&] { s.setShowTimerAnimated(false); }, false},
        {kGeneralSettingsCaptureMouseClickKey, [&] { s.setCaptureMouseClick(false); }, false},
        {kGeneralSettingsEnabledRecordShortCutKey, [&] { s.setEnabledRecordShortCut(false); }, false},
        {kGeneralSettingsRecordPauseCutsKey, [&] { s.setPausingCuts(QStringList{"⌥", "p"}); }, QStringList{"⌥", "p"}},
        {kGeneralSettingsRecordStopCutsKey, [&] { s.setStopCuts(std::nullopt); }, QVariant()},
        {kGeneralSettingsRecordAudioTypeKey, [&] { s.setRecordAudioType(RecordAudioTypeMicrophone); }, 1},
        {kGeneralSettingsScreenStartTimerKey, [&] { s.setScreenStartTimer(50709); }, 50709},
        {kGeneralSettingsScreenRecordDurationKey, [&] { s.setScreenRecordDuration(90); }, 90},
        {kGeneralSettingsAudioRecordDurationKey, [&] { s.setAudioRecordDuration(30); }, 30},
        {kGeneralSettingsDefaultVideoPathKey, [&] { s.setDefaultVideoPath(video); }, video},
        {kGeneralSettingsDefaultAudioPathKey, [&] { s.setDefaultAudioPath(dir.filePath("a")); }, dir.filePath("a")},
        {kGeneralSettingsDefaultGifPathKey, [&] { s.setDefaultGIFPath(dir.filePath("g")); }, dir.filePath("g")},
        {kGeneralSettingsLastEditFilePathKey, [&] { s.setLastEditFilePathArr(QStringList{"/x/1.mp4"}); },
         QStringList{"/x/1.mp4"}},
        {kGeneralSettingsDefaultVideoPathKey, [&] { s.setDefaultVideoPath(QString()); }, QVariant()},
        {kGeneralSettingsLastEditFilePathKey, [&] { s.setLastEditFilePathArr(std::nullopt); }, QVariant()},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.key);
        step.set();
        const QVariantMap onDisk = storedOnDisk();
        // The keys are compared first, so that an entry that should be gone from the file is
        // noticed too.
        EXPECT_EQ(onDisk.keys(), s.settingsInfo().keys());
        for (const QString &key : s.settingsInfo().keys())
            EXPECT_EQ(onDisk.value(key), s.settingsInfo().value(key)) << key.toStdString();
        // A list of two has no text form and a number has no list to speak of, so text and joined
        // list are put together and one comparison serves both kinds.
        if (step.expected.isValid())
            EXPECT_EQ(onDisk.value(step.key).toString() + onDisk.value(step.key).toStringList().join('|'),
                      step.expected.toString() + step.expected.toStringList().join('|'));
        else
            EXPECT_FALSE(onDisk.contains(step.key));
    }
}

TEST_F(Settings, ANewProcessReadsEveryValueBack)
{
    {
        // The inner block ends the model's life, and the store is closed after it, so that the
        // other process finds a finished file.
        GeneralSettings s(*store, base());
        s.setShowTimerAnimated(false);
        s.setCaptureMouseClick(false);
        s.setEnabledRecordShortCut(false);
        s.setPausingCuts(QStringList{"⌃", "⇧", "F5"});
        s.setStopCuts(QStringList{"⌥", "␣"});
        s.setRecordAudioType(RecordAudioTypeDevice);
        s.setScreenStartTimer(3600);
        s.setScreenRecordDuration(125);
        s.setAudioRecordDuration(61);
        s.setDefaultVideoPath(dir.filePath("my videos"));
        s.setDefaultAudioPath(dir.filePath("my sound"));
        s.setDefaultGIFPath("/gifs");
        s.setLastEditFilePathArr(QStringList{"/r/1.mp4", "/r/ä 2.mp4"});
        s.setRegistShortCuts(true); // never stored
    }
    store.reset();
    QProcess reader;
    // A separate program builds its own model from the same store and base folder and prints the
    // values as JSON; no state of this process can help it.
    reader.start(ZV_SETTINGS_READER, {storePath(), base()});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonObject v = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    // The fallback of true makes a missing or mistyped entry fail here, where false is expected.
    EXPECT_FALSE(v["showTimerAnimated"].toBool(true));
    EXPECT_FALSE(v["captureMouseClick"].toBool(true));
    EXPECT_FALSE(v["enabledRecordShortCut"].toBool(true));
    EXPECT_EQ(v["pausingCuts"].toVariant().toStringList(), (QStringList{"⌃", "⇧", "F5"}));
    EXPECT_EQ(v["stopCuts"].toVariant().toStringList(), (QStringList{"⌥", "␣"}));
    // Neither the default of 3 nor the 0 of a missing entry, so it must have come from the file.
    EXPECT_EQ(v["recordAudioType"].toInteger(), 4);
    EXPECT_EQ(v["screenStartTimer"].toInteger(), 3600);
    EXPECT_EQ(v["screenRecordDuration"].toInteger(), 125);
    EXPECT_EQ(v["audioRecordDuration"].toInteger(), 61);
    EXPECT_EQ(v["defaultVideoPath"].toString(), dir.filePath("my videos"));
    EXPECT_EQ(v["defaultAudioPath"].toString(), dir.filePath("my sound"));
    EXPECT_EQ(v["defaultGIFPath"].toString(), "/gifs");
    EXPECT_EQ(v["lastEditFilePathArr"].toVariant().toStringList(), (QStringList{"/r/1.mp4", "/r/ä 2.mp4"}));
    // It was switched on above, yet the new process starts with it off.
    EXPECT_FALSE(v["registShortCuts"].toBool(true));
    EXPECT_FALSE(v["disableSystemSleep"].toBool(true));
}

TEST_F(Settings, AnExistingDictionaryGetsNoDefaultsMerged)
{
    // One entry is enough to count as existing settings. What is missing then reads as false,
    // empty or 0, and not as the true, "⌘ 1" or 3 of a first start.
    storeRaw(QVariantMap{{kGeneralSettingsCaptureMouseClickKey, true}});
    GeneralSettings s(*store, base());
    EXPECT_FALSE(s.showTimerAnimated());
    EXPECT_TRUE(s.pausingCuts().isEmpty());
    EXPECT_EQ(s.recordAudioType(), 0u);
    // Loading adds the recent list to any dictionary without one. A QVariantMap sorts its keys, so
    // this list follows their text and not the order of insertion.
    EXPECT_EQ(storedOnDisk().keys(),
              (QStringList{kGeneralSettingsCaptureMouseClickKey, kGeneralSettingsLastEditFilePathKey}));
}

TEST_F(Settings, WrongTypesFallBackToTheKeysDefault)
{
    // Unlike a missing key, a key with a value of the wrong type gets its default. One wrong
    // element spoils a whole list: "⌘" followed by the number 2 gives the default stop shortcut.
    storeRaw(QVariantMap{
        {kGeneralSettingsShowTimerAnimatedKey, "yes please"},
        {kGeneralSettingsCaptureMouseClickKey, QVariantList{1, 2}},
        {kGeneralSettingsRecordPauseCutsKey, "⌘1"},
        {kGeneralSettingsRecordStopCutsKey, QVariantList{"⌘", 2}},
        {kGeneralSettingsRecordAudioTypeKey, QVariantMap{{"x", 1}}},
        {kGeneralSettingsScreenRecordDurationKey, "long"},
        {kGeneralSettingsDefaultVideoPathKey, 42},
        {kGeneralSettingsLastEditFilePathKey, 7},
        {kGeneralSettingsAudioRecordDurationKey, 45},
        {kGeneralSettingsEnabledRecordShortCutKey, false},
    });
    GeneralSettings s(*store, base());
    EXPECT_TRUE(s.showTimerAnimated());
    EXPECT_TRUE(s.captureMouseClick());
    EXPECT_EQ(s.pausingCuts(), kPause);
    EXPECT_EQ(s.stopCuts(), kStop);
    EXPECT_EQ(s.recordAudioType(), 3u);
    EXPECT_EQ(s.screenRecordDuration(), 0);
    // This key has no default to fall back to, so the bad entry is dropped and the getter answers
    // 0.
    EXPECT_FALSE(s.settingsInfo().contains(kGeneralSettingsScreenRecordDurationKey));
    EXPECT_EQ(s.defaultVideoPath(), base() + "/Video");
    EXPECT_TRUE(s.lastEditFilePathArr().isEmpty());
    // Values of the right type are kept.
    EXPECT_EQ(s.audioRecordDuration(), 45);
    EXPECT_FALSE(s.enabledRecordShortCut());
}

TEST_F(Settings, CorruptStoreEntriesMeanNoSettings)
{
    // Here the whole value is no dictionary, which is treated like a first start: the defaults
    // apply and are written over it.
    for (const QVariant &corrupt : {QVariant("garbage"), QVariant(QVariantList{1, 2}), QVariant(17)}) {
        storeRaw(corrupt);
        // A new reader in each round, so that the value comes from the file just written and not
        // from the fixture's store.
        UserDefaults d(storePath());
        GeneralSettings s(d, base());
        EXPECT_TRUE(s.showTimerAnimated());
        EXPECT_EQ(s.stopCuts(), kStop);
        EXPECT_EQ(storedOnDisk().value(kGeneralSettingsRecordAudioTypeKey).toInt(), 3);
    }
    // Store files that no writer left behind: a value of an unknown type, and a truncated dictionary.
    struct File {
        const char *text;
        // False where the entry still reads as a dictionary: then, as with any existing
        // dictionary, no defaults are merged and the shortcut stays empty.
        bool defaults;
    } files[] = {
        {"[General]\nkGeneralSettingsInfoKey=@Variant(\\0\\0\\0\\x7f\\x1\\x2)\n\x01\x02=\n", true},
        {"[General]\nkGeneralSettingsInfoKey=@Variant(\\0\\0\\0\\b\\0\\0\\0\\x7f\\xff)\n", false},
    };
    for (const File &file : files) {
        // Written as raw text, because the store's own writer would not produce such files.
        QFile f(storePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file.text);
        f.close();
        UserDefaults d(storePath());
        GeneralSettings s(d, base());
        EXPECT_EQ(s.pausingCuts(), file.defaults ? kPause : QStringList()) << file.text;
        EXPECT_TRUE(s.lastEditFilePathArr().isEmpty());
    }
}

// Settings that cannot be read give way to the defaults, but the user is told, the old file is kept beside
// the new one byte for byte, and the log does not report the (successful) writing of the defaults as a
// failure.
TEST_F(Settings, UnreadableSettingsAreKeptAsideAndReported)
{
    // A Qt message handler is a plain function pointer, so the lambda below cannot capture; a
    // static local is something it can still reach.
    static QStringList warnings;
    struct File { const char *what; QByteArray bytes; };
    // The first content holds zero bytes, so its length is given; without it the array would end
    // at the first of them.
    const File files[] = {
        {"garbage", QByteArray("\x00\x01\xff garbage [[[\n=\n@Variant(\\0\\0", 31)},
        {"not a dictionary", "[General]\nkGeneralSettingsInfoKey=garbage\n"},
    };
    for (const File &file : files) {
        SCOPED_TRACE(file.what);
        // Clears away the kept copy and the new store of the round before, so that the count of
        // exactly one copy below holds for this file. The folder itself goes too and has to be
        // made again.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        QFile f(storePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.bytes);
        f.close();
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { warnings << m; });
        // Lives outside the block so that the text outlasts the model. The block closes before the
        // old handler returns, so messages from the destructors are collected as well.
        QString problem;
        {
            UserDefaults d(storePath());
            GeneralSettings s(d, base());
            problem = s.loadProblem();
            EXPECT_EQ(s.stopCuts(), kStop);
        }
        qInstallMessageHandler(previous);
        EXPECT_FALSE(problem.isEmpty());
        EXPECT_FALSE(warnings.filter("saveSettings").size()) << warnings.join('\n').toStdString();
        const QStringList kept = QDir(dir.path()).entryList({"defaults.ini.unreadable-*"}, QDir::Files);
        // ASSERT and not EXPECT, because the lines below use the first entry.
        ASSERT_EQ(kept.size(), 1);
        // The user has to be able to find the old file, so the message must hold its full path.
        EXPECT_TRUE(problem.contains(dir.filePath(kept[0]))) << problem.toStdString();
        QFile copy(dir.filePath(kept[0]));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), file.bytes);
        EXPECT_EQ(storedOnDisk().value(kGeneralSettingsRecordAudioTypeKey).toInt(), 3) << "the defaults are stored";
        // The next start reads the new file and has nothing to tell.
        UserDefaults again(storePath());
        EXPECT_TRUE(GeneralSettings(again, base()).loadProblem().isEmpty());
    }
    // A first start (no file at all) has nothing to tell either.
    QFile::remove(storePath());
    // The removed file takes the stored defaults with it, which makes this a first start again.
    UserDefaults fresh(storePath());
    EXPECT_TRUE(GeneralSettings(fresh, base()).loadProblem().isEmpty());
}

TEST_F(Settings, FolderGettersHandOutOnlyUsableFolders)
{
    QFile file(dir.filePath("a file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The same path is stored for video and audio, and each getter must fall back to its own
    // default folder.
    struct Case {
        QString stored;
        QString answer; // empty: the default folder
        bool existsAfter;
    } cases[] = {
        {dir.filePath("new/deep/videos"), dir.filePath("new/deep/videos"), true}, // created
        {dir.filePath("a file"), {}, true},                                     // a file is no folder
        {dir.filePath("a file/sub"), {}, false},                                // cannot be created
        {"relative/videos", {}, false},
    };
    GeneralSettings s(*store, base());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // The setter takes any path as it is; whether the folder can be used is decided when a
        // getter is asked.
        s.setDefaultVideoPath(c.stored);
        s.setDefaultAudioPath(c.stored);
        const QString expected = c.answer.isEmpty() ? base() + "/Video" : c.answer;
        EXPECT_EQ(s.defaultVideoPath(), expected);
        EXPECT_EQ(s.defaultAudioPath(), c.answer.isEmpty() ? base() + "/Audio" : c.answer);
        // Checked after the getters ran, since they create the folder. The relative path must not
        // have appeared under the working directory.
        EXPECT_EQ(QFileInfo::exists(c.stored), c.existsAfter);
        // Falling back does not overwrite the user's choice, so a folder that is out of reach for
        // a while is used again later.
        EXPECT_EQ(storedOnDisk().value(kGeneralSettingsDefaultVideoPathKey).toString(), c.stored); // unchanged
    }
    // A default folder removed while the program runs is made again.
    QDir(base() + "/Video").removeRecursively();
    // An empty path clears the stored choice, which sends the getter to the default folder.
    s.setDefaultVideoPath(QString());
    EXPECT_EQ(s.defaultVideoPath(), base() + "/Video");
    EXPECT_TRUE(QFileInfo(base() + "/Video").isDir());
}

TEST_F(Settings, AFolderThisUserCannotWriteIntoIsNotHandedOut)
{
    // Permissions mean nothing to root, and the tests run as root: the reading side then runs in a
    // child that has become an ordinary user.
    constexpr uid_t kNobody = 65534;
    const bool asRoot = ::geteuid() == 0;
    // A temporary folder is open to its owner alone. Without these rights the child could not
    // reach even the folder it is allowed to write into, and both cases would look refused.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                      QFile::ExeOther));
    struct Case {
        const char *name;
        QFile::Permissions mode;
        bool handedOut;
    } cases[] = {
        {"locked", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                       QFile::ExeOther,
         false},
        {"open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                     QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther,
         true},
    };
    GeneralSettings s(*store, base());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, c.mode));
        // Done before the fork, while this process can still write the store; the child only asks
        // the getter.
        s.setDefaultVideoPath(folder);
        const QString expected = c.handedOut ? folder : base() + "/Video";
        if (!asRoot) {
            EXPECT_EQ(s.defaultVideoPath(), expected);
            continue;
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to change first, because after setuid the process no longer has the
            // right to do it. The child leaves by _exit, so it neither removes the shared
            // temporary folder nor goes on with the test run. Its exit code is 0 for the expected
            // path, 1 for another and 2 if it kept its rights.
            const bool dropped = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::geteuid() == kNobody;
            ::_exit(!dropped ? 2 : s.defaultVideoPath() == expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit code, so that is ruled out before the code is
        // read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the folder was " << (c.handedOut ? "refused" : "handed out");
    }
}

TEST_F(Settings, RecentListAndShortcutResetAcrossStarts)
{
    {
        GeneralSettings s(*store, base());
        // Removes the key; the next start puts it back with an empty list.
        s.setLastEditFilePathArr(std::nullopt);
        EXPECT_FALSE(storedOnDisk().contains(kGeneralSettingsLastEditFilePathKey));
        s.setPausingCuts(QStringList{"⌥", "p"});
    }
    {
        GeneralSettings s(*store, base());
        EXPECT_EQ(storedOnDisk().value(kGeneralSettingsLastEditFilePathKey).toStringList(), QStringList());
        // A missing key also reads as an empty list, so its presence is asked for separately.
        EXPECT_TRUE(storedOnDisk().contains(kGeneralSettingsLastEditFilePathKey));
        // Changes the shortcuts in memory and leaves the file alone.
        s.resetShortCuts();
        EXPECT_EQ(s.pausingCuts(), kPause);
    }
    GeneralSettings s(*store, base());
    EXPECT_EQ(s.pausingCuts(), (QStringList{"⌥", "p"})); // the reset was never stored
    s.resetShortCuts();
    // Any storing setter writes the whole dictionary, so the pause shortcut reset a line earlier
    // reaches the file along with this one.
    s.setStopCuts(kStop);
    EXPECT_EQ(storedOnDisk().value(kGeneralSettingsRecordPauseCutsKey).toStringList(), kPause);
}

TEST_F(Settings, ScheduledStartDefaultsToTheTimeOfDay)
{
    // 14 * 3600 + 5 * 60 + 9 = 50709.
    EXPECT_EQ(secondsOfDay(QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9))), 50709);
    GeneralSettings s(*store, base());
    // The clock runs on during the test, so the answer is held between two readings and not
    // compared with one.
    const std::int64_t before = secondsOfDay(QDateTime::currentDateTime());
    const std::int64_t answer = s.screenStartTimer();
    const std::int64_t after = secondsOfDay(QDateTime::currentDateTime());
    if (after >= before) { // not across midnight
        EXPECT_TRUE(answer >= before && answer <= after) << answer;
    }
    // The time of day is worked out when asked for and not stored, or it would stay fixed from
    // then on.
    EXPECT_FALSE(s.settingsInfo().contains(kGeneralSettingsScreenStartTimerKey));
    // Zero is midnight and a choice like any other; it must not be taken for "not set".
    s.setScreenStartTimer(0);
    EXPECT_EQ(s.screenStartTimer(), 0);
}

namespace {

// Adds the fake hot keys, which install themselves as the back end while the fixture lives, and
// collects the notifications that presses lead to. Models and watchers are locals of the tests, so
// they are gone before the fake is.
class SettingsHotKeys : public Settings {
protected:
    using Combo = test::FakeHotKeys::Combo;
    struct Press {
        std::uint32_t keyCode, mask;
    };
    void SetUp() override
    {
        token = NotificationCenter::defaultCenter().addObserver(kHotKeyReceivedNotificationKey, [this](const Notification &n) {
            presses.push_back({n.userInfo.value(kHotKeyIDKey).toUInt(), n.userInfo.value(kModifiersKey).toUInt()});
        });
    }
    // The observer captures the fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }
    // Counts the filled slots of one action; 0 marks an empty one, as it is also what a refused
    // grab returns.
    static int used(const HotKeySlots &refs)
    {
        return int(std::count_if(refs.begin(), refs.end(), [](HotKeyRef r) { return r != 0; }));
    }

    test::FakeHotKeys keys;
    std::vector<Press> presses;
    NotificationCenter::Token token = 0;
};

} // namespace

TEST_F(SettingsHotKeys, DefaultShortcutsBecomeFourHotKeysWhileSwitchedOn)
{
    GeneralSettings s(*store, base());
    SettingsEffects effects(s);
    EXPECT_TRUE(keys.held.empty()); // nothing at load
    s.setRegistShortCuts(true);
    // "⌘" becomes Control, and a digit stands for two keys, the one in the main row and the one on
    // the keypad: two actions with two keys each make four.
    EXPECT_EQ(keys.combos(), (std::multiset<Combo>{{XK_1, HotKeyControl}, {XK_KP_1, HotKeyControl},
                                                   {XK_2, HotKeyControl}, {XK_KP_2, HotKeyControl}}));
    EXPECT_EQ(used(s.pausingHotKeyRef()), 2);
    EXPECT_EQ(used(s.stopHotKeyRef()), 2);

    // The press runs through the handler the program installed. Both kinds of "2" belong to the
    // stop action, yet each reports a key code of its own: 84 for the keypad here, 18 for the main
    // row's 1 below.
    ASSERT_TRUE(keys.press(XK_KP_2, HotKeyControl));
    ASSERT_TRUE(keys.press(XK_1, HotKeyControl));
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].keyCode, 84u);
    EXPECT_EQ(presses[0].mask, 256u);
    EXPECT_EQ(presses[1].keyCode, 18u);

    // Switching off has to release the keys and also empty the slots, so that no stale grab id is
    // left behind.
    s.setRegistShortCuts(false);
    EXPECT_TRUE(keys.held.empty());
    EXPECT_EQ(used(s.pausingHotKeyRef()) + used(s.stopHotKeyRef()), 0);
    EXPECT_FALSE(storedOnDisk().contains("registShortCuts"));
}

TEST_F(SettingsHotKeys, ShortcutChangesReplaceTheirActionsHotKeysAtOnce)
{
    GeneralSettings s(*store, base());
    SettingsEffects effects(s);
    s.setRegistShortCuts(true);
    // A letter has one key, so this action now holds one grab where the digit had two, while the
    // stop keys stay as they were.
    s.setPausingCuts(QStringList{"⌃", "⌥", "⇧", "⌘", "a"});
    EXPECT_EQ(keys.combos(), (std::multiset<Combo>{{XK_a, HotKeyControl | HotKeySuper | HotKeyAlt | HotKeyShift},
                                                   {XK_2, HotKeyControl}, {XK_KP_2, HotKeyControl}}));
    ASSERT_TRUE(keys.press(XK_a, HotKeyControl | HotKeySuper | HotKeyAlt | HotKeyShift));
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].keyCode, 0u);
    // The four modifiers together; "⌘" alone gave 256.
    EXPECT_EQ(presses[0].mask, 6912u);

    s.setPausingCuts(std::nullopt);
    EXPECT_EQ(used(s.pausingHotKeyRef()), 0);
    // A key name that is not known gives no grab at all. As the pause action is already empty,
    // nothing may be held now.
    s.setStopCuts(QStringList{"⌘", "no such key"});
    EXPECT_TRUE(keys.held.empty());

    // A combination the desktop refuses leaves its slot empty and the other one in force.
    keys.refused.insert({XK_KP_1, HotKeyControl});
    s.resetShortCuts();
    EXPECT_EQ(keys.combos(), (std::multiset<Combo>{{XK_1, HotKeyControl}, {XK_2, HotKeyControl}, {XK_KP_2, HotKeyControl}}));
    // The first slot is the main row's key and the second the keypad's, which keeps its place
    // though it was refused.
    EXPECT_NE(s.pausingHotKeyRef()[0], 0u);
    EXPECT_EQ(s.pausingHotKeyRef()[1], 0u);
}

TEST_F(SettingsHotKeys, StoredShortcutSwitchDoesNotGateRegistration)
{
    GeneralSettings s(*store, base());
    SettingsEffects effects(s);
    // This stored setting and the registration switch are independent: with the first off, the
    // second still brings all four keys.
    s.setEnabledRecordShortCut(false);
    s.setRegistShortCuts(true);
    EXPECT_EQ(keys.held.size(), 4u);
}

// The watcher is its owner's, beside the model: a model alone only remembers, a watcher attached late
// catches up with the switch, and whichever of the two goes first, no key stays held and the other one
// is still safe to use and to destroy.
TEST_F(SettingsHotKeys, AWatcherCarriesTheSwitchOutWhicheverOfTheTwoGoesFirst)
{
    auto s = std::make_unique<GeneralSettings>(*store, base());
    s->setRegistShortCuts(true);
    EXPECT_TRUE(keys.held.empty()); // no watcher: nothing outside the program changes
    EXPECT_EQ(used(s->pausingHotKeyRef()), 0);

    // Attaching is enough: the watcher reads the switch as it stands and does not wait for the
    // next change.
    auto effects = std::make_unique<SettingsEffects>(*s);
    EXPECT_EQ(keys.held.size(), 4u);
    EXPECT_EQ(used(s->pausingHotKeyRef()), 2);

    effects.reset(); // the watcher first
    EXPECT_TRUE(keys.held.empty());
    // With no watcher the model takes the new shortcut and the switch but holds no key; the next
    // watcher then starts from both.
    s->setPausingCuts(QStringList{"⌘", "a"});
    s->setRegistShortCuts(true);
    EXPECT_TRUE(keys.held.empty());

    effects = std::make_unique<SettingsEffects>(*s);
    EXPECT_EQ(keys.held.size(), 3u); // "⌘ a" and the two of "⌘ 2"
    s.reset(); // the model first
    EXPECT_TRUE(keys.held.empty());
    // The watcher outlives its model here, so this call must find out that the model is gone and
    // do nothing.
    effects->registrationChanged();
    EXPECT_TRUE(keys.held.empty());
    effects.reset();
}
