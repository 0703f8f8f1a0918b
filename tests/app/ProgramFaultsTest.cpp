// The whole program ended while it records, every way it can be ended, on the test display with the
// private sound server: system sound and microphone routed, a tone played into the microphone. Each way
// out must leave the sound server running with the user's devices as they were, end the process in
// time, and lose no recording: saved and listed at once where the program could finish it, else found,
// named after its start and listed, with one notice, at the next start. A second launch brings the
// running program's main window up and ends.
#include "audio/recording/TonePlayer.h"
#include "platform/media/MediaInfo.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/ProgramEnvironment.h"
#include "support/ProgramWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QString pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(10000);
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()).trimmed() : QStringLiteral("<no server>");
}

struct Devices {
    QString sink, source;
    bool operator==(const Devices &) const = default;
};
void PrintTo(const Devices &d, std::ostream *os) { *os << d.sink.toStdString() << " / " << d.source.toStdString(); }
Devices devices() { return {pactl({"get-default-sink"}), pactl({"get-default-source"})}; }

// An X server of the test's own, to be killed under the program.
struct PrivateDisplay {
    QProcess xvfb;
    QString name;
    bool start()
    {
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "+extension",
                            "COMPOSITE", "-noreset"});
        if (!xvfb.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains('\n') && xvfb.waitForReadyRead(10000))
            out += xvfb.readAllStandardOutput();
        bool number = false;
        out.trimmed().toInt(&number);
        name = ':' + QString::fromLatin1(out.trimmed());
        return number;
    }
};

// The program (tests/app/ShellChild in its "serve" mode) in a home of its own.
struct Program {
    QProcess process;
    QByteArray out, err;
    void start(const QString &home, const QString &display = {})
    {
        QProcessEnvironment env = zv::test::programEnvironment(home);
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError, [this] {
            const QByteArray more = process.readAllStandardError();
            err += more;
            std::fwrite(more.constData(), 1, size_t(more.size()), stderr);
        });
        process.start(QStringLiteral(SHELL_CHILD), {"serve"});
    }
    void send(const char *command)
    {
        process.write(QByteArray(command) + '\n');
        process.waitForBytesWritten(5000);
    }
    // Waits until the program has answered the line for the given time.
    bool said(const char *line, int times, double seconds)
    {
        return zv::test::waitUntil([&] { return out.split('\n').count(QByteArray(line)) >= times; }, seconds);
    }
    // Seconds until the process was gone, or -1 when it was not gone within the limit.
    double endsWithin(double limit)
    {
        QElapsedTimer t;
        t.start();
        if (!zv::test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, limit))
            return -1;
        return t.elapsed() / 1000.0;
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

enum class Fault { XServerKilled, TermWithPlayerAndCard, TermTwice, MenuQuit, TrayQuitWithPlayer, Killed };

struct Row {
    const char *name;
    Fault fault;
    bool playerFirst;    // a first recording is saved and open in its player
    double recordFor;    // seconds recorded before the fault (0: nothing records then)
    double goneWithin;   // the process must be gone within this
    bool savedAtOnce;    // must be listed before the next start (the others are listed by then)
    double minSeconds;   // of picture and of sound in the last recording
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

const Row kFaults[] = {
    {"XServerKilled", Fault::XServerKilled, false, 4, 5, false, 3},
    {"TermWithPlayerAndCardOpen", Fault::TermWithPlayerAndCard, true, 3, 5, true, 2.5},
    {"SecondTermEndsAtOnce", Fault::TermTwice, false, 3, 2, false, 2},
    {"MenuQuit", Fault::MenuQuit, false, 3, 5, true, 2.5},
    {"TrayQuitWithAPlayerOpen", Fault::TrayQuitWithPlayer, true, 0, 5, true, 1.5},
    {"KilledAtEightSeconds", Fault::Killed, false, 8, 1, false, 6},
};

class ProgramFaults : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the private sound server of the test environment";
        before = devices();
        ASSERT_FALSE(before.sink.isEmpty());
    }
    void TearDown() override
    {
        tone.stop();
        // The loopback stays after the program, as an installed driver would; the sound server is
        // shared with the tests that follow, so it goes here.
        for (const QString &line : pactl({"list", "short", "modules"}).split('\n'))
            if (line.contains("zorvane_loopback") || line.contains("Veltrin"))
                QProcess::execute("pactl", {"unload-module", line.section('\t', 0, 0)});
        QProcess::execute("pactl", {"set-default-sink", before.sink});
        QProcess::execute("pactl", {"set-default-source", before.source});
    }
    QString videoFolder() const { return home.filePath("Videos/Zorvane/Video"); }
    QStringList recent() const
    {
        QSettings s(home.filePath(".config/Zorvane/Zorvane.conf"), QSettings::IniFormat);
        return s.value("kGeneralSettingsInfoKey").toMap().value("kGeneralSettingsLastEditFilePathKey").toStringList();
    }
    QStringList videoFiles() const { return QDir(videoFolder()).entryList(QDir::Files); }
    // Routing on and a tone in the microphone, then a recording writing.
    void startRecording(Program &program)
    {
        ++recordings;
        program.send("route");
        ASSERT_TRUE(program.said("routed", recordings, 60));
        EXPECT_NE(devices().sink, before.sink) << "routing is on";
        if (!toneOn) {
            ASSERT_TRUE(tone.start());
            toneOn = true;
        }
        program.send("record");
        ASSERT_TRUE(program.said("recording", recordings, 30)) << program.out.constData();
    }
    // Every entry of the recent list is a final name that exists; the last one holds picture and
    // sound of at least the given length, and the tone.
    void checkListed(int count, double minSeconds)
    {
        const QStringList list = recent();
        ASSERT_EQ(list.size(), count) << list.join(", ").toStdString();
        for (const QString &path : list) {
            EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
            EXPECT_TRUE(QRegularExpression("^\\d{17}\\.mp4$").match(QFileInfo(path).fileName()).hasMatch())
                << path.toStdString();
        }
        const auto info = zv::probeMedia(list.last());
        ASSERT_TRUE(info && info->video() && info->sound());
        EXPECT_GE(info->video()->duration, minSeconds);
        const zv::test::DecodedSound sound = zv::test::decodeSound(list.last());
        EXPECT_GE(sound.seconds(), minSeconds);
        EXPECT_NEAR(sound.pitch(), 660, 60);
    }

    QTemporaryDir home;
    Devices before;
    zv::test::TonePlayer tone{0.5f, 660};
    bool toneOn = false;
    int recordings = 0;
};

TEST_P(ProgramFaults, NothingRecordedIsLostAndTheDevicesComeBack)
{
    const Row &row = GetParam();
    PrivateDisplay display;
    if (row.fault == Fault::XServerKilled)
        ASSERT_TRUE(display.start());
    Program program;
    program.start(home.path(), display.name);
    ASSERT_TRUE(program.process.waitForStarted(30000));
    // The recordings that must be listed in the end.
    const int listed = (row.playerFirst ? 1 : 0) + (row.recordFor > 0 ? 1 : 0);
    if (row.playerFirst) {
        // A first recording, saved and open in its player.
        ASSERT_NO_FATAL_FAILURE(startRecording(program));
        zv::test::spin(2);
        program.send("stop");
        ASSERT_TRUE(zv::test::waitUntil([&] { return recent().size() == 1; }, 30));
        zv::test::ProgramWindows x;
        const QString title = QFileInfo(recent().first()).completeBaseName();
        ASSERT_TRUE(zv::test::waitUntil([&] { return x.find(program.process.processId(), title) != 0; }, 30))
            << "no player window titled " << title.toStdString();
    }
    if (row.recordFor > 0) {
        ASSERT_NO_FATAL_FAILURE(startRecording(program));
        zv::test::spin(row.recordFor);
    }

    switch (row.fault) {
    case Fault::XServerKilled: display.xvfb.kill(); break;
    case Fault::TermWithPlayerAndCard:
        program.send("card");
        zv::test::spin(0.5);
        ::kill(pid_t(program.process.processId()), SIGTERM);
        break;
    case Fault::TermTwice:
        // The second once the first has arrived: the kernel merges a signal sent while the same one is
        // still pending.
        ::kill(pid_t(program.process.processId()), SIGTERM);
        ASSERT_TRUE(zv::test::waitUntil([&] { return program.err.contains("signal 15 received"); }, 5));
        ::kill(pid_t(program.process.processId()), SIGTERM);
        break;
    case Fault::MenuQuit: program.send("menu-quit"); break;
    case Fault::TrayQuitWithPlayer: program.send("tray-quit"); break;
    case Fault::Killed: ::kill(pid_t(program.process.processId()), SIGKILL); break;
    }
    const double gone = program.endsWithin(row.goneWithin);
    EXPECT_GE(gone, 0) << "still running " << row.goneWithin << " s after the fault";
    ASSERT_EQ(program.process.state(), QProcess::NotRunning);
    if (row.fault == Fault::TermWithPlayerAndCard)
        EXPECT_TRUE(program.out.contains("card 1\n")) << "the card's choice is taken as Save";
    if (row.fault == Fault::TermTwice)
        EXPECT_TRUE(program.err.contains("ending now"))
            << "the second signal came while the recording was still being saved, its streams open";
    if (row.fault != Fault::Killed) {
        EXPECT_EQ(devices(), before) << "the devices are put back before the process ends";
        const QString modules = pactl({"list", "short", "modules"});
        EXPECT_EQ(modules.count("Veltrin"), 0) << "the program's own devices are gone:\n" << modules.toStdString();
    }
    if (row.savedAtOnce) {
        EXPECT_EQ(program.process.exitCode(), 0);
        ASSERT_NO_FATAL_FAILURE(checkListed(listed, row.minSeconds));
    }
    // (A lost display may also end the recording through its capture before the program ends: then it
    // is saved at once, and the next start has nothing to tell.)
    const bool leftBehind = recent().size() < listed;
    const QStringList filesBefore = videoFiles();

    // The next start: a recording left behind gets its final name and is listed, with one notice.
    Program next;
    next.start(home.path());
    ASSERT_TRUE(next.process.waitForStarted(30000));
    zv::test::ProgramWindows x;
    ASSERT_TRUE(zv::test::waitUntil([&] { return x.find(next.process.processId(), "Veltrin Zorvane") != 0; }, 60));
    auto notices = [&] { return int(next.err.count("notice:")); };
    if (leftBehind) {
        EXPECT_TRUE(zv::test::waitUntil([&] { return x.find(next.process.processId(), "Zorvane") != 0; }, 20))
            << "the notice is shown";
        zv::test::waitUntil([&] { return notices() > 0; }, 5);
    }
    zv::test::spin(1);
    EXPECT_EQ(notices(), leftBehind ? 1 : 0) << next.err.constData();
    EXPECT_EQ(devices(), before);
    ASSERT_NO_FATAL_FAILURE(checkListed(listed, row.minSeconds));
    EXPECT_EQ(videoFiles().size(), filesBefore.size()) << "nothing is deleted";
    next.send("menu-quit");
    EXPECT_GE(next.endsWithin(5), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, ProgramFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// A second launch on the same display: the running program's hidden main window comes back, and the
// second copy ends without a window of its own.
TEST(ProgramFaults, ASecondLaunchBringsTheRunningProgramUpAndEnds)
{
    QTemporaryDir home;
    QProcess first, second;
    for (QProcess *p : {&first, &second}) {
        p->setProcessEnvironment(zv::test::programEnvironment(home.path()));
        p->setProcessChannelMode(QProcess::ForwardedChannels);
    }
    first.start(QStringLiteral(ZORVANE_BINARY), {});
    ASSERT_TRUE(first.waitForStarted(30000));
    zv::test::ProgramWindows x;
    xcb_window_t main = 0;
    ASSERT_TRUE(zv::test::waitUntil([&] { return (main = x.find(first.processId(), "Veltrin Zorvane")) != 0; }, 60));

    // Hidden by its close button, as a user puts it away.
    xcb_client_message_event_t ev = {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = main;
    ev.type = x.atom("WM_PROTOCOLS");
    ev.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.c, 0, main, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
    xcb_flush(x.c);
    ASSERT_TRUE(zv::test::waitUntil([&] { return !x.viewable(main); }, 30));

    second.start(QStringLiteral(ZORVANE_BINARY), {});
    ASSERT_TRUE(second.waitForStarted(30000));
    const qint64 secondPid = second.processId();
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(zv::test::waitUntil([&] { return x.viewable(main); }, 10)) << "the first one's main window is back";
    EXPECT_TRUE(x.windows(secondPid).empty());
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
