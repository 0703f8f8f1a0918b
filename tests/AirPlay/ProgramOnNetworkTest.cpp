// The real program's receiver, in a network namespace of the test's own (tests/support/in-netns): it listens
// on port 5000 of every interface, answers there, is advertised through an Avahi daemon that starts after
// it (on a system bus of the test's own), and gives each session's stream sockets ports from the counter
// that starts at 4243 in a fresh process.
#include "AirPlay/sender/TestSender.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zv::test {
namespace {

// Whether something listens on the port on the wildcard address (every interface), by the kernel's tables.
bool listensOnEveryInterface(quint16 port)
{
    // The kernel's tables write a port as four upper-case hex digits, so 5000 is looked up as
    // 1388; without the padding or the upper case some ports would not match.
    const QString hexPort = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            // simplified() drops the leading blanks and folds runs of them, so field 1 is the
            // local address and field 3 the state. The heading line has "st" there and falls out
            // with the sockets that are not listening.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4 || fields[3] != "0A") // LISTEN
                continue;
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() == 2 && local[1] == hexPort.toLatin1() && local[0].count('0') == local[0].size())
                return true;
        }
    }
    return false;
}

// Starts the bus, the program and the Avahi daemon as processes that share one environment and one
// temporary directory. startBus() has to come first, because the other two look for the bus at the
// socket it creates.
class ProgramOnNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, but TearDown() still runs; it
        // then finds no process started and busPid at 0.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("ZV_NETNS")) << "runs only inside tests/support/in-netns";
        full = qEnvironmentVariable("ZV_NETNS") == QLatin1String("full");
        env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("ZV_RECEIVER_ADDRESS")); // the program as a user starts it: port 5000, every interface
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath("system_bus"));
    }
    void TearDown() override
    {
        // The clients of the bus end before the bus itself. Each gets 10 seconds to leave by
        // itself before it is killed, and the last wait collects it in both cases.
        for (QProcess *p : {&program, &avahi}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(10000))
                    p->kill();
                p->waitForFinished();
            }
        }
        // The bus has forked away from its QProcess, so only its pid can end it. The check
        // matters: kill() with 0 would signal the test's whole process group.
        if (busPid > 0)
            ::kill(busPid, SIGTERM);
    }

    // A system bus of the test's own, on which anyone may own any name.
    void startBus()
    {
        QFile conf(dir.filePath("bus.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig><type>system</type>"
                   "<listen>unix:path=" + dir.filePath("system_bus").toUtf8() + "</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/></policy></busconfig>");
        conf.close();
        QProcess bus;
        // With --fork the started process exits once the daemon is set up, so waiting for its end
        // is waiting for the bus. The daemon's pid comes on standard output; if none is printed,
        // toInt() gives 0 and the assertion below fails.
        bus.start(QStringLiteral("dbus-daemon"), {"--config-file=" + conf.fileName(), "--fork", "--nopidfile", "--print-pid=1"});
        ASSERT_TRUE(bus.waitForFinished(10000));
        busPid = bus.readAllStandardOutput().trimmed().toInt();
        ASSERT_GT(busPid, 0);
    }

    void startAvahi()
    {
        QFile conf(dir.filePath("avahi.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=zv0\nenable-dbus=yes\n"
                   "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        conf.close();
        avahi.setProcessEnvironment(env);
        avahi.setProcessChannelMode(QProcess::ForwardedChannels);
        // Without a daemonize option avahi-daemon stays in the foreground, which lets TearDown()
        // end it through its QProcess. waitForStarted() says only that it runs, not that it
        // answers yet, so callers repeat browse() until it finds something.
        avahi.start(QStringLiteral("avahi-daemon"), {"-f", conf.fileName(), "--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title"});
        ASSERT_TRUE(avahi.waitForStarted());
    }

    void startProgram()
    {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(ZORVANE_BINARY), {});
        ASSERT_TRUE(program.waitForStarted());
        // A started process is not yet a listening one, so this tries to connect until it works.
        // These connections send nothing and take no stream port: the port test still expects its
        // first session to begin at 4243.
        ASSERT_TRUE(waitUntil(
            [] {
                const int fd = connectTcp("127.0.0.1", 5000);
                if (fd >= 0)
                    ::close(fd);
                return fd >= 0;
            },
            60));
    }

    // What avahi-browse finds of a service type, resolved, one line per service and interface.
    QStringList browse(const QString &type)
    {
        QProcess b;
        b.setProcessEnvironment(env);
        // --terminate ends the listing after what is known at that moment, so an empty result can
        // just mean too early.
        b.start(QStringLiteral("avahi-browse"), {"--resolve", "--parsable", "--terminate", type});
        b.waitForFinished(20000);
        QStringList resolved;
        for (const QString &line : QString::fromUtf8(b.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            // Lines with "=" are resolved services, with host, port and text; those with "+" only
            // announce a name.
            if (line.startsWith(QLatin1Char('=')))
                resolved << line;
        }
        return resolved;
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    QProcess program, avahi;
    qint64 busPid = 0;
    bool full = false;
};

TEST_F(ProgramOnNetwork, ListensOnPort5000OfEveryInterfaceAndIsAdvertisedOnceADaemonRuns)
{
    startBus();
    startProgram();
    EXPECT_TRUE(listensOnEveryInterface(5000));
    TestSender sender;
    // The receiver is another process here, so nothing of it depends on this process's event loop
    // while the sender waits.
    sender.pump = nullptr;
    ASSERT_TRUE(sender.connectTo(5000));
    auto options = sender.request("OPTIONS", "*");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->statusLine, "RTSP/1.0 200 OK");
    sender.disconnect();

    // The skip comes after the listening checks, so a failure in those still fails the test.
    if (!full)
        GTEST_SKIP() << "no private /run in this namespace: the Avahi daemon cannot run here";
    // The daemon comes after the program, which finds it and advertises both services on port 5000.
    startAvahi();
    QStringList airplay, raop;
    ASSERT_TRUE(waitUntil(
        [&] {
            airplay = browse(QStringLiteral("_airplay._tcp"));
            raop = browse(QStringLiteral("_raop._tcp"));
            // Both lists must be filled in the same round, since first() is taken from each below.
            return !airplay.isEmpty() && !raop.isEmpty();
        },
        60));
    // "=;zv0;IPv4;<name>;<type>;local;<host>;<address>;<port>;<txt>"
    const QStringList a = airplay.first().split(QLatin1Char(';')), r = raop.first().split(QLatin1Char(';'));
    ASSERT_GE(a.size(), 10);
    ASSERT_GE(r.size(), 10);
    EXPECT_TRUE(a[3].startsWith(QLatin1String("Zorvane"))) << a[3].toStdString();
    EXPECT_EQ(a[3], r[3]);
    EXPECT_EQ(a[8], QStringLiteral("5000"));
    EXPECT_EQ(r[8], QStringLiteral("5000"));
    // A semicolon inside a text entry would have been split too, so everything from field 9 on is
    // joined again.
    const QString txt = a.mid(9).join(QLatin1Char(';'));
    for (const char *pair : {"\"features=0x5A7FFFF7,0x1E\"", "\"model=AppleTV3,2\"", "\"srcvers=220.68\"", "\"vv=1\""})
        EXPECT_TRUE(txt.contains(QLatin1String(pair))) << pair << " in " << txt.toStdString();
    // 64 hex digits are the 32 bytes of an Ed25519 public key; the closing quote rules out a
    // longer value.
    const QRegularExpression pk(QStringLiteral("\"pk=([0-9a-f]{64})\""));
    const auto keyA = pk.match(txt), keyR = pk.match(r.mid(9).join(QLatin1Char(';')));
    ASSERT_TRUE(keyA.hasMatch());
    ASSERT_TRUE(keyR.hasMatch());
    EXPECT_EQ(keyA.captured(1), keyR.captured(1));
    // The key advertised is the key the receiver pairs with.
    TestSender pairing;
    pairing.pump = nullptr;
    ASSERT_TRUE(pairing.connectTo(5000));
    ASSERT_TRUE(pairing.pairSetup());
    EXPECT_EQ(QString::fromLatin1(pairing.receiverEdPublic.toHex()), keyA.captured(1));
}

TEST_F(ProgramOnNetwork, StreamPortsCountFrom4243InAFreshProgram)
{
    startBus();
    startProgram();
    const QByteArray sessionKey = fromHex("00112233445566778899aabbccddeeff"), eiv(16, '\x05');
    // The checks inside are EXPECT, because a fatal assertion can only return from a function
    // without a result and this one returns a string.
    auto streamPorts = [&](TestSender &sender) {
        sender.pump = nullptr;
        EXPECT_TRUE(sender.connectTo(5000));
        EXPECT_TRUE(sender.pairSetup());
        EXPECT_TRUE(sender.pairVerify1());
        EXPECT_TRUE(sender.pairVerify2());
        EXPECT_TRUE(sender.setupSession(sessionKey, eiv, QStringLiteral("Phone"), {}));
        const auto video = sender.setupVideo(1);
        const auto sound = sender.setupSound(0x40000, 0);
        const auto tcp = sender.request("SETUP", sender.uri, {{"Transport", "RTP/AVP/TCP;unicast;interleaved=0-1;mode=record"}});
        EXPECT_TRUE(video && sound && tcp);
        // Takes everything after "server_port=", so the endsWith() checks below also need the port
        // to be the last thing in the header.
        const QString serverPort = QString::fromLatin1(tcp->header("Transport")).section(QStringLiteral("server_port="), 1);
        return QStringLiteral("%1 | %2 | %3").arg(plist::describe(video->body), plist::describe(sound->body), serverPort);
    };
    // Both senders live to the end of the test, so the first session is still connected when the
    // second is set up. Each session takes four numbers: 4243 to 4246, then 4247 to 4250.
    TestSender first, second;
    const QString a = streamPorts(first);
    const QString b = streamPorts(second);
    // Event, video and sound listeners and the UDP data socket of the first session, then the second's.
    EXPECT_TRUE(a.startsWith(QLatin1String("{eventPort=int:4243, streams=[{dataPort=int:4244, type=int:110}]"))) << a.toStdString();
    EXPECT_TRUE(a.contains(QLatin1String("dataPort=int:4246, type=int:96"))) << a.toStdString();
    EXPECT_TRUE(a.endsWith(QLatin1String("| 4245"))) << a.toStdString();
    EXPECT_TRUE(b.startsWith(QLatin1String("{eventPort=int:4247, streams=[{dataPort=int:4248, type=int:110}]"))) << b.toStdString();
    EXPECT_TRUE(b.contains(QLatin1String("dataPort=int:4250, type=int:96"))) << b.toStdString();
    EXPECT_TRUE(b.endsWith(QLatin1String("| 4249"))) << b.toStdString();
}

} // namespace
} // namespace zv::test
