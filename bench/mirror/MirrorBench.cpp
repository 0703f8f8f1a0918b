// mirror: 600 frames of screen-like 1920x1080 H.264 go from the test sender over loopback into the
// receiver, which decrypts and decodes them to 32-bit BGRA frames; the reference is the ffmpeg tool
// decoding the same stream, unencrypted, to bgra. Both sides decode on one thread (the receiver's decoder
// is synchronous, ffmpeg runs with -threads 1) and convert with libswscale.
//
// Each side is one process, started, timed to its exit and measured for peak memory the same way
// (fork/exec, then wait4); the sides alternate, and the median of the pairs' ratios is the ratio. Ours is this
// binary with --ours: the receiver, a paired sender and the stream, in one process. It also says how many
// frames per second the receiver took once the stream ran (60 are needed).
#include "../BenchSupport.h"
#include "../Material.h"

#include "AirPlay/DeviceControl.h"
#include "AirPlay/JZAirplayManager.h"
#include "AirPlay/sender/SenderStreams.h"
#include "AirPlay/sender/TestSender.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>
#include <QPainter>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace zv;

namespace {

constexpr int kFrames = 600;

// Nothing is advertised: the bench talks to 127.0.0.1 only.
struct NoPublisher final : ServicePublisher {
    void publish(const ServiceRecord &) override {}
    void withdrawAll() override {}
};
constexpr int kPairs = 5;

// The units of the stream as the sender sends them: the codec record, then every access unit (4-byte
// lengths inside), each behind a 4-byte little-endian size.
void makeMaterial(const QString &units, const QString &annexB)
{
    test::H264TestEncoder encoder(1920, 1080, 60, 120);
    if (!encoder.isOpen()) {
        std::fprintf(stderr, "mirror: no libx264 encoder\n");
        std::exit(1);
    }
    QFile out(units), raw(annexB);
    if (!out.open(QIODevice::WriteOnly) || !raw.open(QIODevice::WriteOnly))
        std::exit(1);
    auto put = [&](const QByteArray &bytes) {
        const quint32 n = quint32(bytes.size());
        out.write(reinterpret_cast<const char *>(&n), 4);
        out.write(bytes);
    };
    put(encoder.codecRecord());
    raw.write(encoder.annexBHeaders());
    // A phone mirrors what a user looks at: the benchmarks' desktop, with its typing, scrolling and video.
    bench::FrameMaker frames(bench::Content::Desktop);
    for (int i = 0; i < kFrames; ++i) {
        const QImage frame = frames.next();
        put(encoder.encodeBgra(frame.constBits(), int(frame.bytesPerLine()), i));
        raw.write(encoder.lastAnnexB());
    }
}

// One run of ours: receiver, sender and stream in this process.
int runOurs(const QString &units)
{
    int argc = 1;
    char name[] = "bench_mirror";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QFile file(units);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray all = file.readAll();
    QList<QByteArray> stream;
    for (qsizetype at = 0; at + 4 <= all.size();) {
        quint32 n = 0;
        std::memcpy(&n, all.constData() + at, 4);
        stream << all.mid(at + 4, n);
        at += 4 + n;
    }

    ReceiverOptions options;
    options.listenAddress = QHostAddress(QHostAddress::LocalHost);
    options.port = 0;
    options.publisher = std::make_shared<NoPublisher>();
    options.deviceId = [] { return QStringLiteral("00:1A:2B:3C:4D:5E"); };
    JZAirplayManager receiver(options);
    if (!receiver.startAirPlayForSize(QSizeF(1920, 1080), QStringLiteral("bench")))
        return 1;

    std::atomic<int> frames{0};
    std::atomic<double> started{0}, finished{0};
    const QByteArray sessionKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const quint16 port = receiver.listeningPort();
    std::atomic<bool> failed{false};
    // The session's handler is installed on the main thread once the session has its key.
    std::thread sending([&] {
        test::TestSender sender;
        sender.pump = nullptr;
        const bool ok = sender.connectTo(port) && sender.pairSetup() && sender.pairVerify1() && sender.pairVerify2() &&
                        sender.setupSession(sessionKey, QByteArray(16, '\x01'), QStringLiteral("bench"), QStringLiteral("Bench1,1"));
        std::shared_ptr<DeviceControl> control;
        Dispatch::mainSync([&] {
            control = receiver.connectClients().value(0) ? receiver.connectClients().value(0)->deviceControl : nullptr;
            if (control)
                control->videoBufferHander = [&](DeviceControl &, const PixelBuffer &) {
                    if (++frames == kFrames) {
                        finished = bench::now();
                        Dispatch::main([] { QCoreApplication::quit(); });
                    }
                };
        });
        if (!ok || !control || !sender.setupVideo(1)) {
            failed = true;
            Dispatch::main([] { QCoreApplication::quit(); });
            return;
        }
        quint16 dataPort = 0;
        Dispatch::mainSync([&] { dataPort = control->dataPort(); });
        const test::StreamKeys keys = test::videoStreamKeys(sessionKey, sender.sharedSecret, 1, sender.version());
        test::VideoSender video(keys.key, keys.iv);
        if (!video.connectTo(dataPort)) {
            failed = true;
            Dispatch::main([] { QCoreApplication::quit(); });
            return;
        }
        started = bench::now();
        video.send(1, stream.value(0));
        for (int i = 1; i < stream.size(); ++i)
            video.send(0, stream[i]);
        // Stays connected until the receiver has all the frames (the main loop quits then).
        while (frames < kFrames && !failed)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        video.close();
        sender.disconnect();
    });
    app.exec();
    sending.join();
    if (failed || frames != kFrames) {
        std::fprintf(stderr, "mirror: %d of %d frames\n", frames.load(), kFrames);
        return 1;
    }
    std::printf("fps %.1f\n", kFrames / (finished - started));
    return 0;
}

struct Run {
    double seconds;
    long peakKb;
    QByteArray out;
};

// Starts the program, waits for it and reads its standard output.
Run timeProcess(const std::vector<std::string> &command)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        std::exit(1);
    const double start = bench::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        std::vector<char *> argv;
        for (const auto &a : command)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    Run run{0, 0, {}};
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = bench::now() - start;
    run.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "mirror: %s failed\n", command[0].c_str());
        std::exit(1);
    }
    return run;
}

template <class T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--ours")
        return runOurs(QString::fromLocal8Bit(argv[2]));

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the material's desktop paints text
    QTemporaryDir dir;
    bench::keepIfAsked(dir);
    const QString units = dir.filePath("stream.units"), annexB = dir.filePath("stream.h264");
    makeMaterial(units, annexB);

    const std::vector<std::string> ours = {QCoreApplication::applicationFilePath().toStdString(), "--ours", units.toStdString()};
    const std::vector<std::string> reference = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1",
                                                "-f", "h264", "-i", annexB.toStdString(), "-filter_threads", "1",
                                                "-pix_fmt", "bgra", "-f", "null", "-"};
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<double> ourTimes, referenceTimes, ratios, fps;
    std::vector<long> ourPeaks, referencePeaks;
    for (int i = 0; i < kPairs; ++i) {
        const Run o = timeProcess(ours);
        const Run r = timeProcess(reference);
        ourTimes.push_back(o.seconds);
        referenceTimes.push_back(r.seconds);
        ratios.push_back(o.seconds / r.seconds);
        ourPeaks.push_back(o.peakKb);
        referencePeaks.push_back(r.peakKb);
        fps.push_back(o.out.mid(o.out.indexOf("fps ") + 4).trimmed().toDouble());
        std::printf("pair %d: ours %.2f s (%ld MiB), reference %.2f s (%ld MiB)\n", i + 1, o.seconds, o.peakKb / 1024,
                    r.seconds, r.peakKb / 1024);
    }
    std::printf("mirror: %d frames of 1920x1080 H.264, loopback, decrypted and decoded to BGRA, against ffmpeg decoding "
                "the same stream to bgra; medians of %d pairs, process start counted on both sides\n", kFrames, kPairs);
    std::printf("peak memory: ours %ld MiB, reference %ld MiB\n", median(ourPeaks) / 1024, median(referencePeaks) / 1024);
    const double rate = median(fps);
    std::printf("receiver: %.0f frames per second while streaming (%s 60)\n", rate, rate >= 60 ? "keeps up with" : "below");
    // The ratio is the median of the pairs' ratios, so that a pair taken while the machine was busy counts
    // as one pair; the times beside it are each side's median.
    std::printf("mirror: ratio=%.2f (ours %.2f s, reference %.2f s)\n", median(ratios), median(ourTimes), median(referenceTimes));
    return 0;
}
