// Every way out of the program puts the user's own sound devices back: SIGTERM, SIGINT, SIGHUP, and an
// exception that escapes the event loop, after which the program also reports a failure status.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Blocks for up to 10 seconds. A pactl that cannot be started gives an empty string rather than an
// error, so callers have to check for that.
QString pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Defaults {
    QString sink, source;
    bool operator==(const Defaults &o) const { return sink == o.sink && source == o.source; }
};
Defaults defaults() { return {pactl({"get-default-sink"}), pactl({"get-default-source"})}; }

} // namespace

TEST(Shutdown, EveryExitRestoresTheDefaultDevices)
{
    // The test changes the default devices of whichever sound server it reaches, so it runs only
    // where one has been named explicitly.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of the test environment";
    struct Row {
        const char *mode;
        int signal;
        int exitCode;
    };
    // A signal ends the program with status 0. The throw row sends no signal, since its child ends
    // itself, and expects 1.
    for (const Row &r : {Row{"signal", SIGTERM, 0}, Row{"signal", SIGINT, 0}, Row{"signal", SIGHUP, 0},
                         Row{"throw", 0, 1}}) {
        SCOPED_TRACE(testing::Message() << r.mode << " " << r.signal);
        const Defaults before = defaults();
        // Two failed queries would compare equal at the end and pass without testing anything.
        ASSERT_FALSE(before.sink.isEmpty());
        // A fresh home for each row keeps the child away from the user's settings and from what an
        // earlier row left behind.
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(SHELL_CHILD), {QString::fromLatin1(r.mode)});
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray out;
        // Ends at the first full line, or when the child exits or stays silent for 60 seconds.
        while (!out.contains('\n') && child.waitForReadyRead(60000))
            out += child.readAllStandardOutput();
        ASSERT_EQ(out.trimmed(), QByteArray("routed"));
        // Shows that there is something to restore; otherwise the last comparison would hold even
        // if the exit did nothing.
        EXPECT_NE(defaults().sink, before.sink) << "routing is on";
        if (r.signal)
            ::kill(pid_t(child.processId()), r.signal);
        ASSERT_TRUE(child.waitForFinished(60000));
        // A child killed by an unhandled signal would report CrashExit here, so this tells an
        // orderly shutdown from a plain death.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), r.exitCode);
        EXPECT_TRUE(defaults() == before) << defaults().sink.toStdString() << " / " << defaults().source.toStdString();
    }
}
